#include "system/Qel_LinuxURLOpener.hpp"

#include "Qel_MPlatform.hpp"
#include "Qel_Text.hpp"
#include "system/Qel_SchemeHandlers.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace Qel
{

namespace
{

// A URL as RFC 3986 begins one: a scheme of a letter followed by letters,
// digits, '+', '-' or '.', then ':'; no white space or control characters
// anywhere. The scheme's first letter keeps the text from reading as an
// option of the opener.
bool IsOpenableURL(const char* url)
{
    if (!url || !std::isalpha(static_cast<unsigned char>(url[0])))
    {
        return false;
    }
    const char* p = url + 1;
    while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '+' || *p == '-' || *p == '.')
    {
        ++p;
    }
    if (*p != ':' || p[1] == '\0')
    {
        return false;
    }
    for (const char* c = url; *c; ++c)
    {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte <= ' ' || byte == 0x7F)
        {
            return false;
        }
    }
    return true;
}

// A desktop program found on PATH, when there is a desktop session to use
// it in; empty otherwise.
std::string DesktopProgram(const char* name)
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland))
    {
        return std::string();
    }
    const char* path = std::getenv("PATH");
    std::string directories = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::string::size_type start = 0;
    while (start <= directories.size())
    {
        std::string::size_type colon = directories.find(':', start);
        std::string directory = directories.substr(
            start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!directory.empty())
        {
            std::string candidate = directory + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0)
            {
                return candidate;
            }
        }
        if (colon == std::string::npos)
        {
            break;
        }
        start = colon + 1;
    }
    return std::string();
}

// The scheme of a URL that IsOpenableURL accepted, in lower case.
std::string SchemeOf(const char* url)
{
    return Text::Lower(std::string(url, std::strchr(url, ':') - url));
}

} // namespace

// 1 when the desktop can open the URL, 0 when not, -1 for no URL.
int CanOpenURLOnDesktop(const char* url, SchemeHandlers& handlers)
{
    if (!IsOpenableURL(url))
    {
        return MPlatform::kCanOpenURLUndecidable;
    }
    if (DesktopProgram("xdg-open").empty())
    {
        return 0;
    }
    const std::string scheme = SchemeOf(url);
    if (scheme == "http" || scheme == "https" || scheme == "file" || scheme == "mailto")
    {
        return 1;
    }
    return handlers.Has(DesktopProgram("xdg-mime"), scheme) ? 1 : 0;
}

bool OpenURLOnDesktop(const char* url, SchemeHandlers& handlers)
{
    if (CanOpenURLOnDesktop(url, handlers) != 1)
    {
        return false;
    }
    const std::string opener = DesktopProgram("xdg-open");
    // The URL is one argument of the opener, never text for a shell.
    char* const arguments[] = {const_cast<char*>(opener.c_str()), const_cast<char*>(url), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, opener.c_str(), nullptr, nullptr, arguments, environ) != 0)
    {
        return false;
    }
    std::thread(
        [child]()
        {
            int status = 0;
            waitpid(child, &status, 0);
        })
        .detach();
    return true;
}

} // namespace Qel
