#pragma once

namespace Qel
{

// The names "key" events carry for keyboard keys, by USB HID keyboard usage
// code (which SDL's scancodes follow): "a".."z", "0".."9", "enter",
// "leftShift", "numPad1", "f12", ... Codes outside the table have the empty
// name.
class KeyNames
{
public:
    // Never null: "" for a code without a name.
    static const char* NameForCode(int code);
    // The code of a name in the table, or -1.
    static int CodeForName(const char* name);
    // The number of named codes.
    static int Count();
    // What a US keyboard types for the key (empty when it types nothing
    // printable); letters are upper case with shift or caps lock.
    static const char* CharacterForCode(int code, bool shift, bool capsLock);
};

} // namespace Qel
