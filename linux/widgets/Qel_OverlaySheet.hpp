#pragma once

#include "widgets/Qel_OverlayLayer.hpp"

#include <functional>
#include <string>
#include <vector>

namespace Qel
{

// The sheets, prompts and cards the local services put on screen, drawn by
// the overlay layer:
// - kAlert: a box in the middle over the dimmed scene (a permission prompt);
// - kActionSheet: a box of actions at the bottom and a Cancel button apart
//   (share and payment sheets); with an anchor it stands below (or above)
//   that rectangle instead, as a popover;
// - kCard: an opaque card over the whole surface (a test ad) with a
//   button in the middle and a close button in the top-right corner;
// - kStrip: a strip at a rectangle of the screen (a banner); a touch on it
//   presses button 0.
// All but the strip cover the whole surface, so they take every touch
// while shown. A touch that begins and ends on one button presses it.
class OverlaySheet final : public MOverlayItem
{
public:
    enum Style
    {
        kAlert,
        kActionSheet,
        kCard,
        kStrip
    };
    // The button pressed, by its index in the order added.
    using Pressed = std::function<void(int index)>;

    OverlaySheet(OverlayLayer& layer, Style style);
    ~OverlaySheet() override;
    OverlaySheet(const OverlaySheet&) = delete;
    OverlaySheet& operator=(const OverlaySheet&) = delete;

    void SetTitle(const std::string& title);
    void SetMessage(const std::string& message);
    // A cancel button is bold (in an alert that is all it changes); in an
    // action sheet it stands apart, below the others.
    // On a card the second button is the close button.
    void AddButton(const std::string& label, bool cancel = false);
    // Strip: where it stands, in screen pixels.
    void SetFrame(float x, float y, float width, float height);
    // Action sheet: the rectangle (screen pixels) a popover points at.
    void SetAnchor(float x, float y, float width, float height);
    // Card: a bar along the bottom filled to progress() (0..1), drawn every
    // frame.
    void SetProgress(std::function<double()> progress);
    void SetOnPress(Pressed pressed) { fPressed = std::move(pressed); }

    void Show();
    void Hide();
    bool IsShown() const { return fShown; }

    // Where button i stands on the screen after the last layout (pixels);
    // false when there is no such button or nothing was laid out yet.
    bool ButtonFrame(int index, float& x, float& y, float& width, float& height) const;

    bool GetPlacement(Placement& out) const override;
    void Paint(OverlayImage& image) override;
    void DrawOver(OverlayCanvas& canvas, const Placement& placement) override;
    void Touch(int phase, float x, float y) override;
    void Advance() override;

private:
    struct Button
    {
        std::string label;
        bool cancel;
        // Laid out, in item pixels.
        float x = 0, y = 0, w = 0, h = 0;
    };
    struct Box
    {
        float x, y, w, h;
    };

    bool SurfaceSize(int& width, int& height) const;
    void LayOut(int width, int height);
    int ButtonAt(float x, float y) const;
    void Changed();

    OverlayLayer& fLayer;
    Style fStyle;
    std::string fTitle;
    std::string fMessage;
    std::vector<Button> fButtons;
    Pressed fPressed;
    std::function<double()> fProgress;
    double fShownProgress = -1.0; // the bar as last asked to be drawn
    bool fShown = false;
    bool fHasAnchor = false;
    Box fFrame = {0, 0, 0, 0};
    Box fAnchor = {0, 0, 0, 0};
    // Layout for a surface size; the boxes the picture is made of.
    int fLaidOutWidth = -1;
    int fLaidOutHeight = -1;
    std::vector<Box> fBoxes;
    std::vector<std::string> fTitleLines;
    std::vector<std::string> fMessageLines;
    float fTextTop = 0;
    Box fTextBox = {0, 0, 0, 0};
    int fPressedButton = -1;
};

} // namespace Qel
