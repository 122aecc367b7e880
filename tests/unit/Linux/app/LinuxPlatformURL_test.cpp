/*
 * Checks which URLs the platform says it can open, and what actually reaches the desktop's opener
 * program. Small shell scripts named xdg-open and xdg-mime are put first on PATH and record or
 * answer what they are asked. The environment is changed for the length of one test, before the
 * platform object is created. Opening does not wait for the script, so the tests poll for its
 * record.
 */
#include "app/Qel_LinuxPlatform.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

using Qel::LinuxPlatform;
using Qel::MPlatform;

namespace
{

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv
{
public:
    // A null value unsets the variable. The old text is copied because the pointer from getenv may
    // stop being valid once the environment changes.
    ScopedEnv(const char* name, const char* value) : fName(name)
    {
        const char* old = std::getenv(name);
        fHad = old != nullptr;
        fOld = old ? old : "";
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // fHad keeps a variable that was unset apart from one that was set to an empty string.
    ~ScopedEnv() { fHad ? setenv(fName, fOld.c_str(), 1) : unsetenv(fName); }

private:
    // Only the pointer is kept, so the name must outlive the object, as a literal does.
    const char* fName;
    bool fHad;
    std::string fOld;
};

TEST(LinuxPlatformURL, OnlyWellFormedURLsAreDecidable)
{
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    LinuxPlatform platform;
    // Covers an empty string, no colon, nothing after the colon, embedded blanks, and schemes that
    // start with a digit or a dash. A leading dash could also be read as an option by the opener.
    for (const char* url : {"", "no scheme", "-option:x", "1http://x", "http:", "http://a b",
                            "http://a\tb", "mailto"})
    {
        EXPECT_EQ(MPlatform::kCanOpenURLUndecidable, platform.CanOpenURL(url)) << url;
        EXPECT_FALSE(platform.OpenURL(url)) << url;
    }
    // Without a desktop session nothing can open a URL.
    EXPECT_EQ(0, platform.CanOpenURL("https://example.com/"));
    EXPECT_FALSE(platform.OpenURL("https://example.com/"));
}

TEST(LinuxPlatformURL, TheURLReachesTheOpenerAsOneArgumentWithoutAShell)
{
    char pattern[] = "/tmp/korvel-url-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string root = pattern;
    const std::string record = root + "/args.txt";
    {
        std::ofstream opener(root + "/xdg-open");
        // Writes the argument count and then each argument, each followed by '|', because printf
        // repeats its format. The record gets its final name by a rename, so the polling loop
        // cannot read it half written.
        opener << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << record << ".tmp'\nmv '" << record
               << ".tmp' '" << record << "'\n";
    }
    chmod((root + "/xdg-open").c_str(), 0755);
    ScopedEnv display("DISPLAY", ":99");
    // The script's folder comes first, so it is found before an installed xdg-open; the other
    // folders supply mv.
    ScopedEnv path("PATH", (root + ":/usr/bin:/bin").c_str());
    LinuxPlatform platform;
    // Either substitution would create the file "pwned" if a shell expanded this text. The test
    // expects one unchanged argument and no such file.
    const std::string url =
        "https://example.com/?q=$(id>" + root + "/pwned)&x=`id>" + root + "/pwned`";
    EXPECT_EQ(1, platform.CanOpenURL(url.c_str()));
    ASSERT_TRUE(platform.OpenURL(url.c_str()));
    std::string seen;
    // Waits at most 500 times 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && seen.empty(); ++i)
    {
        std::ifstream in(record);
        seen.assign(std::istreambuf_iterator<char>(in), {});
        if (seen.empty())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_EQ("1|" + url + "|", seen);
    EXPECT_NE(0, access((root + "/pwned").c_str(), F_OK));
    std::system(("rm -rf '" + root + "'").c_str());
}

// Schemes other than http, https, file and mailto open only when the desktop
// names a handler for them.
TEST(LinuxPlatformURL, OtherSchemesNeedAHandlerTheDesktopNames)
{
    char pattern[] = "/tmp/korvel-url-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string root = pattern;
    const std::string record = root + "/args.txt";
    {
        // Names a handler only while the file "handler" exists, and only for
        // the scheme asked about.
        std::ofstream mime(root + "/xdg-mime");
        // Exits with 0 in both cases, so the lack of a handler shows only as empty output.
        mime << "#!/bin/sh\n[ \"$1 $2 $3\" = 'query default x-scheme-handler/orchard' ] && [ -f '"
             << root << "/handler' ] && echo orchard.desktop\nexit 0\n";
        std::ofstream opener(root + "/xdg-open");
        opener << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << record << ".tmp'\nmv '" << record
               << ".tmp' '" << record << "'\n";
    }
    chmod((root + "/xdg-mime").c_str(), 0755);
    chmod((root + "/xdg-open").c_str(), 0755);
    ScopedEnv display("DISPLAY", ":99");
    ScopedEnv path("PATH", (root + ":/usr/bin:/bin").c_str());
    LinuxPlatform platform;
    const char* url = "orchard://level/3";
    EXPECT_EQ(0, platform.CanOpenURL(url));
    EXPECT_FALSE(platform.OpenURL(url));
    // The scheme here is "ORCHARD-other", so a handler for "orchard" would not count for it.
    EXPECT_EQ(0, platform.CanOpenURL("ORCHARD-other://x"));
    EXPECT_EQ(1, platform.CanOpenURL("mailto:someone@example.com"));

    // The answer holds for the run: a handler installed since is seen by
    // the next one.
    std::ofstream(root + "/handler") << "yes";
    EXPECT_EQ(0, platform.CanOpenURL(url));
    // A new platform object has no remembered answer, so it asks again and finds the handler.
    LinuxPlatform next;
    EXPECT_EQ(1, next.CanOpenURL(url));
    ASSERT_TRUE(next.OpenURL(url));
    std::string seen;
    for (int i = 0; i < 500 && seen.empty(); ++i)
    {
        std::ifstream in(record);
        seen.assign(std::istreambuf_iterator<char>(in), {});
        if (seen.empty())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_EQ(std::string("1|") + url + "|", seen);

    // Without xdg-mime nothing names a handler.
    unlink((root + "/xdg-mime").c_str());
    EXPECT_EQ(0, LinuxPlatform().CanOpenURL(url));
    std::system(("rm -rf '" + root + "'").c_str());
}

} // namespace
