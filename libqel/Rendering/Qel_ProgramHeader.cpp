/*
 * Turns a table of six precisions into the #define lines that give shader sources their P_ names.
 * Names are looked up to indexes, the setters store them, and CopyHeaderSource writes the text;
 * the setters ignore the -1 of a failed lookup. For the two desktop GLSL languages a fixed text is
 * used and the table plays no part.
 */
#include "Qel_ProgramHeader.hpp"

#include "Qel_Program.hpp"

#include <cstdio>
#include <cstring>

namespace Qel
{

namespace
{
// The order must follow ProgramHeader::Type, since the index found here is used as the type.
const char* const kShaderTypeNames[ProgramHeader::kNumTypes] = {
    "P_DEFAULT", "P_RANDOM", "P_POSITION", "P_NORMAL", "P_UV", "P_COLOR"};
const char* const kPrecisionNames[] = {"lowp", "mediump", "highp"};

// Defining the qualifiers and P_ macros as nothing makes them vanish from the shader, so sources
// that use them still compile in these languages.
const char kGLSL110Header[] = "#version 110\n\n#define lowp\n#define mediump\n#define highp\n\n"
                              "#define P_DEFAULT\n#define P_RANDOM\n#define P_POSITION\n"
                              "#define P_NORMAL\n#define P_UV\n#define P_COLOR\n\n";
const char kGLSL450Header[] = "#version 450\n\n#define lowp\n#define mediump\n#define highp\n\n"
                              "#define P_DEFAULT\n#define P_RANDOM\n#define P_POSITION\n"
                              "#define P_NORMAL\n#define P_UV\n#define P_COLOR\n\n";
} // namespace

int ProgramHeader::TypeForString(const char* name)
{
    for (int i = 0; name && i < kNumTypes; ++i)
    {
        if (std::strcmp(name, kShaderTypeNames[i]) == 0)
        {
            return i;
        }
    }
    return -1;
}

int ProgramHeader::PrecisionForString(const char* name)
{
    for (int i = 0; name && i < 3; ++i)
    {
        if (std::strcmp(name, kPrecisionNames[i]) == 0)
        {
            return i;
        }
    }
    return -1;
}

const char* ProgramHeader::StringForPrecision(int precision)
{
    return (precision >= 0 && precision <= 2) ? kPrecisionNames[precision] : nullptr;
}

// Listed in Type order, so colour, the last, starts low.
ProgramHeader::ProgramHeader() : fPrecisions{kHigh, kHigh, kMedium, kMedium, kMedium, kLow} {}

void ProgramHeader::SetPrecision(int type, int precision)
{
    if (type < 0 || type >= kNumTypes || precision < 0 || precision > 2)
    {
        return;
    }
    fPrecisions[type] = static_cast<signed char>(precision);
}

void ProgramHeader::SetPrecision(int precision)
{
    for (int i = 0; i < kNumTypes; ++i)
    {
        SetPrecision(i, precision);
    }
}

void ProgramHeader::CopyHeaderSource(int language, char* buffer, int size) const
{
    if (!buffer || size <= 0)
    {
        return;
    }
    if (language == Program::kGLSL110 || language == Program::kGLSL450)
    {
        const char* text = language == Program::kGLSL110 ? kGLSL110Header : kGLSL450Header;
        std::strncpy(buffer, text, static_cast<std::size_t>(size));
        // strncpy writes no terminator when the text fills the buffer, so this leaves a small
        // buffer with a cut but terminated text.
        buffer[size - 1] = '\0';
        return;
    }
    const char* names[kNumTypes];
    for (int i = 0; i < kNumTypes; ++i)
    {
        const char* name = StringForPrecision(fPrecisions[i]);
        names[i] = name ? name : "";
    }
    std::snprintf(buffer, static_cast<std::size_t>(size),
                  "\n#define P_DEFAULT\t%s\n#define P_RANDOM\t%s\n#define P_POSITION\t%s\n"
                  "#define P_NORMAL\t%s\n#define P_UV\t\t%s\n#define P_COLOR\t%s\n\n",
                  names[0], names[1], names[2], names[3], names[4], names[5]);
}

const char* ProgramHeader::HeaderForLanguage(int language) const
{
    static char sBuffer[256];
    // 256 bytes hold every header: the fixed ones are 159 characters long, and the built one is at
    // most 151, with mediump six times.
    CopyHeaderSource(language, sBuffer, sizeof(sBuffer));
    return sBuffer;
}

} // namespace Qel
