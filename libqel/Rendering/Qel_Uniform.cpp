/*
 * Stores a shader value as a plain float array whose length follows from its data type. Setters
 * and getters of one to four floats go through Write and Read, which clamp to that length, so a
 * mismatch between call and type cannot run past the array. Without storage, writes are dropped
 * and reads give zeros.
 */
#include "Qel_Uniform.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Qel
{

namespace
{
// Both tables are indexed by DataType, so their order must match the enum.
const char* const kDataTypeNames[Uniform::kNumDataTypes] = {"scalar", "vec2", "vec3",
                                                            "vec4",   "mat3", "mat4"};
const std::uint32_t kValues[Uniform::kNumDataTypes] = {1, 2, 3, 4, 9, 16};
} // namespace

Uniform::DataType Uniform::DataTypeForString(const char* name)
{
    // A null or unknown name falls through to kScalar.
    for (int i = 0; name && i < kNumDataTypes; ++i)
    {
        if (std::strcmp(name, kDataTypeNames[i]) == 0)
        {
            return static_cast<DataType>(i);
        }
    }
    return kScalar;
}

std::uint32_t Uniform::NumValues(DataType type)
{
    return (type >= 0 && type < kNumDataTypes) ? kValues[type] : 0;
}

std::uint32_t Uniform::SizeInBytes(DataType type)
{
    // Counts tightly packed floats with no row padding: a mat3 is 9 * 4 = 36 bytes.
    return NumValues(type) * sizeof(float);
}

Uniform::Uniform(Qel_Allocator* allocator, DataType type)
    : CPUResource(allocator), fDataType(type), fData(nullptr)
{
    Allocate();
}

Uniform::Uniform(DataType type) : CPUResource(nullptr), fDataType(type), fData(nullptr) {}

Uniform::~Uniform()
{
    Deallocate();
}

void Uniform::Allocate()
{
    // Allocating again discards the earlier values instead of leaking them.
    Deallocate();
    // Zeroed, so a value never set reads as 0 rather than heap garbage.
    fData = static_cast<float*>(std::calloc(GetNumValues(), sizeof(float)));
}

void Uniform::Deallocate()
{
    std::free(fData);
    // Clearing the pointer makes a repeated call harmless, as when the destructor follows an
    // explicit Deallocate.
    fData = nullptr;
}

void Uniform::Write(const float* values, std::uint32_t count)
{
    if (fData)
    {
        // Components beyond count keep their old values: a one-float write to a vec4 changes just
        // the first.
        std::memcpy(fData, values, std::min(count, GetNumValues()) * sizeof(float));
    }
}

void Uniform::Read(float* values, std::uint32_t count) const
{
    std::uint32_t n = fData ? std::min(count, GetNumValues()) : 0;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        // Outputs past the uniform's own length become 0, so a scalar holding 5 read as three
        // floats gives 5, 0, 0.
        values[i] = i < n ? fData[i] : 0.0f;
    }
}

void Uniform::SetValue(float a)
{
    Write(&a, 1);
}

void Uniform::SetValue(float a, float b)
{
    const float v[] = {a, b};
    Write(v, 2);
}

void Uniform::SetValue(float a, float b, float c)
{
    const float v[] = {a, b, c};
    Write(v, 3);
}

void Uniform::SetValue(float a, float b, float c, float d)
{
    const float v[] = {a, b, c, d};
    Write(v, 4);
}

void Uniform::GetValue(float& a) const
{
    Read(&a, 1);
}

void Uniform::GetValue(float& a, float& b) const
{
    // Read needs contiguous memory, which separate references do not promise, hence the local
    // array.
    float v[2];
    Read(v, 2);
    a = v[0], b = v[1];
}

void Uniform::GetValue(float& a, float& b, float& c) const
{
    float v[3];
    Read(v, 3);
    a = v[0], b = v[1], c = v[2];
}

void Uniform::GetValue(float& a, float& b, float& c, float& d) const
{
    float v[4];
    Read(v, 4);
    a = v[0], b = v[1], c = v[2], d = v[3];
}

} // namespace Qel
