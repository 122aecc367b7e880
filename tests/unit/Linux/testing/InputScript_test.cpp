#include "testing/Qel_InputScript.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

// Loads a script of the given lines; returns the error ("" on success).
std::string LoadError(const std::string& text)
{
    char path[] = "/tmp/korvel-input-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
    {
        return "mkstemp failed";
    }
    close(fd);
    {
        std::ofstream out(path);
        out << text;
    }
    Qel::InputScript script;
    std::string error;
    const bool ok = script.Load(path, error);
    std::remove(path);
    return ok ? std::string() : error;
}

} // namespace

TEST(InputScript, GoodLinesLoad)
{
    EXPECT_EQ(LoadError("# comment\n\n"
                        "2 touch began 1 2 id=3 pressure=0.5\n"
                        "2 touch ended 1 2\n"
                        "3 key down a shift capsLock\n"
                        "3 key up code=50\n"
                        "4 mouse scroll 1 2 alt command scrollX=3 scrollY=-1\n"
                        "5 tap 1 2 2\n"
                        "6 accelerometer 0 0 -1\n"),
              "");
}

// Each bad line stops the script; the message names its line (line 2: the
// first line is a good one).
TEST(InputScript, BadLinesNameTheirLine)
{
    const char* kBad[] = {
        "2 wiggle 1 2",                  // unknown kind
        "x touch began 1 2",             // no frame
        "0 touch began 1 2",             // frame before the first
        "2 touch began 1",               // missing number
        "2 touch sliding 1 2",           // unknown phase
        "2 touch began 1 2 finger=3",    // unknown option
        "2 touch began 1 2 pressure=hi", // not a number
        "2 key down leftCtrl",           // not a key name
        "2 key sideways a",              // neither down nor up
        "2 key down a hyper",            // unknown modifier
        "2 key down code=x",             // not a code
        "2 mouse down 1 2 fourth",       // unknown button
        "2 accelerometer 0 0 1 shake",   // the removed shake word
        "2 accelerometer 0 zero 1",      // not a number
        "2 gyroscope 0 0",               // missing number
    };
    for (const char* line : kBad)
    {
        const std::string error = LoadError(std::string("1 resize\n") + line + "\n");
        EXPECT_NE(error.find(":2: "), std::string::npos) << line << " -> " << error;
    }
}
