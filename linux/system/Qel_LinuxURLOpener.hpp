#pragma once

namespace Qel
{

// 1 when the desktop can open the URL, 0 when not, -1 for no URL.
int CanOpenURLOnDesktop(const char* url);
// Hands the URL to the desktop's opener (no shell); false when it cannot.
bool OpenURLOnDesktop(const char* url);

} // namespace Qel
