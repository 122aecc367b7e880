/*
 * Translates between key codes, the names events carry and the characters keys type, all from one
 * constant table. Lookups by code go through a shared search and then read different columns of
 * the row it finds, while the lookup by name scans the table itself. The table never changes and
 * the returned strings are literals, so callers neither free them nor worry about their lifetime.
 * A miss gives an empty string or -1, not null.
 */
#include "input/Qel_KeyNames.hpp"

#include <cstring>

namespace Qel
{

namespace
{

// One row per key. The two typed columns are set together or null together, because
// CharacterForCode tests only the unshifted one before returning either.
struct KeyName
{
    int code;
    // Must not be null: CodeForName hands it to strcmp unchecked.
    const char* name;
    const char* typed;        // what the key types, or null
    const char* typedShifted; // with shift, or null
};

// Searched from the top, so order is free but a repeated code or name would be hidden by the
// earlier row. Codes may have gaps, such as 50. Keys that type the same character still need
// different names: 30 is "1" and 89 is "numPad1".
const KeyName kKeys[] = {
    {4, "a", "a", "A"},
    {5, "b", "b", "B"},
    {6, "c", "c", "C"},
    {7, "d", "d", "D"},
    {8, "e", "e", "E"},
    {9, "f", "f", "F"},
    {10, "g", "g", "G"},
    {11, "h", "h", "H"},
    {12, "i", "i", "I"},
    {13, "j", "j", "J"},
    {14, "k", "k", "K"},
    {15, "l", "l", "L"},
    {16, "m", "m", "M"},
    {17, "n", "n", "N"},
    {18, "o", "o", "O"},
    {19, "p", "p", "P"},
    {20, "q", "q", "Q"},
    {21, "r", "r", "R"},
    {22, "s", "s", "S"},
    {23, "t", "t", "T"},
    {24, "u", "u", "U"},
    {25, "v", "v", "V"},
    {26, "w", "w", "W"},
    {27, "x", "x", "X"},
    {28, "y", "y", "Y"},
    {29, "z", "z", "Z"},
    {30, "1", "1", "!"},
    {31, "2", "2", "@"},
    {32, "3", "3", "#"},
    {33, "4", "4", "$"},
    {34, "5", "5", "%"},
    {35, "6", "6", "^"},
    {36, "7", "7", "&"},
    {37, "8", "8", "*"},
    {38, "9", "9", "("},
    {39, "0", "0", ")"},
    {40, "enter", nullptr, nullptr},
    {41, "escape", nullptr, nullptr},
    {42, "deleteBack", nullptr, nullptr},
    {43, "tab", nullptr, nullptr},
    {44, "space", " ", " "},
    {45, "-", "-", "_"},
    {46, "=", "=", "+"},
    {47, "[", "[", "{"},
    {48, "]", "]", "}"},
    {49, "\\", "\\", "|"},
    {51, ";", ";", ":"},
    {52, "'", "'", "\""},
    {53, "`", "`", "~"},
    {54, ",", ",", "<"},
    {55, ".", ".", ">"},
    {56, "/", "/", "?"},
    {57, "capsLock", nullptr, nullptr},
    {58, "f1", nullptr, nullptr},
    {59, "f2", nullptr, nullptr},
    {60, "f3", nullptr, nullptr},
    {61, "f4", nullptr, nullptr},
    {62, "f5", nullptr, nullptr},
    {63, "f6", nullptr, nullptr},
    {64, "f7", nullptr, nullptr},
    {65, "f8", nullptr, nullptr},
    {66, "f9", nullptr, nullptr},
    {67, "f10", nullptr, nullptr},
    {68, "f11", nullptr, nullptr},
    {69, "f12", nullptr, nullptr},
    {73, "insert", nullptr, nullptr},
    {74, "home", nullptr, nullptr},
    {75, "pageUp", nullptr, nullptr},
    {76, "deleteForward", nullptr, nullptr},
    {77, "end", nullptr, nullptr},
    {78, "pageDown", nullptr, nullptr},
    {79, "right", nullptr, nullptr},
    {80, "left", nullptr, nullptr},
    {81, "down", nullptr, nullptr},
    {82, "up", nullptr, nullptr},
    {83, "numLock", nullptr, nullptr},
    {84, "numPad/", "/", "/"},
    {85, "numPad*", "*", "*"},
    {86, "numPad-", "-", "-"},
    {87, "numPad+", "+", "+"},
    {88, "numPadEnter", nullptr, nullptr},
    {89, "numPad1", "1", "1"},
    {90, "numPad2", "2", "2"},
    {91, "numPad3", "3", "3"},
    {92, "numPad4", "4", "4"},
    {93, "numPad5", "5", "5"},
    {94, "numPad6", "6", "6"},
    {95, "numPad7", "7", "7"},
    {96, "numPad8", "8", "8"},
    {97, "numPad9", "9", "9"},
    {98, "numPad0", "0", "0"},
    {99, "numPad.", ".", "."},
    {103, "numPad=", "=", "="},
    {104, "f13", nullptr, nullptr},
    {105, "f14", nullptr, nullptr},
    {106, "f15", nullptr, nullptr},
    {107, "f16", nullptr, nullptr},
    {108, "f17", nullptr, nullptr},
    {109, "f18", nullptr, nullptr},
    {110, "f19", nullptr, nullptr},
    {111, "f20", nullptr, nullptr},
    {118, "menu", nullptr, nullptr},
    {127, "volumeMute", nullptr, nullptr},
    {128, "volumeUp", nullptr, nullptr},
    {129, "volumeDown", nullptr, nullptr},
    {133, "numPad,", ",", ","},
    {158, "back", nullptr, nullptr},
    {224, "leftControl", nullptr, nullptr},
    {225, "leftShift", nullptr, nullptr},
    {226, "leftAlt", nullptr, nullptr},
    {227, "leftCommand", nullptr, nullptr},
    {228, "rightControl", nullptr, nullptr},
    {229, "rightShift", nullptr, nullptr},
    {230, "rightAlt", nullptr, nullptr},
    {231, "rightCommand", nullptr, nullptr},
    {669, "function", nullptr, nullptr},
};

// Linear search; the result points into the table, or is null when no row has the code.
const KeyName* Find(int code)
{
    for (const KeyName& k : kKeys)
    {
        if (k.code == code)
        {
            return &k;
        }
    }
    return nullptr;
}

} // namespace

const char* KeyNames::NameForCode(int code)
{
    const KeyName* k = Find(code);
    return k ? k->name : "";
}

int KeyNames::CodeForName(const char* name)
{
    // strcmp may not be given null, and no row has an empty name.
    if (!name || !*name)
    {
        return -1;
    }
    for (const KeyName& k : kKeys)
    {
        // The match is exact, case included: "leftShift" gives 225, "LeftShift" gives -1.
        if (std::strcmp(k.name, name) == 0)
        {
            return k.code;
        }
    }
    return -1;
}

int KeyNames::Count()
{
    // Taken from the array itself, so a new row is counted without further change. This is the
    // number of rows, not the highest code.
    return static_cast<int>(sizeof(kKeys) / sizeof(kKeys[0]));
}

const char* KeyNames::CharacterForCode(int code, bool shift, bool capsLock)
{
    const KeyName* k = Find(code);
    // A key that types nothing, such as 40 "enter", ends here just like an unknown code.
    if (!k || !k->typed)
    {
        return "";
    }
    // These bounds are the rows "a" to "z" and must stay in step with the table.
    const bool letter = code >= 4 && code <= 29;
    // Caps lock reverses shift for letters and is ignored elsewhere: code 4 with both gives "a",
    // with either one "A"; code 30 with caps lock alone gives "1", with shift "!".
    const bool upper = letter ? (shift != capsLock) : shift;
    return upper ? k->typedShifted : k->typed;
}

} // namespace Qel
