/*
 * Checks the key tables in both directions, from code to name and back, and the character a key
 * types with shift and caps lock. Unknown codes give an empty string, while unknown names give -1,
 * so neither lookup needs a null check.
 */
#include "input/Qel_KeyNames.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(KeyNames, CodesAndNames)
{
    const struct
    {
        int code;
        const char* name;
    } kCases[] = {
        {4, "a"},
        {29, "z"},
        {30, "1"},
        {39, "0"},
        {40, "enter"},
        {42, "deleteBack"},
        {49, "\\"},
        {53, "`"},
        {57, "capsLock"},
        {69, "f12"},
        {75, "pageUp"},
        {79, "right"},
        {82, "up"},
        {84, "numPad/"},
        {88, "numPadEnter"},
        {98, "numPad0"},
        {103, "numPad="},
        {111, "f20"},
        {118, "menu"},
        {133, "numPad,"},
        {158, "back"},
        {224, "leftControl"},
        {226, "leftAlt"},
        {227, "leftCommand"},
        {231, "rightCommand"},
        {669, "function"},
        {50, ""},
        {70, ""},
        {100, ""},
        {0, ""},
        {-1, ""},
    };
    for (const auto& c : kCases)
    {
        EXPECT_STREQ(Qel::KeyNames::NameForCode(c.code), c.name) << c.code;
        // Many codes share the empty name, so it cannot lead back to one of them and the reverse
        // lookup is skipped.
        if (*c.name)
        {
            EXPECT_EQ(Qel::KeyNames::CodeForName(c.name), c.code) << c.name;
        }
    }
    EXPECT_EQ(Qel::KeyNames::Count(), 116);
    EXPECT_EQ(Qel::KeyNames::CodeForName("leftCtrl"), -1);
    EXPECT_EQ(Qel::KeyNames::CodeForName(""), -1);
}

TEST(KeyNames, TypedCharacters)
{
    EXPECT_STREQ(Qel::KeyNames::CharacterForCode(4, false, false), "a");
    EXPECT_STREQ(Qel::KeyNames::CharacterForCode(4, true, false), "A");
    EXPECT_STREQ(Qel::KeyNames::CharacterForCode(4, false, true), "A");
    // For letters shift and caps lock cancel each other out.
    EXPECT_STREQ(Qel::KeyNames::CharacterForCode(4, true, true), "a");
    // Caps lock shifts letters only.
    EXPECT_STREQ(Qel::KeyNames::CharacterForCode(30, false, true), "1");
    EXPECT_STREQ(Qel::KeyNames::CharacterForCode(30, true, false), "!");
    EXPECT_STREQ(Qel::KeyNames::CharacterForCode(44, false, false), " ");
    // Enter has a name but types no character, so a name does not imply text.
    EXPECT_STREQ(Qel::KeyNames::CharacterForCode(40, false, false), "");
    EXPECT_STREQ(Qel::KeyNames::CharacterForCode(58, true, false), "");
    EXPECT_STREQ(Qel::KeyNames::CharacterForCode(50, false, false), "");
}
