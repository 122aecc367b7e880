#include "Qel_RenderLog.hpp"

#include <cstdarg>
#include <cstdio>

namespace Qel
{
namespace RenderLog
{
namespace
{
Sink sSink = nullptr;
}

void Printf(const char* format, ...)
{
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    if (sSink)
    {
        sSink(line);
        return;
    }
    std::fputs(line, stdout);
    std::fflush(stdout);
}

void SetSink(Sink sink)
{
    sSink = sink;
}

} // namespace RenderLog
} // namespace Qel
