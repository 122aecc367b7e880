#pragma once

class KorvelView;

namespace Qel
{

class GameControllerListener;

// Turns the SDL window's pending events into engine events: keys and typed
// characters, the left mouse button and fingers as touches (through the
// view's touch path), minimising and hiding as suspend/resume, focus loss as
// cancelled touches, and the close button.
// Returns false once the window was asked to close.
// Controller events go to `controllers` when given.
bool PumpWindowEvents(KorvelView& view, GameControllerListener* controllers = nullptr);

// Sets SDL up for PumpWindowEvents; once, after the window is made.
void PrepareWindowInput();

} // namespace Qel
