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

// A number of a line is finite and fits what it becomes: NaN, an infinity or
// 1e40 is a malformed line naming the word, never a value sent on.
TEST(InputScript, NumbersAreFiniteAndInRange)
{
    const struct
    {
        const char* line;
        const char* word;
    } kBad[] = {
        {"2 controller axis 1 leftX nan", "nan"},
        {"2 controller axis 1 leftX 1e40", "1e40"},
        {"2 controller motion 1 0 -inf 0", "-inf"},
        {"2 touch began 1e40 2", "1e40"},
        {"2 touch began 1 2 pressure=nan", "nan"},
        {"2 mouse scroll 1 2 scrollY=inf", "inf"},
        {"2 tap 1 2 1e10", "1e10"},
        {"2 location 1 2 time=1e999", "1e999"},
        {"2 accelerometer 0 NaN 1", "NaN"},
        {"2 heading infinity 0", "infinity"},
        {"2 alert 99999999999", "99999999999"},
        {"2 controller button 99999999999 buttonA down", "99999999999"},
    };
    for (const auto& c : kBad)
    {
        const std::string error = LoadError(std::string("1 resize\n") + c.line + "\n");
        EXPECT_NE(error.find(":2: "), std::string::npos) << c.line << " -> " << error;
        EXPECT_NE(error.find(std::string(c.word) + " is not a "), std::string::npos)
            << c.line << " -> " << error;
    }
    EXPECT_NE(LoadError("99999999999999999999 resize\n").find(":1: "), std::string::npos);
    EXPECT_EQ(LoadError("2 controller axis 1 leftX -1\n2 touch began 0x10 2.5e2 id=3\n"
                        "2 location -33.9 151.2 time=1.7e9\n"),
              "");
}
