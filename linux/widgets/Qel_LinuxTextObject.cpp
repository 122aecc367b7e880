/*
 * Implements native text input widgets drawn on an overlay, a single-line field and a multi-line
 * box sharing one base. Script reads and writes arrive by key, tried in the derived class first,
 * then the shared base, then LinuxDisplayObject. Keys, committed text and pastes end in Replace,
 * which edits the UTF-8 buffer, moves the caret and posts a delayed editing event. The anchor and
 * caret are byte offsets, converted to UTF-16 only where scripts see them. Paint rebuilds the
 * displayed string from buffer, composition and selection, so changes to what is shown call
 * InvalidateView.
 */
#include "widgets/Qel_LinuxTextObject.hpp"

#include "Display/Qel_HitEvent.hpp"
#include "Qel_Clock.hpp"
#include "Qel_DisplayObjectProxyVTable.hpp"
#include "Qel_Event.hpp"
#include "Qel_LuaLibDisplay.hpp"
#include "Qel_LuaLibNative.hpp"
#include "Qel_NativeObjectProxyVTable.hpp"
#include "Qel_ServiceEvents.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "graphics/Qel_LinuxFont.hpp"

#include <hb.h>
#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Qel
{

namespace
{
namespace LinuxTextObjectLocal
{

// Editing events follow an accepted change after 0.05 s of engine clock.
const std::uint64_t kEditingDelayTicks = 50ull * 1000ull * 1000ull;
// Used as it stands for image coordinates in Paint, but divided by PointsPerContentUnit when a
// script reads the field's margin.
const float kMarginPoints = 4.f;
const OverlayColor kBorder = MakeOverlayColor(190, 190, 196);
const OverlayColor kPlaceholder = MakeOverlayColor(199, 199, 205);
const OverlayColor kSelection = MakeOverlayColor(179, 215, 255);
const OverlayColor kCaret = MakeOverlayColor(0, 122, 255);
const char kBullet[] = "\xE2\x80\xA2";

// Indexed by fAlign, so the order must match the 0, 1 and 2 that AlignFromName returns.
const char* const kAlignNames[] = {"left", "center", "right"};

int AlignFromName(lua_State* L, int index)
{
    // The strict type test keeps numbers and nil out; they become an empty name and so give 0,
    // left, as does an unknown name.
    const char* name = lua_type(L, index) == LUA_TSTRING ? lua_tostring(L, index) : "";
    if (!std::strcmp(name, "center"))
    {
        return 1;
    }
    return !std::strcmp(name, "right") ? 2 : 0;
}

// Compares metatables by identity and leaves the Lua stack as it found it: lua_getmetatable pushes
// nothing when it fails, and the two tables pushed otherwise are popped together.
bool IsNativeFont(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index))
    {
        return false;
    }
    luaL_getmetatable(L, "native.Font");
    const bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

// Decodes one code point of UTF-8 at `i` and advances it; U+FFFD for a
// broken sequence.
std::uint32_t NextCodePoint(const std::string& s, std::size_t& i)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::size_t next = Utf16::NextChar(s, i);
    std::uint32_t cp = 0xFFFD;
    // A sequence of one byte is accepted only as ASCII; a lone byte of 0x80 or more keeps U+FFFD.
    const std::size_t n = next - i;
    if (n == 1 && c < 0x80)
    {
        cp = c;
    }
    else if (n >= 2)
    {
        // The mask strips the length bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. For C3 A9 the lead gives 3, and 3 << 6 | 0x29 is 0xE9.
        cp = c & (0xFF >> (n + 1));
        for (std::size_t k = 1; k < n; ++k)
        {
            cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
    }
    i = next;
    return cp;
}

// The methods of both kinds; upvalue 1 is the kind's table, so a field's
// method does nothing on a box and the other way round.
LinuxTextObject* Self(lua_State* L)
{
    if (!lua_istable(L, 1))
    {
        return nullptr;
    }
    DisplayObject* object = DisplayObjectProxyVTable::GetObject(L, 1);
    // The address of the proxy table serves as the type tag. This match is what permits the
    // static_cast below, so each kind must return one fixed table from ProxyVTable.
    if (!object || &object->ProxyVTable() != lua_touserdata(L, lua_upvalueindex(1)))
    {
        return nullptr;
    }
    return static_cast<LinuxTextObject*>(object);
}

int SetTextColorMethod(lua_State* L)
{
    if (LinuxTextObject* text = Self(L))
    {
        text->SetTextColor(
            LuaLibDisplay::ReadColor(L, 2, text->IsProperty(DisplayObject::kIsV1Compatibility)));
    }
    return 0;
}

int SetReturnKeyMethod(lua_State* L)
{
    if (LinuxTextObject* text = Self(L))
    {
        static const struct
        {
            const char* name;
            int type;
        } kKeys[] = {{"go", 1},     {"join", 3}, {"next", 4}, {"route", 5},
                     {"search", 6}, {"send", 7}, {"done", 9}, {"emergencycall", 10}};
        // Reads the last argument, whatever its position, unlike the methods that read from index
        // 2. A value that is no string, or a name not in the table, gives type 0.
        const char* name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
        int type = 0;
        for (const auto& k : kKeys)
        {
            if (!std::strcmp(name, k.name))
            {
                type = k.type;
            }
        }
        text->SetReturnKey(type);
    }
    return 0;
}

int SetSelectionMethod(lua_State* L)
{
    if (LinuxTextObject* text = Self(L))
    {
        // lua_tonumber yields 0 for a missing or non-numeric argument, so a call without arguments
        // puts the caret at the start.
        text->SetSelection(lua_tonumber(L, 2), lua_tonumber(L, 3));
    }
    return 0;
}

int GetSelectionMethod(lua_State* L)
{
    if (LinuxTextObject* text = Self(L))
    {
        int start = 0, end = 0;
        text->GetSelection(start, end);
        lua_pushinteger(L, start);
        lua_pushinteger(L, end);
        return 2;
    }
    return 0;
}

} // namespace LinuxTextObjectLocal
} // namespace

// ------------------------------------------------------------ shared

LinuxTextObject::LinuxTextObject(const Rect& bounds, const LinuxPlatform& platform, bool multiline)
    : LinuxDisplayObject(bounds, platform.GetOverlay()), fPlatform(platform),
      fFont(new LinuxFont(LinuxFont::kSystemFont, platform.GetStandardFontSize())),
      fTextColor(MakeOverlayColor(0, 0, 0)), fMultiline(multiline)
{
}

// Defined here, where LinuxFont is complete; the header only declares that class, and unique_ptr
// needs the full type to delete it.
LinuxTextObject::~LinuxTextObject() = default;

// Uses the horizontal scale alone, so font sizes follow the width scaling of the content.
float LinuxTextObject::PointsPerContentUnit() const
{
    return ContentToScreenSx();
}

void LinuxTextObject::DispatchPhase(int phase)
{
    DispatchEvent(UserInputEvent(phase));
}

// Expects the kind's table as a light userdata on top of the stack and turns it into upvalue 1 of
// the closure, where Self looks for it. An unknown key returns 0 and leaves that value on the
// stack, so callers test the key first.
int LinuxTextObject::PushMethod(lua_State* L, const char* key)
{
    using namespace LinuxTextObjectLocal;
    lua_CFunction f = nullptr;
    if (!std::strcmp(key, "setTextColor"))
    {
        f = &SetTextColorMethod;
    }
    else if (!std::strcmp(key, "setReturnKey"))
    {
        f = &SetReturnKeyMethod;
    }
    else if (!std::strcmp(key, "setSelection"))
    {
        f = &SetSelectionMethod;
    }
    else if (!std::strcmp(key, "getSelection"))
    {
        f = &GetSelectionMethod;
    }
    if (!f)
    {
        return 0;
    }
    lua_pushcclosure(L, f, 1); // the kind's table is on the stack already
    return 1;
}

int LinuxTextObject::ValueForKey(lua_State* L, const char* key) const
{
    using namespace LinuxTextObjectLocal;
    // Inverse of the scaling in ReadSize and ReadFont, so a script reads back the unit it wrote.
    // With 2 points per content unit, a size of 16 is stored as 32 points and read as 32 * 0.5 =
    // 16.
    const float scale = fIsFontSizeScaled ? 1.f / PointsPerContentUnit() : 1.f;
    if (!std::strcmp(key, "text"))
    {
        lua_pushlstring(L, fText.data(), fText.size());
        return 1;
    }
    if (!std::strcmp(key, "size"))
    {
        lua_pushnumber(L, fFont->PointSize() * scale);
        return 1;
    }
    if (!std::strcmp(key, "font"))
    {
        PlatformFont* font = fFont->Duplicate(fPlatform.GetAllocator());
        if (!font)
        {
            return 0;
        }
        // The rescaling is applied to the duplicate, so reading the property does not alter the
        // font used for drawing.
        font->SetSize(fFont->PointSize() * scale);
        LuaLibNative::PushFont(L, font);
        return 1;
    }
    if (!std::strcmp(key, "isFontSizeScaled"))
    {
        lua_pushboolean(L, fIsFontSizeScaled ? 1 : 0);
        return 1;
    }
    if (!std::strcmp(key, "align"))
    {
        lua_pushstring(L, kAlignNames[fAlign]);
        return 1;
    }
    if (!std::strcmp(key, "placeholder"))
    {
        if (fHasPlaceholder)
        {
            lua_pushlstring(L, fPlaceholder.data(), fPlaceholder.size());
        }
        else
        {
            lua_pushnil(L);
        }
        return 1;
    }
    if (!std::strcmp(key, "setTextColor") || !std::strcmp(key, "setReturnKey") ||
        !std::strcmp(key, "setSelection") || !std::strcmp(key, "getSelection"))
    {
        lua_pushlightuserdata(L, const_cast<LuaProxyVTable*>(&ProxyVTable()));
        return PushMethod(L, key);
    }
    return LinuxDisplayObject::ValueForKey(L, key);
}

// Returns true for a key it knows even when the value has the wrong type and is ignored; only
// unknown keys go on to LinuxDisplayObject.
bool LinuxTextObject::SetValueForKey(lua_State* L, const char* key, int valueIndex)
{
    using namespace LinuxTextObjectLocal;
    if (!std::strcmp(key, "text"))
    {
        // lua_isstring also accepts numbers, so assigning 12 shows "12". The explicit length keeps
        // embedded zero bytes.
        if (lua_isstring(L, valueIndex))
        {
            std::size_t length = 0;
            const char* text = lua_tolstring(L, valueIndex, &length);
            SetText(std::string(text, length));
        }
        return true;
    }
    if (!std::strcmp(key, "size"))
    {
        ReadSize(L, valueIndex);
        return true;
    }
    if (!std::strcmp(key, "font"))
    {
        ReadFont(L, valueIndex);
        return true;
    }
    if (!std::strcmp(key, "isFontSizeScaled"))
    {
        if (lua_type(L, valueIndex) == LUA_TBOOLEAN)
        {
            // Only the flag changes; the font keeps its point size. At 2 points per unit, a 32
            // point font reads as size 16 while scaled and as 32 once the flag is off.
            fIsFontSizeScaled = lua_toboolean(L, valueIndex) != 0;
        }
        return true;
    }
    if (!std::strcmp(key, "align"))
    {
        fAlign = AlignFromName(L, valueIndex);
        InvalidateView();
        return true;
    }
    if (!std::strcmp(key, "placeholder"))
    {
        // Any value that is not a string, nil included, removes the placeholder, and reading it
        // then gives nil. An empty string still counts as having one.
        fHasPlaceholder = lua_type(L, valueIndex) == LUA_TSTRING;
        fPlaceholder = fHasPlaceholder ? lua_tostring(L, valueIndex) : "";
        InvalidateView();
        return true;
    }
    return LinuxDisplayObject::SetValueForKey(L, key, valueIndex);
}

void LinuxTextObject::ReadSize(lua_State* L, int valueIndex)
{
    double s = -1.0;
    if (lua_type(L, valueIndex) == LUA_TNUMBER)
    {
        s = lua_tonumber(L, valueIndex);
        if (fIsFontSizeScaled)
        {
            s *= PointsPerContentUnit();
        }
    }
    // Written as a negated comparison so that NaN fails it too. The limit applies after scaling:
    // 0.4 at 2 points per unit is 0.8 and falls back to the standard size, which is taken in
    // points without scaling.
    if (!(s >= 1.0))
    {
        s = fPlatform.GetStandardFontSize();
    }
    ApplyFontSize(float(s));
}

void LinuxTextObject::ApplyFontSize(float points)
{
    // Ignores zero, negative, NaN and infinite sizes, and skips the repaint when the size stays
    // the same.
    if (!(points > 0.f) || !std::isfinite(points) || points == fFont->PointSize())
    {
        return;
    }
    fFont->ResizeTo(std::min(points, 4096.f));
    InvalidateView();
}

void LinuxTextObject::ReadFont(lua_State* L, int valueIndex)
{
    using namespace LinuxTextObjectLocal;
    // The metatable check comes before ToFont, so other values leave the current font alone. The
    // dynamic_cast then turns away a null result or a font of another class.
    if (!IsNativeFont(L, valueIndex))
    {
        return;
    }
    const PlatformFont* font = LuaLibNative::ToFont(L, valueIndex);
    const auto* linux = dynamic_cast<const LinuxFont*>(font);
    if (!linux)
    {
        return;
    }
    float size = font->PointSize();
    // A size below 1 asks for the standard size. That one is already in points, which is why
    // scaling is applied only in the other branch.
    if (size < 1.f)
    {
        size = fPlatform.GetStandardFontSize();
    }
    else if (fIsFontSizeScaled)
    {
        size *= PointsPerContentUnit();
    }
    // The widget owns its own LinuxFont object, so resizing it next does not resize the one the
    // script holds.
    fFont.reset(new LinuxFont(*linux));
    fFont->ResizeTo(std::min(std::max(size, 1.f), 4096.f));
    InvalidateView();
}

// The path for scripts: it consults neither AcceptsText nor Rejects, so a read-only box can be
// filled, and it posts no editing event. Any unfinished composition is dropped and the caret goes
// to the end, which keeps both offsets valid for the new text.
void LinuxTextObject::SetText(const std::string& text)
{
    fText = text;
    fComposition.clear();
    fAnchor = fCaret = fText.size();
    InvalidateView();
}

void LinuxTextObject::GetSelection(int& start, int& end) const
{
    // The caret may lie before the anchor after a backward selection; scripts get the range in
    // ascending order and do not learn the direction.
    start = int(Utf16::FromByte(fText, std::min(fAnchor, fCaret)));
    end = int(Utf16::FromByte(fText, std::max(fAnchor, fCaret)));
}

// Clamps a range of UTF-16 offsets into the text. With length 5, (2, 9) gives 2 to 5, (7, 9) gives
// 5 to 5, (-3, 2) gives 0 to 2, and the reversed (4, 1) collapses to 1.
void LinuxTextObject::SetSelection(double start, double end)
{
    const double length = double(Utf16::Length(fText));
    // NaN has to go first, because it would pass through the comparisons below, and converting NaN
    // or a negative double to size_t is undefined.
    if (std::isnan(start))
    {
        start = 0.0;
    }
    if (std::isnan(end))
    {
        end = 0.0;
    }
    if (start > length)
    {
        start = end = length;
    }
    else
    {
        end = std::min(end, length);
    }
    start = std::max(start, 0.0);
    end = std::max(end, 0.0);
    if (start > end)
    {
        start = end;
    }
    // The caret takes the end of the range, so a following shift+arrow moves the end and keeps the
    // start.
    fAnchor = Utf16::ToByte(fText, std::size_t(start));
    fCaret = Utf16::ToByte(fText, std::size_t(end));
    InvalidateView();
}

void LinuxTextObject::SetTextColor(std::uint32_t color)
{
    fTextColor = color;
    InvalidateView();
}

// ------------------------------------------------------------ editing

void LinuxTextObject::Replace(std::size_t start, std::size_t end, const std::string& text)
{
    using namespace LinuxTextObjectLocal;
    // The offsets are bytes at character boundaries. The old text is kept both to measure the
    // UTF-16 position and count before the change and to report it in the event.
    const std::string old = fText;
    const int location = int(Utf16::FromByte(old, start));
    const int deleted = int(Utf16::FromByte(old, end)) - location;
    fText = old.substr(0, start) + text + old.substr(end);
    // Puts the caret after the inserted text and clears the selection, so no offset refers to the
    // removed range.
    fAnchor = fCaret = start + text.size();
    InvalidateView();
    // Position, count, inserted and old text are captured by value, while fText is read when the
    // callback runs and so shows the text of that moment. Scripts get a position counted from 1:
    // replacing "el" in "hello" with "y" reports 2, 2, "y", "hello" and, with no further edit,
    // "hylo".
    Overlay().PostLater(this, Clock::Now() + kEditingDelayTicks,
                        [this, location, deleted, text, old]()
                        {
                            DispatchEvent(UserInputEvent(location + 1, deleted, text.c_str(),
                                                         old.c_str(), fText.c_str()));
                        });
}

bool LinuxTextObject::ReplaceSelection(const std::string& text)
{
    if (!AcceptsText() || Rejects(text))
    {
        return false;
    }
    const std::size_t start = std::min(fAnchor, fCaret);
    const std::size_t end = std::max(fAnchor, fCaret);
    // With nothing selected and nothing to insert there is no change, so no event is posted. False
    // therefore means no edit took place, and not only a refusal.
    if (start == end && text.empty())
    {
        return false;
    }
    Replace(start, end, text);
    return true;
}

// Leaving the anchor in place is what makes or grows a selection; without `extend` both offsets
// meet. The target is clamped to the text but must already be a character boundary.
void LinuxTextObject::MoveCaret(std::size_t to, bool extend)
{
    fCaret = std::min(to, fText.size());
    if (!extend)
    {
        fAnchor = fCaret;
    }
    InvalidateView();
}

std::size_t LinuxTextObject::LineStart(std::size_t byte) const
{
    // The test for 0 also protects `byte - 1` below from wrapping around.
    if (!fMultiline || byte == 0)
    {
        return 0;
    }
    // The search starts one byte back because a newline at `byte` ends the current line. In
    // "ab\ncd", offset 2 gives 0 and offset 5 gives 3.
    const std::size_t newline = fText.rfind('\n', byte - 1);
    return newline == std::string::npos ? 0 : newline + 1;
}

std::size_t LinuxTextObject::LineEnd(std::size_t byte) const
{
    if (!fMultiline)
    {
        return fText.size();
    }
    const std::size_t newline = fText.find('\n', byte);
    return newline == std::string::npos ? fText.size() : newline;
}

// Handles editing and navigation keys; typed characters arrive through CommitText instead. It
// returns true on every path, also for releases, keys without a name and keys it does nothing
// with.
bool LinuxTextObject::Key(const KeyEvent& event)
{
    if (event.GetPhase() != KeyEvent::kDown || !event.GetKeyName())
    {
        return true;
    }
    const std::string name = event.GetKeyName();
    const bool shift = event.IsShiftDown();
    const std::size_t start = std::min(fAnchor, fCaret);
    const std::size_t end = std::max(fAnchor, fCaret);
    // Shortcuts return before the plain keys are looked at, so an arrow pressed with Ctrl or
    // Command does not move the caret.
    if (event.IsCtrlDown() || event.IsCommandDown())
    {
        if (name == "a")
        {
            fAnchor = 0;
            MoveCaret(fText.size(), true);
        }
        else if ((name == "c" || name == "x") && start != end && !fIsSecure)
        {
            // A secure field never gets here, so its text stays off the clipboard. A read-only box
            // can copy; cutting there also copies, but ReplaceSelection refuses the removal.
            Overlay().SetClipboardText(fText.substr(start, end - start));
            if (name == "x")
            {
                ReplaceSelection("");
            }
        }
        else if (name == "v")
        {
            const std::string pasted = Overlay().GetClipboardText();
            // A field keeps only the first pasted line: "one\ntwo" becomes "one". Without a
            // newline, find returns npos and substr takes the whole string.
            ReplaceSelection(fMultiline ? pasted : pasted.substr(0, pasted.find('\n')));
        }
        return true;
    }
    if (name == "deleteBack" || name == "deleteForward")
    {
        // Needed because the single-character deletions below call Replace directly and so pass by
        // the check in ReplaceSelection.
        if (!AcceptsText())
        {
            return true;
        }
        if (start != end)
        {
            ReplaceSelection("");
        }
        else if (name == "deleteBack" && fCaret > 0)
        {
            // Deletes a whole UTF-8 character, not one byte. The comparisons with 0 and the text
            // size make the key do nothing at either end.
            Replace(Utf16::PreviousChar(fText, fCaret), fCaret, "");
        }
        else if (name == "deleteForward" && fCaret < fText.size())
        {
            Replace(fCaret, Utf16::NextChar(fText, fCaret), "");
        }
    }
    else if (name == "left")
    {
        // Without shift, an existing selection collapses to its near edge and the caret does not
        // step further: with 2 to 6 selected, left goes to 2 and right goes to 6. With shift, the
        // caret moves one character and the anchor stays.
        MoveCaret(!shift && start != end ? start : Utf16::PreviousChar(fText, fCaret), shift);
    }
    else if (name == "right")
    {
        MoveCaret(!shift && start != end ? end : Utf16::NextChar(fText, fCaret), shift);
    }
    else if (name == "home")
    {
        MoveCaret(LineStart(fCaret), shift);
    }
    else if (name == "end")
    {
        MoveCaret(LineEnd(fCaret), shift);
    }
    else if (name == "enter" || name == "numPadEnter")
    {
        if (fMultiline)
        {
            ReplaceSelection("\n");
        }
        else
        {
            Submit();
        }
    }
    return true;
}

void LinuxTextObject::CommitText(const char* utf8)
{
    // Committed text takes the place of the composition, so that is cleared even if the commit is
    // then refused.
    fComposition.clear();
    std::string text = utf8;
    if (!fMultiline)
    {
        // Here newlines are removed and the rest is joined, unlike in a paste: "one\ntwo" becomes
        // "onetwo".
        text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    }
    // Replace has already asked for a repaint on success; after a refusal the view must still lose
    // the old composition. A refusal drops the whole text, not just the offending character.
    if (!ReplaceSelection(text))
    {
        InvalidateView();
    }
}

void LinuxTextObject::SetComposition(const char* utf8)
{
    // The composition is kept apart from fText, so it is drawn but is not visible to scripts and
    // posts no editing event until it is committed.
    fComposition = AcceptsText() ? utf8 : "";
    InvalidateView();
}

// Updates all state before dispatching, so a listener for the began or ended phase sees the new
// focus. Gaining focus puts the caret at the end and drops any selection; unlike editing events,
// these phases are sent at once.
void LinuxTextObject::FocusChanged(bool focused)
{
    fFocused = focused;
    fComposition.clear();
    if (focused)
    {
        fAnchor = fCaret = fText.size();
    }
    InvalidateView();
    DispatchPhase(focused ? UserInputEvent::kBegan : UserInputEvent::kEnded);
}

void LinuxTextObject::Touch(int phase, float, float)
{
    // Touches only request focus; the touch position is not used to place the caret.
    if (phase == TouchEvent::kBegan && !fFocused)
    {
        Overlay().SetFocus(this);
    }
}

// ------------------------------------------------------------ drawing

const std::string* LinuxTextObject::ShownPlaceholder() const
{
    // A composition hides the placeholder although fText is still empty. The pointer refers to the
    // member itself, so it is valid only while the object lives.
    return fHasPlaceholder && fText.empty() && fComposition.empty() ? &fPlaceholder : nullptr;
}

void LinuxTextObject::Paint(OverlayImage& image)
{
    using namespace LinuxTextObjectLocal;
    const double w = image.Width();
    const double h = image.Height();
    if (HasBackgroundColor())
    {
        image.Clear(MakeOverlayColor(255, 255, 255));
    }
    if (DrawsBorder())
    {
        image.StrokeRect(0, 0, w, h, 1, kBorder);
    }
    const double margin = kMarginPoints;
    const std::string* placeholder = ShownPlaceholder();
    // What is shown: the text (bullets when secure) with the composition
    // at the caret; offsets of the text map into it.
    std::string shown;
    // These are offsets into `shown`, not fText. They differ for secure text, where each character
    // becomes a three-byte bullet: a caret after one ASCII letter is at byte 1 in fText and at 3
    // here.
    std::size_t caretShown = 0, startShown = 0, endShown = 0;
    const std::size_t start = std::min(fAnchor, fCaret);
    const std::size_t end = std::max(fAnchor, fCaret);
    auto append = [&](std::size_t from, std::size_t to)
    {
        if (fIsSecure)
        {
            for (std::size_t i = from; i < to; i = Utf16::NextChar(fText, i))
            {
                shown += kBullet;
            }
        }
        else
        {
            shown.append(fText, from, to - from);
        }
    };
    append(0, start);
    startShown = shown.size();
    // The composition is inserted on the side of the selection where the caret is. Placed at the
    // start, it falls between startShown and endShown and is highlighted with the selection.
    if (fCaret == start)
    {
        shown += fComposition;
        caretShown = shown.size();
    }
    append(start, end);
    endShown = shown.size();
    if (fCaret != start)
    {
        shown += fComposition;
        caretShown = shown.size();
    }
    append(end, fText.size());

    const std::string& drawn = placeholder ? *placeholder : shown;
    const OverlayColor color = placeholder ? kPlaceholder : fTextColor;
    std::size_t lineStart = 0;
    double y = 0.0;
    for (int lineIndex = 0;; ++lineIndex)
    {
        // A field is laid out as one line even if a script set text containing newlines; only a
        // box splits at them.
        std::size_t lineEnd = fMultiline ? drawn.find('\n', lineStart) : std::string::npos;
        if (lineEnd == std::string::npos)
        {
            lineEnd = drawn.size();
        }
        fLine.Shape(*fFont, drawn.data() + lineStart, lineEnd - lineStart);
        const double lineHeight = fLine.Ascender() - fLine.Descender();
        if (lineIndex == 0)
        {
            // Computed on the first pass because centring a field needs the line height, which is
            // known only after shaping. A box starts at the top margin.
            y = fMultiline ? margin : (h - lineHeight) / 2.0;
        }
        double x = margin;
        const double room = w - 2 * margin;
        if (fAlign == 1)
        {
            x = (w - fLine.Width()) / 2.0;
        }
        else if (fAlign == 2)
        {
            x = w - margin - fLine.Width();
        }
        const bool caretHere = !placeholder && caretShown >= lineStart && caretShown <= lineEnd;
        // Text wider than the room ignores the alignment and is placed by scroll offset instead.
        if (!fMultiline && fLine.Width() > room)
        {
            // Scrolled so the caret stays in view.
            const double caretX = fLine.CaretX(caretShown);
            // Moves the old scroll just enough to show the caret, then limits it so no gap opens
            // at either end. With room 100, width 250, caret at 180 and scroll 0, the first step
            // gives 80 and the second keeps it, which puts the caret at the right edge of the
            // room.
            fScroll = float(std::min(std::max(double(fScroll), caretX - room), caretX));
            fScroll = float(std::max(0.0, std::min(double(fScroll), fLine.Width() - room)));
            x = margin - fScroll;
        }
        if (fFocused && !placeholder && endShown > startShown)
        {
            const std::size_t a = std::max(startShown, lineStart);
            const std::size_t b = std::min(endShown, lineEnd);
            // `a <= b` holds when the selection touches this line. An empty line with the
            // selection running on past it is left out; other zero-width overlaps, such as a
            // selection starting at a line's end, get a bar one unit wide.
            if (a <= b && !(b == lineStart && a == b && endShown > lineEnd))
            {
                const double x0 = x + fLine.CaretX(a - lineStart);
                const double x1 = x + fLine.CaretX(b - lineStart);
                image.FillRect(x0, y, std::max(1.0, x1 - x0), lineHeight, kSelection);
            }
        }
        image.DrawText(fLine, x, std::round(y + fLine.Ascender()), color, margin / 2,
                       w - margin / 2);
        if (!fComposition.empty() && caretHere)
        {
            // The composition ends at caretShown, so going back by its byte length finds where the
            // underline starts.
            const double x0 = x + fLine.CaretX(caretShown - fComposition.size() - lineStart);
            const double x1 = x + fLine.CaretX(caretShown - lineStart);
            image.FillRect(x0, y + fLine.Ascender() + 2, x1 - x0, 1, color);
        }
        if (fFocused && AcceptsText() && (placeholder ? lineIndex == 0 : caretHere) &&
            endShown == startShown)
        {
            // Over a placeholder the caret stands where typing would begin: at the margin when
            // aligned left, otherwise at the start of the placeholder. Only fields reach that
            // case, since a focused box shows no placeholder.
            const double cx =
                placeholder ? (fAlign == 0 ? margin : x) : x + fLine.CaretX(caretShown - lineStart);
            image.FillRect(std::round(cx), y, 2, lineHeight, kCaret);
        }
        // Tested after drawing, so empty text still gets one pass and a caret. Text ending in a
        // newline gets a last empty line: for "a\n" the second pass starts and ends at 2.
        if (lineEnd >= drawn.size())
        {
            break;
        }
        lineStart = lineEnd + 1;
        y += lineHeight;
    }
}

// ------------------------------------------------------------ text field

LinuxTextFieldObject::LinuxTextFieldObject(const Rect& bounds, const LinuxPlatform& platform)
    : LinuxTextObject(bounds, platform, false)
{
}

const LuaProxyVTable& LinuxTextFieldObject::ProxyVTable() const
{
    return NativeTextFieldProxyVTable::Constant();
}

bool LinuxTextFieldObject::Initialize()
{
    return LinuxDisplayObject::Initialize();
}

namespace
{
namespace LinuxTextObjectLocal
{

struct KeyboardType
{
    const char* name;
    int type;
};

// Searched by name when set and by number when read, so names and numbers must both be unique. 0
// has no entry and reads back as "default".
const KeyboardType kKeyboardTypes[] = {
    {"url", 3},
    {"number", 4},
    {"decimal", 8},
    {"phone", 5},
    {"email", 7},
    {"UIKeyboardTypeASCIICapable", 1},
    {"UIKeyboardTypeNumbersAndPunctuation", 2},
    {"UIKeyboardTypeNamePhonePad", 6},
    {"UIKeyboardTypeTwitter", 9},
    {"UIKeyboardTypeWebSearch", 10},
};

// Entry 0 is the default. NameIndex returns positions in these arrays and ValueForKey uses them as
// indexes unchecked, so the count passed to NameIndex must match the array length.
const char* const kAutocorrection[] = {"UITextAutocorrectionTypeDefault",
                                       "UITextAutocorrectionTypeNo", "UITextAutocorrectionTypeYes"};
const char* const kSpellChecking[] = {"UITextSpellCheckingTypeDefault", "UITextSpellCheckingTypeNo",
                                      "UITextSpellCheckingTypeYes"};
const char* const kClearButton[] = {
    "UITextClearButtonModeNever", "UITextClearButtonModeWhileEditing",
    "UITextClearButtonModeUnlessEditing", "UITextClearButtonModeAlways"};

// The index of the name in `names` (from 1), else 0; a value that is not a
// string leaves `current`.
int NameIndex(lua_State* L, int index, const char* const* names, int count, int current)
{
    if (lua_type(L, index) != LUA_TSTRING)
    {
        return current;
    }
    const char* name = lua_tostring(L, index);
    // Starts at 1 because entry 0 is also the result for an unknown name:
    // "UITextAutocorrectionTypeYes" gives 2, while a misspelt name gives 0.
    for (int i = 1; i < count; ++i)
    {
        if (!std::strcmp(name, names[i]))
        {
            return i;
        }
    }
    return 0;
}

} // namespace LinuxTextObjectLocal
} // namespace

int LinuxTextFieldObject::ValueForKey(lua_State* L, const char* key) const
{
    using namespace LinuxTextObjectLocal;
    if (!std::strcmp(key, "isSecure"))
    {
        lua_pushboolean(L, fIsSecure ? 1 : 0);
        return 1;
    }
    if (!std::strcmp(key, "inputType"))
    {
        const char* name = "default";
        for (const KeyboardType& k : kKeyboardTypes)
        {
            if (k.type == fKeyboardType)
            {
                name = k.name;
            }
        }
        // The emoji filter takes precedence over the keyboard type in the reported name.
        lua_pushstring(L, fNoEmoji ? "no-emoji" : name);
        return 1;
    }
    if (!std::strcmp(key, "autocorrectionType"))
    {
        lua_pushstring(L, kAutocorrection[fAutocorrection]);
        return 1;
    }
    if (!std::strcmp(key, "spellCheckingType"))
    {
        lua_pushstring(L, kSpellChecking[fSpellChecking]);
        return 1;
    }
    if (!std::strcmp(key, "clearButtonMode"))
    {
        lua_pushstring(L, kClearButton[fClearButtonMode]);
        return 1;
    }
    if (!std::strcmp(key, "margin"))
    {
        // Converts to content units: at 2 points per unit, the 4 point margin reads as 2.
        lua_pushnumber(L, kMarginPoints / PointsPerContentUnit());
        return 1;
    }
    return LinuxTextObject::ValueForKey(L, key);
}

bool LinuxTextFieldObject::SetValueForKey(lua_State* L, const char* key, int valueIndex)
{
    using namespace LinuxTextObjectLocal;
    if (!std::strcmp(key, "isSecure"))
    {
        fIsSecure = lua_toboolean(L, valueIndex) != 0;
        InvalidateView();
        return true;
    }
    if (!std::strcmp(key, "inputType"))
    {
        if (lua_type(L, valueIndex) == LUA_TSTRING)
        {
            const char* name = lua_tostring(L, valueIndex);
            // Reset before the search, so "default" and unknown names both end as 0. A value that
            // is not a string leaves the type unchanged.
            fKeyboardType = 0;
            if (!std::strcmp(name, "no-emoji"))
            {
                fNoEmoji = true;
            }
            for (const KeyboardType& k : kKeyboardTypes)
            {
                if (!std::strcmp(name, k.name))
                {
                    fKeyboardType = k.type;
                }
            }
        }
        return true;
    }
    if (!std::strcmp(key, "autocorrectionType"))
    {
        fAutocorrection = NameIndex(L, valueIndex, kAutocorrection, 3, fAutocorrection);
        return true;
    }
    if (!std::strcmp(key, "spellCheckingType"))
    {
        fSpellChecking = NameIndex(L, valueIndex, kSpellChecking, 3, fSpellChecking);
        return true;
    }
    if (!std::strcmp(key, "clearButtonMode"))
    {
        fClearButtonMode = NameIndex(L, valueIndex, kClearButton, 4, fClearButtonMode);
        return true;
    }
    if (!std::strcmp(key, "hasBackground"))
    {
        SetBackground(lua_toboolean(L, valueIndex) != 0); // the border goes with it
        return true;
    }
    // Keys that are methods or computed values when read are not stored here; they go straight to
    // LinuxDisplayObject, which decides the result.
    if (!std::strcmp(key, "margin") || !std::strcmp(key, "setTextColor") ||
        !std::strcmp(key, "setReturnKey") || !std::strcmp(key, "setSelection") ||
        !std::strcmp(key, "getSelection"))
    {
        return LinuxDisplayObject::SetValueForKey(L, key, valueIndex);
    }
    return LinuxTextObject::SetValueForKey(L, key, valueIndex);
}

bool LinuxTextFieldObject::HasEmoji(const std::string& text) const
{
    using namespace LinuxTextObjectLocal;
    if (!fNoEmoji)
    {
        return false;
    }
    hb_unicode_funcs_t* funcs = hb_unicode_funcs_get_default();
    for (std::size_t i = 0; i < text.size();)
    {
        if (hb_unicode_general_category(funcs, NextCodePoint(text, i)) ==
            HB_UNICODE_GENERAL_CATEGORY_OTHER_SYMBOL)
        {
            return true;
        }
    }
    return false;
}

void LinuxTextFieldObject::Submit()
{
    DispatchPhase(UserInputEvent::kSubmitted);
}

// ------------------------------------------------------------ text box

LinuxTextBoxObject::LinuxTextBoxObject(const Rect& bounds, const LinuxPlatform& platform)
    : LinuxTextObject(bounds, platform, true)
{
    // A box takes font sizes in points from the start, whereas a field starts with sizes in
    // content units.
    fIsFontSizeScaled = false;
}

const LuaProxyVTable& LinuxTextBoxObject::ProxyVTable() const
{
    return NativeTextBoxProxyVTable::Constant();
}

bool LinuxTextBoxObject::Initialize()
{
    return LinuxDisplayObject::Initialize();
}

const std::string* LinuxTextBoxObject::ShownPlaceholder() const
{
    // The placeholder shows while the box is empty and not being edited.
    return IsFocused() ? nullptr : LinuxTextObject::ShownPlaceholder();
}

int LinuxTextBoxObject::ValueForKey(lua_State* L, const char* key) const
{
    if (!std::strcmp(key, "isEditable"))
    {
        lua_pushboolean(L, fIsEditable ? 1 : 0);
        return 1;
    }
    return LinuxTextObject::ValueForKey(L, key);
}

bool LinuxTextBoxObject::SetValueForKey(lua_State* L, const char* key, int valueIndex)
{
    if (!std::strcmp(key, "isEditable"))
    {
        // Follows Lua truth: nil and false make the box read-only, while any other value, even 0,
        // makes it editable.
        fIsEditable = lua_toboolean(L, valueIndex) != 0;
        InvalidateView();
        return true;
    }
    if (!std::strcmp(key, "setTextColor") || !std::strcmp(key, "setReturnKey") ||
        !std::strcmp(key, "setSelection") || !std::strcmp(key, "getSelection"))
    {
        return LinuxDisplayObject::SetValueForKey(L, key, valueIndex);
    }
    return LinuxTextObject::SetValueForKey(L, key, valueIndex);
}

} // namespace Qel
