#pragma once

#include <cstdint>
#include <string>

struct Qel_Allocator;
struct KorvelVertexExtension;

namespace Qel
{

class CommandBuffer;

// Extra vertex attributes of an effect or a geometry, grouped by the rate at
// which they advance (per vertex, or once per n instances).
class FormatExtensionList
{
public:
    struct Attribute
    {
        std::uint32_t fNameHash;
        std::uint16_t fType; // 0 unsigned byte, otherwise float
        // bits 0-12 byte offset in the group's element, 13-14 components - 1,
        // 15 normalized
        std::uint16_t fPacked;

        std::uint32_t GetOffset() const { return fPacked & 0x1FFFu; }
        std::uint32_t GetComponents() const { return ((fPacked >> 13) & 0x3u) + 1; }
        bool IsNormalized() const { return (fPacked & 0x8000u) != 0; }
        std::uint32_t GetSize() const { return GetComponents() * (fType == 0 ? 1u : 4u); }
        bool IsFloat() const { return fType != 0 || IsNormalized(); }
    };

    struct Group
    {
        std::uint32_t fDivisor; // 0 per vertex, n once per n instances
        std::uint16_t fCount;   // attributes in the group
        std::uint16_t fSize;    // element size; 0 for a window group

        bool IsWindow() const { return fSize == 0; }
        bool IsInstanceRate() const { return fDivisor != 0; }
        std::uint32_t GetValueCount(std::uint32_t n) const;
        std::uint32_t GetWindowAttributeCount(std::uint32_t n) const { return n + fCount - 1; }
        std::uint32_t GetDataSize(std::uint32_t n, const Attribute& first) const;
        std::uint32_t GetVertexCount(std::uint32_t n, const Attribute& first) const;
    };

    struct Name
    {
        std::string* fName;
        std::uint32_t fIndex;
    };

    FormatExtensionList();
    ~FormatExtensionList();
    FormatExtensionList(const FormatExtensionList&) = delete;
    FormatExtensionList& operator=(const FormatExtensionList&) = delete;

    void Build(Qel_Allocator* allocator, const KorvelVertexExtension& description);
    // A list over borrowed records (rebuilt from a recorded command).
    static FormatExtensionList FromArrays(const Group* groups, std::uint16_t groupCount,
                                          const Attribute* attributes,
                                          std::uint16_t attributeCount);
    FormatExtensionList(FormatExtensionList&& other) noexcept;

    std::uint32_t ExtraVertexCount() const;
    std::uint32_t InstanceGroupCount() const;
    bool HasVertexRateData() const;
    bool HasInstanceRateData() const;
    bool IsInstancedByID() const { return fInstanceByID; }
    static std::uint32_t GetExtraVertexSize(const FormatExtensionList* list);
    static std::uint32_t GetVertexSize(const FormatExtensionList* list);

    int FindHash(std::uint32_t hash) const;
    int FindName(const char* name);
    void SortNames();
    const char* FindNameByAttribute(std::uint32_t index, std::uint32_t* outIndex) const;
    int FindGroup(std::uint32_t attributeIndex) const;
    int FindCorrespondingInstanceGroup(const Group& group, const Attribute& attribute,
                                       std::uint32_t* firstAttribute) const;
    std::uint32_t FirstAttributeOfGroup(std::uint32_t group) const;

    static bool Compatible(const FormatExtensionList* shaderList,
                           const FormatExtensionList* geometryList);
    static bool Match(const FormatExtensionList* a, const FormatExtensionList* b);
    // Records the format a shader built for `shaderList` needs to draw
    // geometry of `geometryList`, starting at `firstVertex`.
    static void ReconcileFormats(Qel_Allocator* allocator, CommandBuffer& buffer,
                                 const FormatExtensionList* shaderList,
                                 const FormatExtensionList* geometryList,
                                 std::uint32_t firstVertex);

    const Attribute* GetAttributes() const { return fAttributes; }
    const Group* GetGroups() const { return fGroups; }
    std::uint16_t GetAttributeCount() const { return fAttributeCount; }
    std::uint16_t GetGroupCount() const { return fGroupCount; }

    // 32-bit FNV-1 of the text, the hash attributes are matched by.
    static std::uint32_t HashName(const char* name);

private:
    void Release();

    Attribute* fAttributes;
    Group* fGroups;
    Name* fNames;
    std::uint16_t fAttributeCount;
    std::uint16_t fGroupCount;
    bool fInstanceByID;
    bool fOwnsData;
    bool fNamesSorted;
};

} // namespace Qel
