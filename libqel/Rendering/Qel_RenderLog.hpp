#pragma once

// The rendering subsystem's log line. Goes to standard output until the
// engine log sink is linked in; tests can redirect it.
namespace Qel
{
namespace RenderLog
{

typedef void (*Sink)(const char* line);

void Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// null restores the default sink.
void SetSink(Sink sink);

} // namespace RenderLog
} // namespace Qel
