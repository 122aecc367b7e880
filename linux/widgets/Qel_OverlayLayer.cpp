/*
 * Keeps the native items, alerts and activity indicator that lie over the display, feeds them
 * input and draws them as textures. Service runs the clock side: it refreshes items, runs posted
 * actions and lets items advance. Draw repaints only pictures that went stale, uploads those whose
 * version changed and stacks items, indicator and alert in that order. Touches are captured by the
 * item or modal part they began on, while keys and text go to the focused item. Callbacks can add
 * or remove items and alerts, so state is updated before a callback is made and lists are not
 * walked across one that may change them.
 */
#include "widgets/Qel_OverlayLayer.hpp"

#include "Display/Qel_Display.hpp"
#include "Display/Qel_HitEvent.hpp"
#include "Qel_LuaLibNative.hpp"
#include "Qel_LuaResource.hpp"
#include "Qel_Runtime.hpp"
#include "backends/gl/Qel_OverlayCanvas.hpp"
#include "graphics/Qel_LinuxFont.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace Qel
{

namespace
{

// ShowAlert drops labels beyond this count.
const int kMaxDrawnAlertButtons = 5;
// The largest side of a picture an item larger than the screen gets.
const double kMaxPictureSide = 2048.0;
const float kAlertPadding = 16.f;
// Both the drawing of the buttons and the touch test divide the alert by this height, so the two
// must stay in step.
const float kButtonHeight = 44.f;
const OverlayColor kAlertBackground = MakeOverlayColor(242, 242, 242, 250);
const OverlayColor kAlertText = MakeOverlayColor(0, 0, 0);
const OverlayColor kAlertButtonText = MakeOverlayColor(0, 122, 255);
const OverlayColor kAlertRule = MakeOverlayColor(200, 200, 204);
const OverlayColor kAlertPressed = MakeOverlayColor(218, 218, 222);

// Greedy word wrap of one paragraph into lines no wider than `width`.
void Wrap(const LinuxFont& font, const std::string& text, double width,
          std::vector<std::string>& lines)
{
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t newline = text.find('\n', start);
        const std::string paragraph =
            text.substr(start, newline == std::string::npos ? std::string::npos : newline - start);
        std::string line;
        std::size_t i = 0;
        OverlayTextLine shaped;
        // The test includes the end of the paragraph, so an empty paragraph still runs once and
        // yields an empty line, which keeps blank lines in a message.
        while (i <= paragraph.size())
        {
            std::size_t space = paragraph.find(' ', i);
            if (space == std::string::npos)
            {
                space = paragraph.size();
            }
            const std::string word = paragraph.substr(i, space - i);
            const std::string candidate = line.empty() ? word : line + " " + word;
            shaped.Shape(font, candidate.data(), candidate.size());
            // With room for 100, three words of 40 and spaces of 5: two words take 85 and stay,
            // the third would make 130 and starts a new line. A word wider than the room is kept
            // whole on its own line.
            if (!line.empty() && shaped.Width() > width)
            {
                lines.push_back(line);
                line = word;
            }
            else
            {
                line = candidate;
            }
            i = space + 1;
        }
        lines.push_back(line);
        if (newline == std::string::npos)
        {
            break;
        }
        start = newline + 1;
    }
}

} // namespace

// ------------------------------------------------------------ placement

void MOverlayItem::Placement::Corners(float out[8]) const
{
    // Corners are taken around the centre in the order top left, top right, bottom right, bottom
    // left, then turned and scaled by the matrix a, b, c, d. DrawPicture is given the other corner
    // lists of this file in the same order.
    const float hw = width / 2.f;
    const float hh = height / 2.f;
    const float local[8] = {-hw, -hh, hw, -hh, hw, hh, -hw, hh};
    for (int i = 0; i < 4; ++i)
    {
        const float x = local[2 * i];
        const float y = local[2 * i + 1];
        out[2 * i] = centerX + a * x + b * y;
        out[2 * i + 1] = centerY + c * x + d * y;
    }
}

bool MOverlayItem::Placement::ToLocal(float x, float y, float& localX, float& localY) const
{
    // A determinant near zero means the item is flattened to a line or a point and has no inverse.
    // The negated test also catches NaN, and the outputs are then left untouched.
    const float det = a * d - b * c;
    if (!(std::fabs(det) > 1e-12f))
    {
        return false;
    }
    const float dx = x - centerX;
    const float dy = y - centerY;
    // Applies the inverse matrix and moves the origin from the centre to the top left. For an item
    // 40 wide at centre x 100 and scaled by 2, screen x 120 gives 2 * 20 / 4 + 20 = 30.
    localX = (d * dx - b * dy) / det + width / 2.f;
    localY = (-c * dx + a * dy) / det + height / 2.f;
    return true;
}

void MOverlayItem::Placement::ToScreen(float localX, float localY, float& x, float& y) const
{
    // The reverse of ToLocal, so local x 30 in that item returns to 100 + 2 * 10 = 120.
    const float lx = localX - width / 2.f;
    const float ly = localY - height / 2.f;
    x = centerX + a * lx + b * ly;
    y = centerY + c * lx + d * ly;
}

// ------------------------------------------------------------ alerts

struct OverlayLayer::Alert
{
    std::string title;
    std::string message;
    std::vector<std::string> labels;
    // Owned by the alert and told which button closed it; it is the script alert's counterpart to
    // onClose, which belongs to runtime errors.
    std::unique_ptr<LuaResource> listener;
    std::function<void()> onClose;
    // The screen size of the last layout; Draw lays the alert out again when it differs.
    int laidOutWidth = 0;
    int laidOutHeight = 0;
    // The box in screen coordinates, as is buttonsTop. All are zero until the first layout, so no
    // touch can hit a button before the alert was drawn.
    float x = 0.f, y = 0.f, w = 0.f, h = 0.f;
    float buttonsTop = 0.f;
    // Zero-based index of the button held down, or -1.
    int pressed = -1;
    OverlayImage image;
    unsigned texture = 0;
    // Picture version last sent to the texture; the starting value differs from that of a new
    // picture.
    unsigned uploaded = ~0u;
    bool stale = true;
};

OverlayLayer::OverlayLayer() = default;

OverlayLayer::~OverlayLayer() = default;

const LinuxFont& OverlayLayer::SystemFont(float size, bool bold)
{
    // The map is never deleted, so references handed out stay valid for shaped lines that keep the
    // font's address.
    static std::map<std::pair<int, bool>, std::unique_ptr<LinuxFont>>* sFonts =
        new std::map<std::pair<int, bool>, std::unique_ptr<LinuxFont>>();
    // Sizes are told apart by quarter pixels: 17 and 17.1 both give key 68 and share one font,
    // made at whichever size was asked for first.
    const int key = int(std::lround(size * 4.f));
    std::unique_ptr<LinuxFont>& font = (*sFonts)[{key, bold}];
    if (!font)
    {
        font.reset(new LinuxFont(bold ? LinuxFont::kSystemFontBold : LinuxFont::kSystemFont, size));
    }
    return *font;
}

void OverlayLayer::WrapText(const LinuxFont& font, const std::string& text, double width,
                            std::vector<std::string>& lines)
{
    Wrap(font, text, width, lines);
}

void OverlayLayer::SetRuntime(Runtime* runtime)
{
    fRuntime = runtime;
    if (!runtime)
    {
        // Posted actions are dropped without running. They and the alerts may hold Lua listeners,
        // which have to be let go before the runtime is.
        fPending.clear();
        fCaptures.clear();
        fAlert.reset();
        fErrorAlert.reset();
        fIndicator = false;
        // The runtime is going: no "ended" event is sent into it any more.
        fFocus = nullptr;
    }
}

void OverlayLayer::SetHost(MOverlayHost* host)
{
    fHost = host;
    if (fHost)
    {
        // Focus may have been set while there was no host, so a new one is told the current state
        // at once.
        fHost->SetTextInput(fFocus != nullptr);
    }
}

void OverlayLayer::InvalidateFrame()
{
    if (fRuntime)
    {
        fRuntime->GetDisplay().Invalidate();
    }
}

void OverlayLayer::AddItem(MOverlayItem* item)
{
    if (!item)
    {
        return;
    }
    auto slot = std::make_unique<Slot>();
    slot->item = item;
    // The layer keeps a plain pointer, so an item must call RemoveItem before it dies. Later slots
    // are drawn over earlier ones and get touches first.
    fSlots.push_back(std::move(slot));
    InvalidateFrame();
}

void OverlayLayer::RemoveItem(MOverlayItem* item)
{
    if (fFocus == item)
    {
        // Gone without a word: its events have nobody to go to.
        fFocus = nullptr;
        if (fHost)
        {
            fHost->SetTextInput(false);
        }
    }
    for (auto it = fSlots.begin(); it != fSlots.end(); ++it)
    {
        if ((*it)->item == item)
        {
            if ((*it)->texture)
            {
                // Deletion waits for the next Draw, where textures are handled.
                fDeadTextures.push_back((*it)->texture);
            }
            fSlots.erase(it);
            break;
        }
    }
    // Actions owned by the item could call into it after its death, so they go with it. Those
    // posted without an owner remain.
    fPending.erase(std::remove_if(fPending.begin(), fPending.end(),
                                  [item](const Pending& p) { return p.owner == item; }),
                   fPending.end());
    for (Capture& c : fCaptures)
    {
        if (c.item == item)
        {
            // The capture stays, without an item, so the rest of that finger's movement is still
            // swallowed and does not reach whatever lies beneath.
            c.item = nullptr;
        }
    }
    InvalidateFrame();
}

void OverlayLayer::Invalidate(MOverlayItem* item)
{
    // Null asks for a new frame without repainting any item's picture.
    if (item)
    {
        for (auto& slot : fSlots)
        {
            if (slot->item == item)
            {
                slot->stale = true;
            }
        }
    }
    InvalidateFrame();
}

void OverlayLayer::SetFocus(MOverlayItem* item)
{
    if (item == fFocus)
    {
        return;
    }
    MOverlayItem* previous = fFocus;
    // The focus changes before either callback, so code called from them already sees the new
    // state.
    fFocus = item;
    if (fHost)
    {
        fHost->SetTextInput(item != nullptr);
    }
    if (previous)
    {
        previous->FocusChanged(false);
    }
    // The previous item's callback may have moved the focus elsewhere; then this item must not be
    // told that it gained it.
    if (item && fFocus == item)
    {
        item->FocusChanged(true);
    }
    InvalidateFrame();
}

void OverlayLayer::PostLater(MOverlayItem* owner, std::uint64_t due, std::function<void()> action)
{
    // The serial marks the order of posting and lets RunPending tell entries added during its own
    // run. A due time of 0 means the next Service.
    fPending.push_back({owner, due, fNextSerial++, std::move(action)});
}

void OverlayLayer::Service(std::uint64_t now)
{
    // This loop walks fSlots itself, so GetPlacement and Refresh must not add or remove items. An
    // item without a placement is not asked to refresh.
    for (auto& slot : fSlots)
    {
        MOverlayItem::Placement placement;
        if (slot->item->GetPlacement(placement) && slot->item->Refresh())
        {
            slot->stale = true;
            InvalidateFrame();
        }
    }
    if (fIndicator)
    {
        // The spinner turns with the clock: every frame shows it anew.
        InvalidateFrame();
    }
    // Runs before the test for items, because actions such as a cancelled alert's listener are due
    // even when no item exists. The actions may also change what that test reads.
    RunPending(now);
    if (fSlots.empty() || !fRuntime)
    {
        return;
    }
    // An item's Advance may add or remove items (a listener's removeSelf).
    fAdvancing.clear();
    for (const auto& slot : fSlots)
    {
        fAdvancing.push_back(slot->item);
    }
    RuntimeGuard guard(*fRuntime);
    for (std::size_t i = 0; i < fAdvancing.size(); ++i)
    {
        // The copy may name items that an earlier Advance removed, so each is looked up again by
        // address before it is called.
        if (HasItem(fAdvancing[i]))
        {
            fAdvancing[i]->Advance();
        }
    }
    fAdvancing.clear();
}

bool OverlayLayer::HasItem(const MOverlayItem* item) const
{
    for (const auto& slot : fSlots)
    {
        if (slot->item == item)
        {
            return true;
        }
    }
    return false;
}

void OverlayLayer::ReleaseTexture(unsigned texture)
{
    // Zero stands for no texture and is ignored.
    if (texture)
    {
        fDeadTextures.push_back(texture);
    }
}

void OverlayLayer::RunPending(std::uint64_t now)
{
    if (fPending.empty())
    {
        return;
    }
    // Entries posted while these run wait for the next Service.
    const std::uint64_t last = fNextSerial;
    for (;;)
    {
        // The search starts over after each action, because an action may post entries or remove
        // items and so change fPending. Due entries run in the order they were posted, not by
        // their due time.
        auto it = std::find_if(fPending.begin(), fPending.end(),
                               [&](const Pending& p) { return p.due <= now && p.serial < last; });
        if (it == fPending.end())
        {
            break;
        }
        // Taken out of the list before it runs, so the action cannot be found twice and survives
        // changes to the list. Without a runtime it is dropped unrun.
        std::function<void()> action = std::move(it->action);
        fPending.erase(it);
        if (fRuntime)
        {
            RuntimeGuard guard(*fRuntime);
            action();
        }
    }
}

// ------------------------------------------------------------ modal parts

void* OverlayLayer::ShowAlert(const char* title, const char* message, const char** labels,
                              unsigned int count, LuaResource* listener)
{
    // One script alert at a time. On this path the listener is not taken over, while below the
    // alert becomes its owner.
    if (fAlert)
    {
        return nullptr;
    }
    fAlert = std::make_unique<Alert>();
    fAlert->title = title ? title : "";
    fAlert->message = message ? message : "";
    for (unsigned int i = 0; i < count && i < unsigned(kMaxDrawnAlertButtons); ++i)
    {
        fAlert->labels.push_back(labels[i] ? labels[i] : "");
    }
    fAlert->listener.reset(listener);
    InvalidateFrame();
    // The address serves as the handle that CancelAlert compares. An alert without labels has no
    // button to press and closes only through CancelAlert.
    return fAlert.get();
}

void OverlayLayer::CloseAlert(Alert* alert)
{
    // Callers have already taken the alert out of its member, so only its traces are cleared here:
    // the texture, and the captures of fingers that were held by a modal part.
    if (alert->texture)
    {
        fDeadTextures.push_back(alert->texture);
    }
    fCaptures.erase(std::remove_if(fCaptures.begin(), fCaptures.end(),
                                   [](const Capture& c) { return c.item == nullptr; }),
                    fCaptures.end());
    InvalidateFrame();
}

void OverlayLayer::CancelAlert(void* handle, int index)
{
    // A handle that is not the alert now showing, such as one already closed by a button, is
    // ignored.
    if (!handle || handle != fAlert.get())
    {
        return;
    }
    // Shared ownership lets the lambda be copied, as std::function requires, and keeps the
    // listener alive until the next Service calls it. The listener thus does not run inside the
    // call that cancelled the alert.
    std::shared_ptr<Alert> alert(fAlert.release());
    CloseAlert(alert.get());
    if (alert->listener)
    {
        PostLater(nullptr, 0,
                  [alert, index]() { LuaLibNative::AlertComplete(*alert->listener, index, true); });
    }
}

bool OverlayLayer::PressAlertButton(int number)
{
    // A runtime error lies over a script alert and takes the press. Its single button is number 1;
    // other numbers are refused without falling through to the alert beneath.
    if (fErrorAlert)
    {
        if (number != 1)
        {
            return false;
        }
        // Moved out first, so onClose finds no error showing and may put up a new one.
        std::unique_ptr<Alert> alert = std::move(fErrorAlert);
        CloseAlert(alert.get());
        if (alert->onClose)
        {
            alert->onClose();
        }
        return true;
    }
    if (!fAlert || number < 1 || number > int(fAlert->labels.size()))
    {
        return false;
    }
    // As with the error, the member is empty before the listener runs, so the listener can show
    // the next alert.
    std::unique_ptr<Alert> alert = std::move(fAlert);
    CloseAlert(alert.get());
    if (alert->listener)
    {
        if (fRuntime)
        {
            RuntimeGuard guard(*fRuntime);
            // Buttons are numbered from 1 here and from 0 for the listener, so button 2 reports
            // index 1.
            LuaLibNative::AlertComplete(*alert->listener, number - 1, false);
        }
    }
    return true;
}

bool OverlayLayer::HasAlert() const
{
    return fAlert || fErrorAlert;
}

void OverlayLayer::SetActivityIndicator(bool visible)
{
    // Repeated calls with the same state ask for no frame.
    if (fIndicator != visible)
    {
        fIndicator = visible;
        InvalidateFrame();
    }
}

void OverlayLayer::ShowRuntimeError(const char* title, const char* message,
                                    std::function<void()> onClose)
{
    fErrorAlert = std::make_unique<Alert>();
    fErrorAlert->title = title ? title : "";
    fErrorAlert->message = message ? message : "";
    // The one label makes button number 1, the only one PressAlertButton accepts for an error.
    fErrorAlert->labels.push_back("OK");
    fErrorAlert->onClose = std::move(onClose);
    InvalidateFrame();
}

bool OverlayLayer::IsRuntimeErrorShown() const
{
    return fErrorAlert != nullptr;
}

bool OverlayLayer::IsModal() const
{
    // While this holds, TakeTouch lets no new touch through to items or to the display.
    return fAlert || fErrorAlert || fIndicator;
}

// ------------------------------------------------------------ input

bool OverlayLayer::TakeTouch(int phase, std::int64_t finger, float x, float y)
{
    const bool ends = phase == TouchEvent::kEnded || phase == TouchEvent::kCancelled;
    // A finger stays with whatever it began on, even after it leaves the item's bounds, until it
    // ends or is cancelled.
    for (auto it = fCaptures.begin(); it != fCaptures.end(); ++it)
    {
        if (it->finger != finger)
        {
            continue;
        }
        MOverlayItem* item = it->item;
        if (ends)
        {
            // Dropped before the item is called, since the callback may change fCaptures and make
            // the iterator invalid.
            fCaptures.erase(it);
        }
        MOverlayItem::Placement placement;
        if (item && item->GetPlacement(placement))
        {
            float lx = 0.f, ly = 0.f;
            // A flattened item cannot be mapped and gets the event at (0, 0), so it still learns
            // that the touch ended.
            placement.ToLocal(x, y, lx, ly);
            item->Touch(phase, lx, ly);
        }
        else if (!item)
        {
            // No item means that the finger began on a modal part or that its item was removed.
            // The error alert is chosen first, as in Draw.
            Alert* alert = fErrorAlert ? fErrorAlert.get() : fAlert.get();
            if (alert && alert->pressed >= 0)
            {
                // With buttonsTop at 300 and y at 350, 50 / 44 gives index 1, the second button.
                // Outside the box it is -1, which cannot equal a pressed index.
                const int over = y >= alert->buttonsTop && y < alert->y + alert->h &&
                                         x >= alert->x && x < alert->x + alert->w
                                     ? int((y - alert->buttonsTop) / kButtonHeight)
                                     : -1;
                if (ends)
                {
                    const int pressed = alert->pressed;
                    alert->pressed = -1;
                    alert->stale = true;
                    InvalidateFrame();
                    // The button counts only if the finger is lifted over the one it went down on;
                    // sliding off or a cancelled touch just clears the highlight.
                    if (phase == TouchEvent::kEnded && over == pressed)
                    {
                        PressAlertButton(pressed + 1);
                    }
                }
            }
        }
        return true;
    }
    if (IsModal())
    {
        if (phase == TouchEvent::kBegan)
        {
            // The empty capture keeps this finger's later events here even if the modal part
            // disappears by other means than CloseAlert.
            fCaptures.push_back({finger, nullptr});
            Alert* alert = fErrorAlert ? fErrorAlert.get() : fAlert.get();
            // The alert is null when only the indicator is up; the touch is then swallowed without
            // effect.
            if (alert && y >= alert->buttonsTop && y < alert->y + alert->h && x >= alert->x &&
                x < alert->x + alert->w)
            {
                alert->pressed = int((y - alert->buttonsTop) / kButtonHeight);
                alert->stale = true;
                InvalidateFrame();
            }
        }
        return true;
    }
    // A finger that did not begin on the layer is not picked up when it slides over an item.
    if (phase != TouchEvent::kBegan)
    {
        return false;
    }
    // Backwards, so the item drawn last, on top, is tried first. Invisible and flattened items let
    // the touch pass to those below.
    for (auto it = fSlots.rbegin(); it != fSlots.rend(); ++it)
    {
        MOverlayItem* item = (*it)->item;
        MOverlayItem::Placement placement;
        float lx = 0.f, ly = 0.f;
        if (!item->GetPlacement(placement) || !(placement.alpha > 0.f) ||
            !placement.ToLocal(x, y, lx, ly))
        {
            continue;
        }
        if (lx >= 0.f && ly >= 0.f && lx < placement.width && ly < placement.height)
        {
            // Recorded before the call, so if Touch removes the item, RemoveItem finds the capture
            // and clears it. Touch may also change fSlots, hence the immediate return.
            fCaptures.push_back({finger, item});
            item->Touch(phase, lx, ly);
            return true;
        }
    }
    return false;
}

bool OverlayLayer::TakeKey(const KeyEvent& event)
{
    if (!fFocus)
    {
        return false;
    }
    // The item's answer is not used: while something has the focus, every key counts as taken.
    fFocus->Key(event);
    return true;
}

bool OverlayLayer::TakeText(const char* utf8)
{
    if (!fFocus)
    {
        return false;
    }
    // Null becomes an empty string, so items need no check of their own; TakeComposition does the
    // same.
    fFocus->CommitText(utf8 ? utf8 : "");
    return true;
}

bool OverlayLayer::TakeComposition(const char* utf8)
{
    if (!fFocus)
    {
        return false;
    }
    fFocus->SetComposition(utf8 ? utf8 : "");
    return true;
}

std::string OverlayLayer::GetClipboardText() const
{
    // Without a host the text lives in fClipboard, so copy and paste still work within the layer.
    return fHost ? fHost->GetClipboardText() : fClipboard;
}

void OverlayLayer::SetClipboardText(const std::string& text)
{
    if (fHost)
    {
        fHost->SetClipboardText(text);
    }
    else
    {
        fClipboard = text;
    }
}

// ------------------------------------------------------------ drawing

bool OverlayLayer::HasContent() const
{
    // Textures waiting for deletion count as content, so that Draw is still called for them after
    // the last item has gone.
    return !fSlots.empty() || IsModal() || !fDeadTextures.empty();
}

void OverlayLayer::LayOutAlert(Alert& alert, int width, int height)
{
    const LinuxFont& titleFont = SystemFont(17.f, true);
    const LinuxFont& messageFont = SystemFont(13.f, false);
    const LinuxFont& buttonFont = SystemFont(17.f, false);
    // At most 270 wide, with 10 free on either side on narrower screens: 200 gives 180. It does
    // not go below 80.
    const float boxWidth = std::min(270.f, std::max(80.f, float(width) - 20.f));
    const double textWidth = boxWidth - 2 * kAlertPadding;
    std::vector<std::string> titleLines;
    std::vector<std::string> messageLines;
    if (!alert.title.empty())
    {
        Wrap(titleFont, alert.title, textWidth, titleLines);
    }
    if (!alert.message.empty())
    {
        Wrap(messageFont, alert.message, textWidth, messageLines);
    }
    const float titleLine = 22.f;
    const float messageLine = 17.f;
    // The buttons stay on the screen: text that would push them off it is
    // cut, its last line shown ending in an ellipsis.
    const float margin = 10.f;
    const float buttonsHeight = kButtonHeight * float(alert.labels.size());
    // On a screen 480 high with two buttons, 480 - 20 - 88 leaves 372 for the text.
    const float roomForText = std::max(0.f, float(height) - 2.f * margin - buttonsHeight);
    const auto textHeightOf = [&](std::size_t titles, std::size_t messages)
    {
        // One title line and three message lines take 16 + 22 + 4 + 51 + 16 = 109; the gap of 4
        // appears only when both parts exist.
        return kAlertPadding + titleLine * float(titles) +
               (titles == 0 || messages == 0 ? 0.f : 4.f) + messageLine * float(messages) +
               kAlertPadding;
    };
    const auto cut = [&](std::vector<std::string>& lines, const LinuxFont& font)
    {
        if (lines.empty())
        {
            return;
        }
        // Each call removes one line and marks the new last one. A mark from an earlier call goes
        // with the removed line, so one ellipsis remains. Text of a single line vanishes whole.
        lines.pop_back();
        if (lines.empty())
        {
            return;
        }
        std::string& last = lines.back();
        OverlayTextLine shaped;
        for (;;)
        {
            const std::string candidate = last + "\u2026";
            shaped.Shape(font, candidate.data(), candidate.size());
            if (shaped.Width() <= textWidth || last.empty())
            {
                last = candidate;
                break;
            }
            // Removes a whole UTF-8 character, not a byte, until the ellipsis fits. An empty line
            // ends the loop even if the ellipsis alone is too wide.
            last.erase(Utf16::PreviousChar(last, last.size()));
        }
    };
    // The message is shortened first; the title loses lines only once no message is left.
    while (!messageLines.empty() &&
           textHeightOf(titleLines.size(), messageLines.size()) > roomForText)
    {
        cut(messageLines, messageFont);
    }
    while (!titleLines.empty() &&
           textHeightOf(titleLines.size(), messageLines.size()) > roomForText)
    {
        cut(titleLines, titleFont);
    }
    const float textHeight = kAlertPadding + titleLine * float(titleLines.size()) +
                             (titleLines.empty() || messageLines.empty() ? 0.f : 4.f) +
                             messageLine * float(messageLines.size()) + kAlertPadding;
    const float boxHeight = textHeight + kButtonHeight * float(alert.labels.size());
    alert.w = boxWidth;
    alert.h = boxHeight;
    // Whole screen pixels keep the picture's texels aligned with the screen, so the text stays
    // sharp.
    alert.x = std::floor((float(width) - boxWidth) / 2.f);
    alert.y = std::floor((float(height) - boxHeight) / 2.f);
    // In screen coordinates for TakeTouch, whereas the drawing below measures from the top of the
    // picture.
    alert.buttonsTop = alert.y + textHeight;
    alert.laidOutWidth = width;
    alert.laidOutHeight = height;

    OverlayImage& image = alert.image;
    image.Resize(int(std::ceil(boxWidth)), int(std::ceil(boxHeight)));
    // Resize keeps old memory, and the area outside the rounded corners has to be transparent.
    image.Clear(0);
    image.FillRoundRect(0, 0, boxWidth, boxHeight, 12, kAlertBackground);
    float y = kAlertPadding;
    OverlayTextLine line;
    for (const std::string& text : titleLines)
    {
        line.Shape(titleFont, text.data(), text.size());
        // The text is centred, and the line's ascender takes the top of the line down to its
        // baseline.
        image.DrawText(line, (boxWidth - line.Width()) / 2.0, y + line.Ascender(), kAlertText, 0,
                       boxWidth);
        y += titleLine;
    }
    if (!titleLines.empty() && !messageLines.empty())
    {
        y += 4.f;
    }
    for (const std::string& text : messageLines)
    {
        line.Shape(messageFont, text.data(), text.size());
        image.DrawText(line, (boxWidth - line.Width()) / 2.0, y + line.Ascender(), kAlertText, 0,
                       boxWidth);
        y += messageLine;
    }
    float top = textHeight;
    for (std::size_t i = 0; i < alert.labels.size(); ++i)
    {
        // Painted before the rule and the label, which would otherwise be covered.
        if (int(i) == alert.pressed)
        {
            image.FillRect(0, top, boxWidth, kButtonHeight, kAlertPressed);
        }
        image.FillRect(0, top, boxWidth, 1, kAlertRule);
        line.Shape(buttonFont, alert.labels[i].data(), alert.labels[i].size());
        // The descender is negative. With ascender 16 and descender -4 the baseline is (44 + 12) /
        // 2 = 28 below the button's top, which leaves 12 free above and below the text.
        const double baseline = top + (kButtonHeight + line.Ascender() + line.Descender()) / 2.0;
        image.DrawText(line, (boxWidth - line.Width()) / 2.0, std::round(baseline),
                       kAlertButtonText, 0, boxWidth);
        top += kButtonHeight;
    }
    alert.stale = false;
}

bool OverlayLayer::VisiblePart(const MOverlayItem::Placement& placement, int screenWidth,
                               int screenHeight, int& left, int& top, int& right, int& bottom)
{
    // Sizes are rounded up to whole pixels, as in DrawSlot, so both agree on the picture's extent.
    // Placements that are empty or not finite are not drawn.
    const double w = std::ceil(double(placement.width));
    const double h = std::ceil(double(placement.height));
    if (!(w > 0.0) || !(h > 0.0) || !std::isfinite(w) || !std::isfinite(h) ||
        !std::isfinite(placement.centerX) || !std::isfinite(placement.centerY))
    {
        return false;
    }
    double x0 = 0.0, y0 = 0.0, x1 = w, y1 = h;
    const double side = double(std::max(screenWidth, screenHeight));
    // The area is compared, not each side: on a 1000 x 800 screen, an item 200 x 4000 is still
    // painted whole, since 800,000 is below 1,000,000.
    if (w * h > side * side)
    {
        // Larger than the screen: only the part of it that the screen
        // shows is painted (the screen's corners in item pixels).
        const float corners[8] = {0.f,
                                  0.f,
                                  float(screenWidth),
                                  0.f,
                                  float(screenWidth),
                                  float(screenHeight),
                                  0.f,
                                  float(screenHeight)};
        // The bounding box of the four mapped corners, which also covers a turned item, though
        // with some pixels that are not seen.
        double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
        for (int i = 0; i < 4; ++i)
        {
            float lx = 0.f, ly = 0.f;
            if (!placement.ToLocal(corners[2 * i], corners[2 * i + 1], lx, ly) ||
                !std::isfinite(lx) || !std::isfinite(ly))
            {
                return false;
            }
            minX = std::min(minX, double(lx));
            minY = std::min(minY, double(ly));
            maxX = std::max(maxX, double(lx));
            maxY = std::max(maxY, double(ly));
        }
        // One pixel more on each side covers rounding. On a 1000 x 800 screen, an unscaled item
        // 1000 x 10000 whose top lies 3000 above the screen gets rows 2999 to 3801.
        x0 = std::max(0.0, std::floor(minX) - 1.0);
        y0 = std::max(0.0, std::floor(minY) - 1.0);
        x1 = std::min(w, std::ceil(maxX) + 1.0);
        y1 = std::min(h, std::ceil(maxY) + 1.0);
        // An item scaled far down still shows a large part of itself on
        // the screen: its picture stops at a few screens' worth.
        const double limit = std::max(kMaxPictureSide, 2.0 * side);
        x1 = std::min(x1, x0 + limit);
        y1 = std::min(y1, y0 + limit);
        // The item lies wholly off the screen.
        if (!(x1 > x0) || !(y1 > y0))
        {
            return false;
        }
    }
    left = int(x0);
    top = int(y0);
    right = int(x1);
    bottom = int(y1);
    return true;
}

void OverlayLayer::DrawSlot(OverlayCanvas& canvas, Slot& slot,
                            const MOverlayItem::Placement& placement, int screenWidth,
                            int screenHeight)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!VisiblePart(placement, screenWidth, screenHeight, left, top, right, bottom))
    {
        return;
    }
    // Whole pixels: the picture covers the item rounded up.
    const double fullWidth = std::ceil(double(placement.width));
    const double fullHeight = std::ceil(double(placement.height));
    // Capped so that the conversion to int stays in range for huge items.
    const int w = int(std::min(fullWidth, 1e9));
    const int h = int(std::min(fullHeight, 1e9));
    OverlayImage& image = slot.image;
    // Moving a small item changes only its corners and costs no repaint. An item larger than the
    // screen is repainted when the part in view shifts, because its window moves.
    if (slot.stale || image.Width() != w || image.Height() != h || image.OriginX() != left ||
        image.OriginY() != top || image.PixelWidth() != right - left ||
        image.PixelHeight() != bottom - top)
    {
        // The memory is reused and may hold the old window, so it is cleared before the item
        // paints.
        image.ResizeWindow(w, h, left, top, right - left, bottom - top);
        image.Clear(0);
        slot.item->Paint(image);
        slot.stale = false;
    }
    // Each drawing step raises the version, so an unchanged number means the texture still
    // matches. A missing texture forces an upload.
    if (slot.uploaded != image.Version() || !slot.texture)
    {
        slot.texture =
            canvas.Upload(slot.texture, image.Pixels(), image.PixelWidth(), image.PixelHeight());
        slot.uploaded = image.Version();
    }
    float corners[8];
    const float local[8] = {float(left),  float(top),    float(right), float(top),
                            float(right), float(bottom), float(left),  float(bottom)};
    // The picture covers the rounded-up size, so its corners are taken with that size around the
    // same centre: an item 10.4 wide is drawn 11 wide, 0.3 more on each side.
    MOverlayItem::Placement covered = placement;
    covered.width = float(fullWidth);
    covered.height = float(fullHeight);
    for (int i = 0; i < 4; ++i)
    {
        covered.ToScreen(local[2 * i], local[2 * i + 1], corners[2 * i], corners[2 * i + 1]);
    }
    canvas.DrawPicture(slot.texture, corners, placement.alpha);
    // Whatever the item draws itself lands on its own picture but beneath later items.
    slot.item->DrawOver(canvas, placement);
}

void OverlayLayer::Draw(OverlayCanvas& canvas, int width, int height, double seconds)
{
    // Textures queued by removed items and closed alerts are deleted here, before new ones are
    // uploaded.
    for (unsigned texture : fDeadTextures)
    {
        OverlayCanvas::Delete(texture);
    }
    fDeadTextures.clear();
    for (auto& slot : fSlots)
    {
        MOverlayItem::Placement placement;
        if (slot->item->GetPlacement(placement) && placement.alpha > 0.f)
        {
            DrawSlot(canvas, *slot, placement, width, height);
        }
    }
    if (fIndicator)
    {
        canvas.FillRect(0, 0, float(width), float(height), 0.f, 0.f, 0.f, 0.7f);
        const int size = 37;
        // The picture starts with no width, so the spokes are drawn once and afterwards only
        // turned.
        if (fSpinner.Width() != size)
        {
            // Twelve spokes, fading round the circle (clockwise from the top).
            fSpinner.Resize(size, size);
            fSpinner.Clear(0);
            const double c = size / 2.0;
            for (int spoke = 0; spoke < 12; ++spoke)
            {
                const double angle = spoke * M_PI / 6.0;
                // Spoke 0 points up and spoke 3 to the right, as y grows downwards. Spokes reach
                // 16 plus half their width, 17.5, within the half size of 18.5.
                const double dx = std::sin(angle), dy = -std::cos(angle);
                // Alpha climbs from 64 at the first spoke to 255 at the last, so the brightest one
                // leads the clockwise turn.
                const double fade = 0.25 + 0.75 * (spoke / 11.0);
                fSpinner.StrokeLine(
                    c + dx * 10.5, c + dy * 10.5, c + dx * 16.0, c + dy * 16.0, 3.0,
                    MakeOverlayColor(255, 255, 255, int(std::lround(255.0 * fade))));
            }
        }
        if (!fSpinnerTexture)
        {
            fSpinnerTexture = canvas.Upload(0, fSpinner.Pixels(), size, size);
        }
        MOverlayItem::Placement p;
        p.centerX = float(width) / 2.f;
        p.centerY = float(height) / 2.f;
        p.width = p.height = float(size);
        // One turn a second in twelve steps, each landing on a spoke's place: 0.5 seconds gives 6
        // / 12, half a turn.
        const double turn = std::floor(seconds * 12.0) / 12.0 * 2.0 * M_PI;
        p.a = float(std::cos(turn));
        p.b = -float(std::sin(turn));
        p.c = float(std::sin(turn));
        p.d = float(std::cos(turn));
        float corners[8];
        p.Corners(corners);
        canvas.DrawPicture(fSpinnerTexture, corners, 1.f);
    }
    Alert* alert = fErrorAlert ? fErrorAlert.get() : fAlert.get();
    if (alert)
    {
        // A press, a release or a new screen size lays the alert out again, and the higher picture
        // version then causes the upload below.
        if (alert->stale || alert->laidOutWidth != width || alert->laidOutHeight != height)
        {
            LayOutAlert(*alert, width, height);
        }
        if (alert->uploaded != alert->image.Version() || !alert->texture)
        {
            alert->texture = canvas.Upload(alert->texture, alert->image.Pixels(),
                                           alert->image.Width(), alert->image.Height());
            alert->uploaded = alert->image.Version();
        }
        canvas.FillRect(0, 0, float(width), float(height), 0.f, 0.f, 0.f, 0.4f);
        // The picture's whole-pixel size is used instead of w and h, so that it is not scaled.
        const float corners[8] = {alert->x,
                                  alert->y,
                                  alert->x + float(alert->image.Width()),
                                  alert->y,
                                  alert->x + float(alert->image.Width()),
                                  alert->y + float(alert->image.Height()),
                                  alert->x,
                                  alert->y + float(alert->image.Height())};
        canvas.DrawPicture(alert->texture, corners, 1.f);
    }
}

} // namespace Qel
