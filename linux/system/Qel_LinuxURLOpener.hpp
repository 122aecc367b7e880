#pragma once

namespace Qel
{

class SchemeHandlers;

// 1 when the desktop can open the URL, 0 when not, -1 for no URL. Schemes
// beyond http, https, file and mailto need a handler `handlers` knows of.
int CanOpenURLOnDesktop(const char* url, SchemeHandlers& handlers);
// Hands the URL to the desktop's opener (no shell); false when it cannot.
bool OpenURLOnDesktop(const char* url, SchemeHandlers& handlers);

} // namespace Qel
