#include "Qel_Log.hpp"

#include "Qel_LogSwitch.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/time.h>
#include <syslog.h>
#include <unistd.h>

namespace
{

int sOutputMode = -1;
std::string sProcessName;

const char* ProcessName()
{
    if (sProcessName.empty())
    {
        sProcessName = program_invocation_short_name ? program_invocation_short_name : "korvel";
    }
    return sProcessName.c_str();
}

bool Truthy(const char* value)
{
    return value &&
           (!std::strcmp(value, "1") || !strcasecmp(value, "true") || !strcasecmp(value, "yes"));
}

int ChooseMode()
{
    // A process started from a shell logs to standard output; the user's
    // "useSystemLog" default sends everything to the system log instead.
    return Truthy(std::getenv("KORVEL_USE_SYSTEM_LOG")) ? 0 : 1;
}

void WriteTimestamp(FILE* out)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm local;
    localtime_r(&tv.tv_sec, &local);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%b %d %H:%M:%S", &local);
    std::fprintf(out, "%s.%03d: ", stamp, static_cast<int>(tv.tv_usec / 1000));
}

} // namespace

namespace Qel
{
namespace Log
{

int OutputMode()
{
    if (sOutputMode < 0)
    {
        sOutputMode = ChooseMode();
    }
    return sOutputMode;
}

void SetOutputMode(int mode)
{
    sOutputMode = mode;
}

void SetProcessName(const char* name)
{
    sProcessName = name ? name : "";
}

} // namespace Log
} // namespace Qel

extern "C" int Qel_VASPrintf(char** out, const char* format, va_list arguments)
{
    // Formatting stays in bytes: mixing wide and byte output on one stream
    // makes glibc drop the wide text, so no wide-character path is used.
    *out = nullptr;
    int length = vasprintf(out, format, arguments);
    if (length < 0)
    {
        *out = nullptr;
        return -1;
    }
    return length;
}

extern "C" int Qel_LogV(const char* format, va_list arguments)
{
    if (!Qel_LogIsEnabled() || !format)
    {
        return 0;
    }

    if (Qel::Log::OutputMode() == 0)
    {
        vsyslog(LOG_NOTICE, format, arguments);
        return 0;
    }

    FILE* out = stdout;
    // Engine threads log too: hold the stream for the whole line, so the
    // name, the text and the newline of one call are never split by another.
    flockfile(out);
    const bool terminal = isatty(fileno(out));
    if (terminal)
    {
        WriteTimestamp(out);
    }
    std::fputs(ProcessName(), out);
    std::fputs(": ", out);

    int written = 0;
    if (terminal)
    {
        va_list copy;
        va_copy(copy, arguments);
        written = std::vfprintf(out, format, copy);
        va_end(copy);
        size_t n = std::strlen(format);
        if (written <= 0 || n == 0 || format[n - 1] != '\n')
        {
            std::fputc('\n', out);
        }
    }
    else
    {
        // One log call is one line on a pipe or file: inner line breaks
        // become carriage returns and the line always ends with a newline.
        char* text = nullptr;
        int length;
        if (!std::strcmp(format, "%s"))
        {
            va_list copy;
            va_copy(copy, arguments);
            const char* s = va_arg(copy, const char*);
            va_end(copy);
            text = strdup(s ? s : "(null)");
            length = text ? static_cast<int>(std::strlen(text)) : -1;
        }
        else
        {
            va_list copy;
            va_copy(copy, arguments);
            length = Qel_VASPrintf(&text, format, copy);
            va_end(copy);
        }
        if (length >= 0 && text)
        {
            for (int i = 0; i < length; ++i)
            {
                if (text[i] == '\n')
                {
                    text[i] = '\r';
                }
            }
            if (length > 0 && text[length - 1] == '\r')
            {
                text[length - 1] = '\n';
            }
            std::fwrite(text, 1, static_cast<size_t>(length), out);
            if (length == 0 || text[length - 1] != '\n')
            {
                std::fputc('\n', out);
            }
        }
        else
        {
            va_list copy;
            va_copy(copy, arguments);
            std::vfprintf(out, format, copy);
            va_end(copy);
            std::fputc('\n', out);
        }
        std::free(text);
    }
    std::fflush(out);
    funlockfile(out);
    return terminal ? written : 0;
}

extern "C" void Qel_LogPrintf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    Qel_LogV(format, arguments);
    va_end(arguments);
}
