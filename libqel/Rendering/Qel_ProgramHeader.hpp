#pragma once

namespace Qel
{

// Floating-point precision of six classes of shader values, and the header
// text that declares them.
class ProgramHeader
{
public:
    enum Type
    {
        kDefault = 0,
        kRandom,
        kPosition,
        kNormal,
        kUV,
        kColor,
        kNumTypes
    };

    enum Precision
    {
        kUnknownPrecision = -1,
        kLow = 0,
        kMedium,
        kHigh,
    };

    static int TypeForString(const char* name);
    static int PrecisionForString(const char* name);
    static const char* StringForPrecision(int precision);

    ProgramHeader();

    void SetPrecision(int type, int precision);
    void SetPrecision(int precision);
    int GetPrecision(int type) const { return fPrecisions[type]; }

    // language: Program::Language.
    void CopyHeaderSource(int language, char* buffer, int size) const;
    // Into one process-wide 256-byte buffer, valid until the next call.
    const char* HeaderForLanguage(int language) const;

private:
    signed char fPrecisions[kNumTypes];
};

} // namespace Qel
