/*
 * Lays out, draws and answers touches for a modal box, a bottom sheet or popover, a full-surface
 * card and a banner strip, all shown through an overlay layer. Setters store content and drop the
 * layout through Changed; Show and Hide put the sheet into the layer and take it out. LayOut turns
 * the content into boxes, wrapped lines and button rectangles in item pixels, and both Paint and
 * Touch work from that result, so hits match the picture. The card's progress bar stays out of the
 * picture: DrawOver draws it over each frame and Advance asks for a frame when it has moved.
 */
#include "widgets/Qel_OverlaySheet.hpp"

#include "Display/Qel_Display.hpp"
#include "Display/Qel_HitEvent.hpp"
#include "Qel_Runtime.hpp"
#include "backends/gl/Qel_OverlayCanvas.hpp"
#include "graphics/Qel_LinuxFont.hpp"

#include <algorithm>
#include <cmath>

namespace Qel
{

namespace
{

const OverlayColor kPanel = MakeOverlayColor(242, 242, 242, 250);
const OverlayColor kText = MakeOverlayColor(0, 0, 0);
const OverlayColor kQuietText = MakeOverlayColor(110, 110, 115);
const OverlayColor kButtonText = MakeOverlayColor(0, 122, 255);
const OverlayColor kRule = MakeOverlayColor(200, 200, 204);
const OverlayColor kPressed = MakeOverlayColor(218, 218, 222);
const OverlayColor kCardBackground = MakeOverlayColor(28, 30, 38);
const OverlayColor kCardText = MakeOverlayColor(255, 255, 255);
const OverlayColor kCardQuietText = MakeOverlayColor(170, 174, 186);
const OverlayColor kCardButton = MakeOverlayColor(0, 122, 255);
const OverlayColor kCardButtonPressed = MakeOverlayColor(0, 90, 200);
const OverlayColor kCardClose = MakeOverlayColor(255, 255, 255, 60);
const OverlayColor kStripBackground = MakeOverlayColor(250, 250, 250);
const OverlayColor kBadge = MakeOverlayColor(255, 196, 0);

const float kPadding = 16.f;
const float kMargin = 8.f;

// Shapes and draws one line centred in [left, left + width).
void DrawCentred(OverlayImage& image, const LinuxFont& font, const std::string& text, float left,
                 float width, float baseline, OverlayColor color)
{
    // The text is shaped first because its width decides the start: a 100 px line in a 270 px band
    // at left 25 starts at 25 + 85 = 110. A line wider than the band gets a start left of it, and
    // the band's two edges go to DrawText as the last arguments. Rounding keeps the origin on
    // whole pixels.
    OverlayTextLine line;
    line.Shape(font, text.data(), text.size());
    image.DrawText(line, std::round(left + (width - line.Width()) / 2.0), std::round(baseline),
                   color, left, left + width);
}

// The baseline that centres a line of the font in a band [top, top + height).
float CentredBaseline(const LinuxFont& font, float top, float height)
{
    // Shaping no text still yields the font's ascender and descender. The descender is negative,
    // so with ascender 16, descender -4 and a 44 px band the baseline lands at (44 + 16 - 4) / 2 =
    // 28: the text spans 12 to 32 and leaves 12 px on both sides.
    OverlayTextLine line;
    line.Shape(font, "", 0);
    return top + float((height + line.Ascender() + line.Descender()) / 2.0);
}

} // namespace

// The layer is kept by reference and used again when the sheet hides or dies, so it must outlive
// the sheet.
OverlaySheet::OverlaySheet(OverlayLayer& layer, Style style) : fLayer(layer), fStyle(style) {}

OverlaySheet::~OverlaySheet()
{
    // A sheet destroyed while shown must leave the layer first, or the layer would keep a pointer
    // to a dead item.
    Hide();
}

void OverlaySheet::Changed()
{
    // A width of -1 marks the layout as stale. Touch then lays out again because no real width
    // matches, and ButtonFrame answers false until a new layout exists.
    fLaidOutWidth = -1;
    if (fShown)
    {
        // A hidden sheet is not in the layer, so there is no picture of it to redraw.
        fLayer.Invalidate(this);
    }
}

void OverlaySheet::SetTitle(const std::string& title)
{
    fTitle = title;
    Changed();
}

void OverlaySheet::SetMessage(const std::string& message)
{
    fMessage = message;
    Changed();
}

void OverlaySheet::AddButton(const std::string& label, bool cancel)
{
    Button button;
    button.label = label;
    button.cancel = cancel;
    // The position in this vector is the button's identity: it is the index handed to the press
    // handler and the one ButtonFrame takes, and on a card it also decides the button's place.
    fButtons.push_back(button);
    Changed();
}

void OverlaySheet::SetFrame(float x, float y, float width, float height)
{
    fFrame = {x, y, width, height};
    Changed();
}

void OverlaySheet::SetAnchor(float x, float y, float width, float height)
{
    fAnchor = {x, y, width, height};
    // Nothing clears this flag, so an action sheet given an anchor stays a popover; a later call
    // only moves it.
    fHasAnchor = true;
    Changed();
}

void OverlaySheet::SetProgress(std::function<double()> progress)
{
    // No call to Changed here: the bar is not part of the layout or the painted picture. Advance
    // notices the new function's value on its next run.
    fProgress = std::move(progress);
}

void OverlaySheet::Show()
{
    if (!fShown)
    {
        // The flag is set before AddItem because GetPlacement refuses a sheet that is not shown.
        // Clearing the pressed button keeps a touch cut short by an earlier Hide from leaving a
        // highlight.
        fShown = true;
        fPressedButton = -1;
        fLayer.AddItem(this);
    }
}

void OverlaySheet::Hide()
{
    if (fShown)
    {
        // Clearing the flag makes a second Hide do nothing, so the destructor can call it whatever
        // the state.
        fShown = false;
        fLayer.RemoveItem(this);
    }
}

bool OverlaySheet::SurfaceSize(int& width, int& height) const
{
    // Without a runtime the outputs stay untouched; with one they are written even when the size
    // is zero. Callers must go by the returned value, not by the numbers.
    Runtime* runtime = fLayer.GetRuntime();
    if (!runtime)
    {
        return false;
    }
    width = runtime->GetDisplay().SurfaceWidth();
    height = runtime->GetDisplay().SurfaceHeight();
    return width > 0 && height > 0;
}

bool OverlaySheet::GetPlacement(Placement& out) const
{
    if (!fShown)
    {
        return false;
    }
    if (fStyle == kStrip)
    {
        // Written as a negated test so that a NaN size is refused as well as a zero or negative
        // one.
        if (!(fFrame.w > 0.f && fFrame.h > 0.f))
        {
            return false;
        }
        // A placement is a centre and a size, while the frame is a corner and a size: a 320 by 50
        // strip at (0, 100) has its centre at (160, 125).
        out.centerX = fFrame.x + fFrame.w / 2.f;
        out.centerY = fFrame.y + fFrame.h / 2.f;
        out.width = fFrame.w;
        out.height = fFrame.h;
        return true;
    }
    // The other styles take the whole surface, even where only a small box is drawn, which is how
    // they catch touches outside their buttons.
    int width = 0, height = 0;
    if (!SurfaceSize(width, height))
    {
        return false;
    }
    out.centerX = float(width) / 2.f;
    out.centerY = float(height) / 2.f;
    out.width = float(width);
    out.height = float(height);
    return true;
}

void OverlaySheet::LayOut(int width, int height)
{
    // The size is recorded so that Touch can tell whether the rectangles still fit. All positions
    // computed below are relative to the item's top-left corner, not to the screen.
    fLaidOutWidth = width;
    fLaidOutHeight = height;
    fBoxes.clear();
    fTitleLines.clear();
    fMessageLines.clear();
    const float W = float(width);
    const float H = float(height);
    switch (fStyle)
    {
    case kAlert:
    {
        // Ten pixels are left free on either side up to a width of 270: a 320 px surface gives
        // 270, a 200 px one gives 180. The lower bound of 80 keeps the text width positive.
        const float w = std::min(270.f, std::max(80.f, W - 20.f));
        const double textWidth = w - 2 * kPadding;
        if (!fTitle.empty())
        {
            OverlayLayer::WrapText(OverlayLayer::SystemFont(17.f, true), fTitle, textWidth,
                                   fTitleLines);
        }
        if (!fMessage.empty())
        {
            OverlayLayer::WrapText(OverlayLayer::SystemFont(13.f, false), fMessage, textWidth,
                                   fMessageLines);
        }
        // Height of the text part: padding, 22 px a title line, 17 px a message line, and 4 px
        // between them only when both exist. One title line and two message lines give 16 + 22 + 4
        // + 34 + 16 = 92; two buttons make the box 180 high. Paint advances by the same steps, so
        // the numbers must change in both places.
        const float text = kPadding + 22.f * float(fTitleLines.size()) +
                           (fTitleLines.empty() || fMessageLines.empty() ? 0.f : 4.f) +
                           17.f * float(fMessageLines.size()) + kPadding;
        const float h = text + 44.f * float(fButtons.size());
        const float x = std::floor((W - w) / 2.f);
        const float y = std::floor((H - h) / 2.f);
        fBoxes.push_back({x, y, w, h});
        fTextBox = {x, y, w, text};
        fTextTop = y + kPadding;
        // Buttons fill the rest of the box from the end of the text downwards, in the order added.
        float top = y + text;
        for (Button& b : fButtons)
        {
            b.x = x;
            b.y = top;
            b.w = w;
            b.h = 44.f;
            top += 44.f;
        }
        break;
    }
    case kActionSheet:
    {
        const bool popover = fHasAnchor;
        const float w =
            popover ? std::min(320.f, W - 2 * kMargin) : std::min(400.f, W - 2 * kMargin);
        const float rowHeight = popover ? 44.f : 56.f;
        const double textWidth = w - 2 * kPadding;
        if (!fTitle.empty())
        {
            OverlayLayer::WrapText(OverlayLayer::SystemFont(13.f, true), fTitle, textWidth,
                                   fTitleLines);
        }
        if (!fMessage.empty())
        {
            OverlayLayer::WrapText(OverlayLayer::SystemFont(13.f, false), fMessage, textWidth,
                                   fMessageLines);
        }
        const bool hasText = !fTitleLines.empty() || !fMessageLines.empty();
        // Without any text the part shrinks to nothing, so the first button starts at the top of
        // the box and Paint draws no rule above it.
        const float text = hasText ? 14.f + 18.f * float(fTitleLines.size()) +
                                         17.f * float(fMessageLines.size()) + 14.f
                                   : 0.f;
        // A popover holds every button; a sheet keeps the cancel ones apart.
        std::size_t inMain = 0, apart = 0;
        for (const Button& b : fButtons)
        {
            (b.cancel && !popover ? apart : inMain)++;
        }
        const float mainHeight = text + rowHeight * float(inMain);
        const float apartHeight = rowHeight * float(apart);
        float x = std::floor((W - w) / 2.f);
        float y = 0.f;
        if (popover)
        {
            // The popover is centred on the anchor, then pushed inside the side margins. The
            // minimum is taken before the maximum, so if it fits neither way the left margin wins.
            x = std::floor(fAnchor.x + fAnchor.w / 2.f - w / 2.f);
            x = std::max(kMargin, std::min(x, W - kMargin - w));
            y = fAnchor.y + fAnchor.h + kMargin;
            // Below the anchor is tried first, then above. With H 768, an anchor at y 700 of
            // height 40 and three 44 px rows, the bottom would be 748 + 132 = 880, past 760, so
            // the box moves to 700 - 8 - 132 = 560. The clamp after it handles an anchor with too
            // little room on both sides, with the top margin winning.
            if (y + mainHeight > H - kMargin)
            {
                y = fAnchor.y - kMargin - mainHeight;
            }
            y = std::floor(std::max(kMargin, std::min(y, H - kMargin - mainHeight)));
        }
        else
        {
            // The sheet is built from the bottom up: cancel buttons on the bottom margin, the main
            // box one margin above. With H 800, one cancel button, two others and no text, the
            // cancel box starts at 736 and the main one at 736 - 8 - 112 = 616.
            const float apartTop = H - kMargin - apartHeight;
            y = (apart ? apartTop - kMargin : H - kMargin) - mainHeight;
            if (apart)
            {
                fBoxes.push_back({x, apartTop, w, apartHeight});
            }
        }
        // A sheet with only cancel buttons and no text has no main box; an empty one is not added.
        if (mainHeight > 0.f)
        {
            fBoxes.insert(fBoxes.begin(), Box{x, y, w, mainHeight});
        }
        fTextBox = {x, y, w, text};
        fTextTop = y + 14.f;
        float mainTop = y + text;
        float apartTop = H - kMargin - apartHeight;
        for (Button& b : fButtons)
        {
            // The reference picks which of two running positions this button takes and advances.
            // Each group keeps its own order, wherever the cancel button was added.
            float& top = b.cancel && !popover ? apartTop : mainTop;
            b.x = x;
            b.y = top;
            b.w = w;
            b.h = rowHeight;
            top += rowHeight;
        }
        break;
    }
    case kCard:
    {
        fBoxes.push_back({0, 0, W, H});
        const double textWidth = std::max(40.f, W - 2 * 24.f);
        if (!fTitle.empty())
        {
            OverlayLayer::WrapText(OverlayLayer::SystemFont(28.f, true), fTitle, textWidth,
                                   fTitleLines);
        }
        if (!fMessage.empty())
        {
            OverlayLayer::WrapText(OverlayLayer::SystemFont(15.f, false), fMessage, textWidth,
                                   fMessageLines);
        }
        fTextBox = {0, 0, W, H};
        fTextTop = std::floor(H * 0.3f);
        for (std::size_t i = 0; i < fButtons.size(); ++i)
        {
            Button& b = fButtons[i];
            // The index alone makes the close button here; the cancel flag plays no part. On a 320
            // by 480 card the close button stands at (276, 12) and button 0, 220 wide, at (50,
            // 297).
            if (i == 1)
            {
                // The close button, top right.
                b.w = b.h = 32.f;
                b.x = W - 12.f - b.w;
                b.y = 12.f;
            }
            else
            {
                b.w = std::min(220.f, W - 48.f);
                b.h = 44.f;
                b.x = std::floor((W - b.w) / 2.f);
                b.y = std::floor(H * 0.62f);
            }
        }
        break;
    }
    case kStrip:
    {
        fBoxes.push_back({0, 0, W, H});
        fTextBox = {0, 0, W, H};
        // The button covers the whole strip, so a touch anywhere on it hits. ButtonAt returns the
        // first match, which is button 0.
        for (Button& b : fButtons)
        {
            b.x = 0;
            b.y = 0;
            b.w = W;
            b.h = H;
        }
        break;
    }
    }
}

void OverlaySheet::Paint(OverlayImage& image)
{
    // Laying out on every paint ties the rectangles to the size of the image being drawn, even
    // when the surface has changed since the last touch.
    LayOut(image.Width(), image.Height());
    const float W = float(image.Width());
    OverlayTextLine line;
    switch (fStyle)
    {
    case kAlert:
    case kActionSheet:
    {
        const bool sheet = fStyle == kActionSheet;
        // A popover dims the scene with an alpha of 51, a fifth of 255; alerts and bottom sheets
        // use twice that.
        image.Clear(MakeOverlayColor(0, 0, 0, sheet && fHasAnchor ? 51 : 102));
        for (const Box& box : fBoxes)
        {
            image.FillRoundRect(box.x, box.y, box.w, box.h, sheet ? 13 : 12, kPanel);
        }
        const LinuxFont& titleFont = OverlayLayer::SystemFont(sheet ? 13.f : 17.f, true);
        const LinuxFont& messageFont = OverlayLayer::SystemFont(13.f, false);
        float y = fTextTop;
        const float titleStep = sheet ? 18.f : 22.f;
        for (const std::string& text : fTitleLines)
        {
            // This shaping serves only to learn the ascender: y is the top of the line, while
            // DrawCentred wants its baseline.
            line.Shape(titleFont, text.data(), text.size());
            DrawCentred(image, titleFont, text, fTextBox.x, fTextBox.w, y + float(line.Ascender()),
                        sheet ? kQuietText : kText);
            y += titleStep;
        }
        if (!sheet && !fTitleLines.empty() && !fMessageLines.empty())
        {
            y += 4.f;
        }
        for (const std::string& text : fMessageLines)
        {
            line.Shape(messageFont, text.data(), text.size());
            DrawCentred(image, messageFont, text, fTextBox.x, fTextBox.w,
                        y + float(line.Ascender()), sheet ? kQuietText : kText);
            y += 17.f;
        }
        for (std::size_t i = 0; i < fButtons.size(); ++i)
        {
            const Button& b = fButtons[i];
            const LinuxFont& font =
                OverlayLayer::SystemFont(sheet && !fHasAnchor ? 20.f : 17.f, b.cancel);
            // The highlight goes down before the rule and the label, which would otherwise be
            // painted over.
            if (int(i) == fPressedButton)
            {
                image.FillRect(b.x, b.y, b.w, b.h, kPressed);
            }
            // A rule above every button but the first of a box.
            const bool firstOfBox =
                std::any_of(fBoxes.begin(), fBoxes.end(),
                            [&](const Box& box) { return std::fabs(box.y - b.y) < 0.5f; });
            // A button counts as first when its top lies within half a pixel of a box's top. A
            // first button under some text lies lower, so it does get a rule, parting it from the
            // text.
            if (!firstOfBox)
            {
                image.FillRect(b.x, b.y, b.w, 1, kRule);
            }
            DrawCentred(image, font, b.label, b.x, b.w, CentredBaseline(font, b.y, b.h),
                        kButtonText);
        }
        break;
    }
    case kCard:
    {
        image.Clear(kCardBackground);
        const LinuxFont& titleFont = OverlayLayer::SystemFont(28.f, true);
        const LinuxFont& messageFont = OverlayLayer::SystemFont(15.f, false);
        float y = fTextTop;
        for (const std::string& text : fTitleLines)
        {
            line.Shape(titleFont, text.data(), text.size());
            DrawCentred(image, titleFont, text, 0, W, y + float(line.Ascender()), kCardText);
            y += 36.f;
        }
        // The card's text flows down from fTextTop with steps used only here: LayOut sets the
        // start and wraps the lines but measures no height for them.
        y += 8.f;
        for (const std::string& text : fMessageLines)
        {
            line.Shape(messageFont, text.data(), text.size());
            DrawCentred(image, messageFont, text, 0, W, y + float(line.Ascender()), kCardQuietText);
            y += 20.f;
        }
        for (std::size_t i = 0; i < fButtons.size(); ++i)
        {
            const Button& b = fButtons[i];
            const bool pressed = int(i) == fPressedButton;
            const LinuxFont& font = OverlayLayer::SystemFont(i == 1 ? 20.f : 17.f, true);
            if (i == 1)
            {
                // A radius of half the width turns the 32 px square into a circle.
                image.FillRoundRect(b.x, b.y, b.w, b.h, b.w / 2,
                                    pressed ? kCardButton : kCardClose);
            }
            else
            {
                image.FillRoundRect(b.x, b.y, b.w, b.h, 10,
                                    pressed ? kCardButtonPressed : kCardButton);
            }
            DrawCentred(image, font, b.label, b.x, b.w, CentredBaseline(font, b.y, b.h), kCardText);
        }
        break;
    }
    case kStrip:
    {
        const float H = float(image.Height());
        // The strip is one button, so a press recolours all of it.
        image.Clear(fPressedButton >= 0 ? kPressed : kStripBackground);
        image.StrokeRect(0, 0, W, H, 1, kRule);
        // One threshold on the height switches every size below together. A 50 px strip has its
        // badge at (8, 17) and its text from 8 + 26 + 8 = 42; a 90 px one starts its text at 72.
        const bool large = H >= 80.f;
        const LinuxFont& badgeFont = OverlayLayer::SystemFont(large ? 15.f : 11.f, true);
        const float badgeW = large ? 40.f : 26.f;
        const float badgeH = large ? 24.f : 16.f;
        const float badgeX = large ? 16.f : 8.f;
        const float badgeY = std::floor((H - badgeH) / 2.f);
        image.FillRoundRect(badgeX, badgeY, badgeW, badgeH, 4, kBadge);
        DrawCentred(image, badgeFont, "Ad", badgeX, badgeW,
                    CentredBaseline(badgeFont, badgeY, badgeH), kText);
        const LinuxFont& titleFont = OverlayLayer::SystemFont(large ? 22.f : 14.f, true);
        const LinuxFont& messageFont = OverlayLayer::SystemFont(large ? 15.f : 11.f, false);
        const float left = badgeX + badgeW + (large ? 16.f : 8.f);
        const float right = W - 8.f;
        OverlayTextLine title;
        // The strip uses the raw title and message, one line each; LayOut wraps nothing for this
        // style.
        title.Shape(titleFont, fTitle.data(), fTitle.size());
        OverlayTextLine message;
        message.Shape(messageFont, fMessage.data(), fMessage.size());
        const float titleH = float(title.Ascender() - title.Descender());
        const float messageH =
            fMessage.empty() ? 0.f : float(message.Ascender() - message.Descender());
        // Title and message are centred as one block: heights of 26 and 18 in a 90 px strip put
        // the top at 23. An empty message counts as zero height, which centres the title alone.
        const float top = std::floor((H - titleH - messageH) / 2.f);
        image.DrawText(title, left, std::round(top + title.Ascender()), kText, left, right);
        if (!fMessage.empty())
        {
            image.DrawText(message, left, std::round(top + titleH + message.Ascender()), kQuietText,
                           left, right);
        }
        break;
    }
    }
}

void OverlaySheet::DrawOver(OverlayCanvas& canvas, const Placement& placement)
{
    if (fStyle != kCard || !fProgress)
    {
        return;
    }
    // Clamping keeps the bar within its track, and a NaN from the callback becomes 0, because
    // std::max returns its first argument when the comparison fails. At 0.25 on a 320 px wide card
    // the fill is 80 px.
    const double p = std::min(1.0, std::max(0.0, fProgress()));
    const float height = 6.f;
    canvas.FillRect(0, placement.height - height, placement.width, height, 1.f, 1.f, 1.f, 0.15f);
    canvas.FillRect(0, placement.height - height, float(placement.width * p), height, 1.f, 0.77f,
                    0.f, 1.f);
}

void OverlaySheet::Advance()
{
    // The card's bar moves with the clock, not with a change the layer hears
    // of: a frame in which it moved is drawn.
    if (fShown && fStyle == kCard && fProgress)
    {
        const double p = std::min(1.0, std::max(0.0, fProgress()));
        // The start value of -1 lies outside the clamped range, so the first call asks for a frame
        // even at progress 0. The clamp matters here too: a NaN would differ from itself and ask
        // for a frame every time.
        if (p != fShownProgress)
        {
            fShownProgress = p;
            fLayer.Invalidate();
        }
    }
}

bool OverlaySheet::ButtonFrame(int index, float& x, float& y, float& width, float& height) const
{
    if (index < 0 || index >= int(fButtons.size()) || fLaidOutWidth < 0)
    {
        return false;
    }
    const Button& b = fButtons[std::size_t(index)];
    // Button rectangles are relative to the item. Only the strip has an origin away from the
    // surface's corner, so only there must the frame's position be added.
    const float left = fStyle == kStrip ? fFrame.x : 0.f;
    const float top = fStyle == kStrip ? fFrame.y : 0.f;
    x = left + b.x;
    y = top + b.y;
    width = b.w;
    height = b.h;
    return true;
}

int OverlaySheet::ButtonAt(float x, float y) const
{
    for (std::size_t i = 0; i < fButtons.size(); ++i)
    {
        const Button& b = fButtons[i];
        // The left and top edges belong to the button, the right and bottom ones do not. Of two
        // stacked buttons at 242 and 286, each 44 high, a touch at y 286 hits only the second.
        if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h)
        {
            return int(i);
        }
    }
    return -1;
}

void OverlaySheet::Touch(int phase, float x, float y)
{
    Placement placement;
    if (!GetPlacement(placement))
    {
        return;
    }
    const int width = int(std::ceil(placement.width));
    const int height = int(std::ceil(placement.height));
    // A setter may have dropped the layout, or the size may have changed, since the last Paint.
    // Laying out here makes the hit test work without waiting for a frame.
    if (fLaidOutWidth != width || fLaidOutHeight != height)
    {
        LayOut(width, height);
    }
    const int over = ButtonAt(x, y);
    if (phase == TouchEvent::kBegan)
    {
        // A touch that begins beside the buttons stores -1, so sliding onto one and letting go
        // there presses nothing.
        fPressedButton = over;
        if (over >= 0)
        {
            fLayer.Invalidate(this);
        }
        return;
    }
    // Moves change nothing: the highlight stays while the finger slides off, and coming back
    // before lifting still counts as a press.
    if (phase != TouchEvent::kEnded && phase != TouchEvent::kCancelled)
    {
        return;
    }
    // The pressed state is taken out and cleared for a cancelled touch too, and before the handler
    // runs, so the sheet is in order whatever the handler does.
    const int pressed = fPressedButton;
    fPressedButton = -1;
    if (pressed >= 0)
    {
        fLayer.Invalidate(this);
    }
    if (phase == TouchEvent::kEnded && pressed >= 0 && over == pressed && fPressed)
    {
        // The answer may hide or destroy this sheet: nothing of it is used
        // after the call.
        Pressed answer = fPressed;
        // The call goes through the local copy because destroying the sheet would also destroy
        // fPressed in the middle of its own call.
        answer(pressed);
    }
}

} // namespace Qel
