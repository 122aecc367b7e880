#pragma once

class KorvelView;

namespace Qel
{

// Turns the SDL window's pending events into engine events: keys and typed
// characters, the left mouse button and fingers as touches (with drags and
// taps), focus changes as suspend/resume, and the close button.
// Returns false once the window was asked to close.
bool PumpWindowEvents(KorvelView& view);

} // namespace Qel
