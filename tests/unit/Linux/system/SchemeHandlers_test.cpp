// Asking the desktop which program opens a URL scheme: once per scheme, and
// never longer than the wait limit, whatever the desktop's tool does.
#include "GameFolder.hpp"
#include "system/Qel_SchemeHandlers.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

// A stand-in for xdg-mime running `body` as a shell script.
std::string Tool(const GameFolder& folder, const char* name, const std::string& body)
{
    const std::string path = folder.Path() + "/" + name;
    folder.Write(name, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
}

std::string Read(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(SchemeHandlers, EachSchemeIsAskedOnce)
{
    const GameFolder folder("schemes");
    ASSERT_TRUE(folder.Made());
    const std::string asked = folder.Path() + "/asked";
    const std::string tool =
        Tool(folder, "xdg-mime",
             "echo \"$3\" >> '" + asked +
                 "'\n[ \"$1 $2 $3\" = 'query default x-scheme-handler/orchard' ] && "
                 "echo orchard.desktop\nexit 0\n");
    Qel::SchemeHandlers handlers;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(handlers.Has(tool, "orchard"));
        EXPECT_FALSE(handlers.Has(tool, "meadow"));
    }
    EXPECT_EQ(Read(asked), "x-scheme-handler/orchard\nx-scheme-handler/meadow\n");
    EXPECT_FALSE(handlers.Has("", "orchard2"));
}

// A tool that never ends, or ends without answering in time, is stopped with
// everything it started; the scheme has no handler.
TEST(SchemeHandlers, ASilentDesktopIsStoppedAtTheLimit)
{
    const GameFolder folder("silent");
    ASSERT_TRUE(folder.Made());
    const std::string pids = folder.Path() + "/pids";
    const struct
    {
        const char* name;
        std::string body;
    } kCases[] = {
        {"never-ends", "echo $$ > '" + pids + "'\nexec sleep 60\n"},
        {"answers-and-stays", "echo $$ > '" + pids + "'\necho handler.desktop\nexec sleep 60\n"},
        {"closes-and-stays", "echo $$ > '" + pids + "'\nexec >&-\nexec sleep 60\n"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const std::string tool = Tool(folder, c.name, c.body);
        EXPECT_FALSE(Qel::SchemeHandlers::Query(tool, "orchard", 200));
        const pid_t pid = static_cast<pid_t>(std::stol("0" + Read(pids)));
        ASSERT_GT(pid, 0);
        // Killed and reaped: no such process is left.
        EXPECT_EQ(kill(pid, 0), -1);
        EXPECT_EQ(errno, ESRCH);
    }
}
