#pragma once

#include <cstdarg>

// The engine's one log sink. Every log line of the engine, of plugins
// (`KorvelLog`) and of scripts (`print`) ends in `Qel_LogV`, which writes it to
// standard output (the default) or to the system log, one line per call.
extern "C"
{
    int Qel_LogV(const char* format, va_list arguments);
    void Qel_LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Formats into a new heap string owned by the caller (free it with free());
    // returns its length, or -1 when formatting failed.
    int Qel_VASPrintf(char** out, const char* format, va_list arguments);
}

namespace Qel
{
namespace Log
{

// Where lines go, decided once per process on the first line: 1 standard
// output, 0 the system log. Exposed so tests and hosts can pin it.
int OutputMode();
void SetOutputMode(int mode);

// Overrides the process name written before each line (default: the
// executable's name).
void SetProcessName(const char* name);

} // namespace Log
} // namespace Qel
