#pragma once

#include "widgets/Qel_OverlayImage.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Qel
{

class KeyEvent;
class LinuxFont;
class LuaResource;
class OverlayCanvas;
class Runtime;

// What the window offers the overlay: the system's text input (so typed
// text and compositions arrive) and the clipboard. Without a window the
// overlay keeps a clipboard of its own.
class MOverlayHost
{
public:
    virtual ~MOverlayHost() = default;
    virtual void SetTextInput(bool on) = 0;
    virtual std::string GetClipboardText() = 0;
    virtual void SetClipboardText(const std::string& text) = 0;
};

// Something the overlay layer draws in screen pixels above the scene and
// that may take touches and, while it has the keyboard focus, keys and text.
// See docs/overlay.md.
class MOverlayItem
{
public:
    // Where the item stands: its own size in pixels, its centre on the
    // screen, and the 2x2 matrix (a, b, c, d) that turns an offset from the
    // centre (x right, y down) into a screen offset: x' = a x + b y,
    // y' = c x + d y. Alpha 0..1.
    struct Placement
    {
        float centerX = 0.f;
        float centerY = 0.f;
        float width = 0.f;
        float height = 0.f;
        float a = 1.f, b = 0.f, c = 0.f, d = 1.f;
        float alpha = 1.f;
        // The screen corners: top-left, top-right, bottom-right, bottom-left.
        void Corners(float out[8]) const;
        // Screen point to item pixels from its top-left corner; false when
        // the matrix cannot be inverted.
        bool ToLocal(float x, float y, float& localX, float& localY) const;
        // Item pixels to a screen point.
        void ToScreen(float localX, float localY, float& x, float& y) const;
    };

    virtual ~MOverlayItem() = default;
    // False when the item is not shown this frame: no drawing, no touches.
    virtual bool GetPlacement(Placement& out) const = 0;
    // Paints the item's picture; the image is already sized to the
    // placement (rounded up to whole pixels) and cleared. Called on the first
    // draw and after OverlayLayer::Invalidate(item).
    virtual void Paint(OverlayImage& image) = 0;
    // Once a frame, before the frame's scripts run, while the item is
    // shown: true when its picture changed by itself (a plugin's drawing),
    // so that it is painted and uploaded again.
    virtual bool Refresh() { return false; }
    // Draws what changes more often than the picture (a caret), after it.
    virtual void DrawOver(OverlayCanvas&, const Placement&) {}
    // A touch that began inside the item, until it ends: phase as in
    // TouchEvent, position in item pixels from its top-left corner.
    virtual void Touch(int /*phase*/, float /*x*/, float /*y*/) {}
    // While the item has the keyboard focus. Key returns true when the
    // key was the item's.
    virtual bool Key(const KeyEvent&) { return false; }
    virtual void CommitText(const char* /*utf8*/) {}
    virtual void SetComposition(const char* /*utf8*/) {}
    virtual void FocusChanged(bool /*focused*/) {}
    // Once a frame, before the frame runs (OverlayLayer::Service): for items
    // that move with the clock (a playing video).
    virtual void Advance() {}
};

// The overlay layer: one pass after the scene's render, in screen pixels,
// drawing the items in the order they were added, then the activity
// indicator, then an alert or the runtime-error alert. It has the first
// refusal of every touch and, while an item has the focus, of every key.
class OverlayLayer
{
public:
    OverlayLayer();
    ~OverlayLayer();
    OverlayLayer(const OverlayLayer&) = delete;
    OverlayLayer& operator=(const OverlayLayer&) = delete;

    // The runtime whose display is invalidated when the overlay changes;
    // null when it ends, which drops everything that waits to be delivered.
    void SetRuntime(Runtime* runtime);
    Runtime* GetRuntime() const { return fRuntime; }
    void SetHost(MOverlayHost* host);

    // ---------------------------------------------------------------- items
    void AddItem(MOverlayItem* item);
    void RemoveItem(MOverlayItem* item);
    // Repaints the item's picture before the next frame (null: nothing to
    // repaint); either way the next frame is drawn.
    void Invalidate(MOverlayItem* item = nullptr);
    void SetFocus(MOverlayItem* item);
    bool HasItem(const MOverlayItem* item) const;
    // A texture an item made through the canvas, deleted at the next draw
    // (when the GL context is current).
    void ReleaseTexture(unsigned texture);
    MOverlayItem* GetFocus() const { return fFocus; }
    // Runs `action` at the first Service at or after `due` (engine-clock
    // ticks); dropped when `owner` is removed or the runtime ends.
    void PostLater(MOverlayItem* owner, std::uint64_t due, std::function<void()> action);
    // Runs the actions due, then Advance of every item.
    void Service(std::uint64_t now);
    std::size_t PendingCount() const { return fPending.size(); }

    // ---------------------------------------------------------------- modal parts
    // The alert handle, or null while another alert is open. The alert
    // owns the listener when it is shown.
    void* ShowAlert(const char* title, const char* message, const char** labels, unsigned int count,
                    LuaResource* listener);
    // Closes the alert; its listener hears "cancelled" with index + 1 on a
    // later Service. A handle that is not open does nothing.
    void CancelAlert(void* handle, int index);
    // Presses button `number` (1-based) of the alert or the runtime-error
    // alert on screen; false when there is none or no such button.
    bool PressAlertButton(int number);
    bool HasAlert() const;
    void SetActivityIndicator(bool visible);
    bool IsActivityIndicatorShown() const { return fIndicator; }
    // Shows the runtime-error alert; pressing its button calls `onClose`.
    void ShowRuntimeError(const char* title, const char* message, std::function<void()> onClose);
    bool IsRuntimeErrorShown() const;
    // An alert, the activity indicator or the runtime-error alert is up.
    bool IsModal() const;

    // ---------------------------------------------------------------- input
    // True when the overlay took the touch (the scene never sees it).
    bool TakeTouch(int phase, std::int64_t finger, float x, float y);
    // True when a focused item took the key or text.
    bool TakeKey(const KeyEvent& event);
    bool TakeText(const char* utf8);
    bool TakeComposition(const char* utf8);
    MOverlayHost* GetHost() const { return fHost; }
    std::string GetClipboardText() const;
    void SetClipboardText(const std::string& text);

    // ---------------------------------------------------------------- drawing
    // True when a frame has anything to draw.
    bool HasContent() const;
    // Draws into the current framebuffer of width x height pixels;
    // `seconds` turns the activity indicator's spinner.
    void Draw(OverlayCanvas& canvas, int width, int height, double seconds);

    // The font of the modal parts (the system font at a pixel size).
    static const LinuxFont& SystemFont(float size, bool bold);
    // Greedy word wrap of text (paragraphs split at newlines) into lines no
    // wider than `width`, as alerts lay out their title and message.
    // The part of an item that a screenWidth x screenHeight screen shows, in
    // item pixels from its top-left corner: the whole item unless it is
    // larger than the screen. False when nothing of it can be drawn (no
    // size, a size or place that is not a finite number, a flat matrix).
    static bool VisiblePart(const MOverlayItem::Placement& placement, int screenWidth,
                            int screenHeight, int& left, int& top, int& right, int& bottom);
    static void WrapText(const LinuxFont& font, const std::string& text, double width,
                         std::vector<std::string>& lines);

private:
    struct Slot
    {
        MOverlayItem* item;
        OverlayImage image;
        unsigned texture = 0;
        unsigned uploaded = ~0u; // image version in the texture
        bool stale = true;
    };
    struct Alert;
    struct Pending
    {
        MOverlayItem* owner;
        std::uint64_t due;
        std::uint64_t serial;
        std::function<void()> action;
    };

    void InvalidateFrame();
    void RunPending(std::uint64_t now);
    void LayOutAlert(Alert& alert, int width, int height);
    void DrawSlot(OverlayCanvas& canvas, Slot& slot, const MOverlayItem::Placement& placement,
                  int screenWidth, int screenHeight);
    void CloseAlert(Alert* alert);

    Runtime* fRuntime = nullptr;
    MOverlayHost* fHost = nullptr;
    std::vector<std::unique_ptr<Slot>> fSlots;
    MOverlayItem* fFocus = nullptr;
    std::vector<Pending> fPending;
    std::uint64_t fNextSerial = 0;
    // Fingers that began on an item (or on a modal part: null item).
    struct Capture
    {
        std::int64_t finger;
        MOverlayItem* item;
    };
    std::vector<Capture> fCaptures;
    std::unique_ptr<Alert> fAlert;
    std::unique_ptr<Alert> fErrorAlert;
    bool fIndicator = false;
    unsigned fSpinnerTexture = 0;
    OverlayImage fSpinner;
    std::string fClipboard;
    std::vector<unsigned> fDeadTextures;
    std::vector<MOverlayItem*> fAdvancing;
};

} // namespace Qel
