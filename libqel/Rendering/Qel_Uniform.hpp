#pragma once

#include "Qel_CPUResource.hpp"

#include <cstdint>

namespace Qel
{

// A shader uniform value. It never gets a GPU object: its value is copied
// into the command stream when a draw needs it.
class Uniform : public CPUResource
{
public:
    enum DataType
    {
        kScalar = 0,
        kVec2,
        kVec3,
        kVec4,
        kMat3,
        kMat4,
        kNumDataTypes
    };

    static DataType DataTypeForString(const char* name);
    static std::uint32_t SizeInBytes(DataType type);
    static std::uint32_t NumValues(DataType type);

    // Storage zero-filled.
    Uniform(Qel_Allocator* allocator, DataType type);
    // No storage; for callers that supply their own.
    explicit Uniform(DataType type);
    ~Uniform() override;

    ResourceType GetType() const override { return kUniform; }
    void Allocate() override;
    void Deallocate() override;

    std::uint32_t GetSizeInBytes() const { return SizeInBytes(fDataType); }
    std::uint32_t GetNumValues() const { return NumValues(fDataType); }
    DataType GetDataType() const { return fDataType; }
    float* GetData() { return fData; }
    const float* GetData() const { return fData; }

    // Each writes at most the uniform's own number of values, so a vec4
    // setter on a scalar changes only the scalar.
    void SetValue(float a);
    void SetValue(float a, float b);
    void SetValue(float a, float b, float c);
    void SetValue(float a, float b, float c, float d);
    void GetValue(float& a) const;
    void GetValue(float& a, float& b) const;
    void GetValue(float& a, float& b, float& c) const;
    void GetValue(float& a, float& b, float& c, float& d) const;

private:
    void Write(const float* values, std::uint32_t count);
    void Read(float* values, std::uint32_t count) const;

    DataType fDataType;
    float* fData;
};

} // namespace Qel
