#pragma once

#include "widgets/Qel_LinuxDisplayObject.hpp"

#include <memory>
#include <string>

namespace Qel
{

class LinuxFont;
class LinuxPlatform;

// What text fields and text boxes share: the text being edited with its
// selection (byte offsets into UTF-8; scripts see UTF-16 offsets), the
// font, colour and alignment, editing by keys and committed text, the
// delayed "editing" events, and the drawing of text, caret and selection.
class LinuxTextObject : public LinuxDisplayObject
{
public:
    LinuxTextObject(const Rect& bounds, const LinuxPlatform& platform, bool multiline);
    ~LinuxTextObject() override;

    // MNativeProperties: the keys both kinds share.
    int ValueForKey(lua_State* L, const char* key) const override;
    bool SetValueForKey(lua_State* L, const char* key, int valueIndex) override;

    // MOverlayItem
    void Paint(OverlayImage& image) override;
    void Touch(int phase, float x, float y) override;
    bool Key(const KeyEvent& event) override;
    void CommitText(const char* utf8) override;
    void SetComposition(const char* utf8) override;
    void FocusChanged(bool focused) override;

    const std::string& GetText() const { return fText; }
    void SetText(const std::string& text);
    // Selection in UTF-16 units.
    void GetSelection(int& start, int& end) const;
    void SetSelection(double start, double end);
    void SetTextColor(std::uint32_t color);
    void SetReturnKey(int type) { fReturnKey = type; }
    bool IsFocused() const { return fFocused; }
    bool IsMultiline() const { return fMultiline; }

    // Replaces the selected range with `text`, as typing does; false when
    // the change is refused (a box that is not editable, a filter).
    bool ReplaceSelection(const std::string& text);

    // Lua methods shared by both kinds, checked against the kind's table.
    static int PushMethod(lua_State* L, const char* key);

protected:
    // A change the kind refuses (the field's emoji filter).
    virtual bool Rejects(const std::string&) const { return false; }
    virtual bool AcceptsText() const { return true; }
    // Enter on a field submits; in a box it is a newline.
    virtual void Submit() {}
    // The placeholder as drawn now (null: none shown).
    virtual const std::string* ShownPlaceholder() const;
    virtual bool DrawsBorder() const { return false; }
    void DispatchPhase(int phase);

    std::string fPlaceholder;
    bool fHasPlaceholder = false;
    bool fIsSecure = false;
    bool fIsFontSizeScaled = true;
    int fAlign = 0; // 0 left, 1 centre, 2 right

    float PointsPerContentUnit() const;
    const LinuxPlatform& fPlatform;
    std::unique_ptr<LinuxFont> fFont;

private:
    void ReadSize(lua_State* L, int valueIndex);
    void ReadFont(lua_State* L, int valueIndex);
    void ApplyFontSize(float points);
    void Replace(std::size_t start, std::size_t end, const std::string& text);
    void MoveCaret(std::size_t to, bool extend);
    std::size_t LineStart(std::size_t byte) const;
    std::size_t LineEnd(std::size_t byte) const;

    std::string fText;
    std::string fComposition;
    std::size_t fAnchor = 0;
    std::size_t fCaret = 0;
    std::uint32_t fTextColor;
    int fReturnKey = 0;
    bool fMultiline;
    bool fFocused = false;
    float fScroll = 0.f;
    OverlayTextLine fLine; // kept for drawing, so its memory is reused
};

// The single-line text field of native.newTextField.
class LinuxTextFieldObject : public LinuxTextObject
{
public:
    LinuxTextFieldObject(const Rect& bounds, const LinuxPlatform& platform);

    const LuaProxyVTable& ProxyVTable() const override;
    bool Initialize() override;
    int ValueForKey(lua_State* L, const char* key) const override;
    bool SetValueForKey(lua_State* L, const char* key, int valueIndex) override;

    // True when the no-emoji filter is on and `text` holds a symbol of
    // category So.
    bool HasEmoji(const std::string& text) const;

protected:
    bool Rejects(const std::string& text) const override { return HasEmoji(text); }
    void Submit() override;
    bool DrawsBorder() const override { return HasBackgroundColor(); }

private:
    int fKeyboardType = 0;
    bool fNoEmoji = false;
    int fAutocorrection = 0;
    int fSpellChecking = 0;
    int fClearButtonMode = 0;
};

// The multi-line text box of native.newTextBox; read-only until a script
// sets isEditable.
class LinuxTextBoxObject : public LinuxTextObject
{
public:
    LinuxTextBoxObject(const Rect& bounds, const LinuxPlatform& platform);

    const LuaProxyVTable& ProxyVTable() const override;
    bool Initialize() override;
    int ValueForKey(lua_State* L, const char* key) const override;
    bool SetValueForKey(lua_State* L, const char* key, int valueIndex) override;

protected:
    bool AcceptsText() const override { return fIsEditable; }
    const std::string* ShownPlaceholder() const override;

private:
    bool fIsEditable = false;
};

} // namespace Qel
