/*
 * Describes vertex attributes beyond the base 44-byte vertex, in groups that advance at one rate,
 * and matches what a shader wants with what geometry supplies. Build makes owned arrays from a
 * description, whereas FromArrays borrows them. Build lays attributes out in group order with any
 * vertex-rate group (divisor 0) first, and gives each window, a run of consecutive values of one
 * attribute, its own group; the size and search methods depend on that layout. Compatible checks a
 * shader list against a geometry list, and ReconcileFormats binds the geometry's layout reduced to
 * the shader's attributes.
 */
#include "Qel_FormatExtensionList.hpp"

#include "KorvelRendering.h"
#include "Qel_CommandBuffer.hpp"
#include "Qel_Geometry.hpp"
#include "Qel_RenderLog.hpp"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace Qel
{

// ---------------------------------------------------------------- Group

std::uint32_t FormatExtensionList::Group::GetValueCount(std::uint32_t n) const
{
    // Divisor 0 means one value per vertex. Otherwise the division rounds up: 10 instances at
    // divisor 4 need (10 + 3) / 4 = 3 values.
    return fDivisor ? (n + fDivisor - 1) / fDivisor : n;
}

std::uint32_t FormatExtensionList::Group::GetDataSize(std::uint32_t n, const Attribute& first) const
{
    std::uint32_t values = GetValueCount(n);
    // Neighbouring windows overlap, each starting one value after the last, so only fCount - 1
    // extra values are stored. Ten values in a window of 3 with 16-byte elements take (10 + 2) *
    // 16 = 192 bytes.
    return IsWindow() ? (values + fCount - 1) * first.GetSize() : values * fSize;
}

std::uint32_t FormatExtensionList::Group::GetVertexCount(std::uint32_t n,
                                                         const Attribute& first) const
{
    return Geometry::Vertex::SizeInVertices(GetDataSize(n, first));
}

// ---------------------------------------------------------------- list

std::uint32_t FormatExtensionList::HashName(const char* name)
{
    // This is FNV-1, multiply then xor. Shader and geometry attributes are matched by these
    // hashes, so both sides must use the same function.
    std::uint32_t hash = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); p && *p; ++p)
    {
        hash *= 16777619u;
        hash ^= *p;
    }
    return hash;
}

FormatExtensionList::FormatExtensionList()
    : fAttributes(nullptr), fGroups(nullptr), fNames(nullptr), fAttributeCount(0), fGroupCount(0),
      fInstanceByID(false), fOwnsData(false), fNamesSorted(false)
{
}

FormatExtensionList::FormatExtensionList(FormatExtensionList&& other) noexcept
    : fAttributes(other.fAttributes), fGroups(other.fGroups), fNames(other.fNames),
      fAttributeCount(other.fAttributeCount), fGroupCount(other.fGroupCount),
      fInstanceByID(other.fInstanceByID), fOwnsData(other.fOwnsData),
      fNamesSorted(other.fNamesSorted)
{
    // The source gives up ownership, or both destructors would delete the same arrays.
    other.fOwnsData = false;
    other.fAttributes = nullptr;
    other.fGroups = nullptr;
    other.fNames = nullptr;
}

FormatExtensionList::~FormatExtensionList()
{
    Release();
}

void FormatExtensionList::Release()
{
    // Borrowed arrays are only forgotten. The counts are reset afterwards because the name loop
    // still needs fAttributeCount.
    if (fOwnsData)
    {
        delete[] fAttributes;
        delete[] fGroups;
        for (std::uint32_t i = 0; fNames && i < fAttributeCount; ++i)
        {
            delete fNames[i].fName;
        }
        delete[] fNames;
    }
    fAttributes = nullptr;
    fGroups = nullptr;
    fNames = nullptr;
    fAttributeCount = fGroupCount = 0;
    fOwnsData = false;
}

// Collects attributes per group, then flattens them, so the final order can differ from the
// description: an instance-rate attribute followed by a vertex-rate one ends up as attribute 1.
void FormatExtensionList::Build(Qel_Allocator*, const KorvelVertexExtension& description)
{
    Release();
    struct Pending
    {
        Attribute fAttribute;
        std::string fName;
    };
    std::vector<Group> groups;
    std::vector<std::vector<Pending>> members; // attributes per group

    for (std::uint32_t i = 0; i < description.count; ++i)
    {
        const KorvelVertexExtensionAttribute& d = description.attributes[i];
        const char* name = d.name ? d.name : "";
        std::uint16_t type = d.type == 0 ? 0 : 1;
        // Clamped to 1 to 4 because components - 1 is stored in two bits.
        std::uint32_t components =
            std::min<std::uint32_t>(std::max<std::uint32_t>(d.components, 1), 4);
        auto makeAttribute = [&](const char* attributeName, std::uint32_t offset)
        {
            Attribute a;
            a.fNameHash = HashName(attributeName);
            a.fType = type;
            // Bits 0 to 12 hold the byte offset, 13 and 14 the component count less one, 15 the
            // normalized flag. Offset 16 with 3 normalized components packs to 0x0010 | 0x4000 |
            // 0x8000 = 0xC010.
            a.fPacked = static_cast<std::uint16_t>((offset & 0x1FFFu) | ((components - 1) << 13) |
                                                   (d.normalized ? 0x8000u : 0u));
            return a;
        };

        if (d.windowSize < 2)
        {
            std::size_t target;
            if (d.instanceRate == 0)
            {
                // The vertex-rate group must come first, since HasVertexRateData and
                // ExtraVertexCount look only at group 0. Inserting into both vectors keeps groups
                // and members in step.
                if (groups.empty() || groups[0].fDivisor != 0)
                {
                    groups.insert(groups.begin(), Group{0, 0, 0});
                    members.insert(members.begin(), std::vector<Pending>());
                }
                target = 0;
            }
            else
            {
                target = groups.size();
                for (std::size_t g = 0; g < groups.size(); ++g)
                {
                    // Window groups keep fSize 0, so this test stops an ordinary attribute from
                    // joining a window with the same divisor.
                    if (groups[g].fSize != 0 && groups[g].fDivisor == d.instanceRate)
                    {
                        target = g;
                        break;
                    }
                }
                if (target == groups.size())
                {
                    groups.push_back(Group{d.instanceRate, 0, 0});
                    members.emplace_back();
                }
            }
            Attribute a = makeAttribute(name, groups[target].fSize);
            groups[target].fSize = static_cast<std::uint16_t>(groups[target].fSize + a.GetSize());
            groups[target].fCount++;
            members[target].push_back(Pending{a, name});
        }
        else
        {
            // A rate of 0 is raised to 1, because divisor 0 would mark the group as vertex-rate.
            // fCount holds the window length, and fSize stays 0.
            groups.push_back(Group{std::max<std::uint32_t>(d.instanceRate, 1), d.windowSize, 0});
            members.emplace_back();
            std::uint32_t size = components * (type == 0 ? 1u : 4u);
            for (std::uint32_t k = 1; k <= d.windowSize; ++k)
            {
                // Each window element becomes an attribute with a 1-based suffix. A four-component
                // attribute w of nonzero type with window 3 gives w1, w2 and w3 at offsets 0, 16
                // and 32.
                std::string windowName = std::string(name) + std::to_string(k);
                members.back().push_back(
                    Pending{makeAttribute(windowName.c_str(), (k - 1) * size), windowName});
            }
        }
    }

    std::size_t count = 0;
    for (const auto& m : members)
    {
        count += m.size();
    }
    fAttributeCount = static_cast<std::uint16_t>(count);
    fGroupCount = static_cast<std::uint16_t>(groups.size());
    fAttributes = new Attribute[count ? count : 1];
    fGroups = new Group[groups.size() ? groups.size() : 1];
    fNames = new Name[count ? count : 1];
    std::size_t index = 0;
    // Flattening in group order is what lets FirstAttributeOfGroup and FindGroup work from the
    // counts alone.
    for (std::size_t g = 0; g < groups.size(); ++g)
    {
        fGroups[g] = groups[g];
        for (const Pending& p : members[g])
        {
            fAttributes[index] = p.fAttribute;
            fNames[index].fName = new std::string(p.fName);
            fNames[index].fIndex = static_cast<std::uint32_t>(index);
            ++index;
        }
    }
    // Needs fGroups and fGroupCount already set. Instancing by ID applies only when no group
    // supplies instance-rate data.
    bool instanceRate = HasInstanceRateData();
    fInstanceByID = !instanceRate && description.instanceByID != 0;
    fOwnsData = true;
    fNamesSorted = true;
}

// The result owns nothing and has no names: the arrays must outlive it, and FindName returns -1 on
// it.
FormatExtensionList FormatExtensionList::FromArrays(const Group* groups, std::uint16_t groupCount,
                                                    const Attribute* attributes,
                                                    std::uint16_t attributeCount)
{
    FormatExtensionList list;
    list.fGroups = const_cast<Group*>(groups);
    list.fAttributes = const_cast<Attribute*>(attributes);
    list.fGroupCount = groupCount;
    list.fAttributeCount = attributeCount;
    return list;
}

std::uint32_t FormatExtensionList::ExtraVertexCount() const
{
    return HasVertexRateData() ? Geometry::Vertex::SizeInVertices(fGroups[0].fSize) : 0;
}

std::uint32_t FormatExtensionList::InstanceGroupCount() const
{
    return HasVertexRateData() ? fGroupCount - 1u : fGroupCount;
}

bool FormatExtensionList::HasVertexRateData() const
{
    return fGroupCount > 0 && fGroups[0].fDivisor == 0;
}

bool FormatExtensionList::HasInstanceRateData() const
{
    return fGroupCount > 1 || (fGroupCount == 1 && fGroups[0].fDivisor != 0);
}

std::uint32_t FormatExtensionList::GetExtraVertexSize(const FormatExtensionList* list)
{
    // Extra data occupies whole 44-byte vertices: an ExtraVertexCount of 2 adds 88 bytes, making
    // GetVertexSize 132.
    return list ? 44u * list->ExtraVertexCount() : 0u;
}

std::uint32_t FormatExtensionList::GetVertexSize(const FormatExtensionList* list)
{
    return 44u + GetExtraVertexSize(list);
}

int FormatExtensionList::FindHash(std::uint32_t hash) const
{
    for (std::uint32_t i = 0; i < fAttributeCount; ++i)
    {
        if (fAttributes[i].fNameHash == hash)
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Swaps a found entry to the front so that repeated lookups end early, which breaks the order by
// attribute. Hence it returns the stored fIndex, not the slot where the name was found.
int FormatExtensionList::FindName(const char* name)
{
    for (std::uint32_t i = 0; name && fNames && i < fAttributeCount; ++i)
    {
        if (*fNames[i].fName == name)
        {
            int index = static_cast<int>(fNames[i].fIndex);
            if (i != 0)
            {
                std::swap(fNames[i], fNames[0]);
                fNamesSorted = false;
            }
            return index;
        }
    }
    return -1;
}

void FormatExtensionList::SortNames()
{
    if (!fNamesSorted && fNames)
    {
        std::sort(fNames, fNames + fAttributeCount,
                  [](const Name& a, const Name& b) { return a.fIndex < b.fIndex; });
        fNamesSorted = true;
    }
}

// Looks up by table position, which equals the attribute index only while the names are sorted, so
// call SortNames after FindName. outIndex reports the attribute that the returned name belongs to.
const char* FormatExtensionList::FindNameByAttribute(std::uint32_t index,
                                                     std::uint32_t* outIndex) const
{
    if (!fNames || index >= fAttributeCount)
    {
        return nullptr;
    }
    if (outIndex)
    {
        *outIndex = fNames[index].fIndex;
    }
    return fNames[index].fName->c_str();
}

// A group past the end gives the total attribute count.
std::uint32_t FormatExtensionList::FirstAttributeOfGroup(std::uint32_t group) const
{
    std::uint32_t first = 0;
    for (std::uint32_t g = 0; g < group && g < fGroupCount; ++g)
    {
        first += fGroups[g].fCount;
    }
    return first;
}

// Each group covers fCount consecutive attributes: with counts 2 and 3, attribute 3 falls in group
// 1. An index past the last range gives -1.
int FormatExtensionList::FindGroup(std::uint32_t attributeIndex) const
{
    std::uint32_t first = 0;
    for (std::uint32_t g = 0; g < fGroupCount; ++g)
    {
        if (attributeIndex >= first && attributeIndex < first + fGroups[g].fCount)
        {
            return static_cast<int>(g);
        }
        first += fGroups[g].fCount;
    }
    return -1;
}

int FormatExtensionList::FindCorrespondingInstanceGroup(const Group& group,
                                                        const Attribute& attribute,
                                                        std::uint32_t* firstAttribute) const
{
    std::uint32_t first = 0;
    for (std::uint32_t g = 0; g < fGroupCount; ++g)
    {
        const Group& candidate = fGroups[g];
        // Build makes one ordinary group per divisor, so the divisor identifies it. Several
        // windows may share a divisor and are told apart by the hash of their first attribute.
        bool matches = candidate.IsInstanceRate() && candidate.fDivisor == group.fDivisor &&
                       candidate.IsWindow() == group.IsWindow() &&
                       (!group.IsWindow() || fAttributes[first].fNameHash == attribute.fNameHash);
        if (matches)
        {
            if (firstAttribute)
            {
                *firstAttribute = first;
            }
            return static_cast<int>(g);
        }
        first += candidate.fCount;
    }
    return -1;
}

// Each shader attribute needs a geometry attribute of the same name hash and type, in a group with
// the same divisor and window length. Component counts and offsets are not compared, and surplus
// geometry attributes are allowed.
bool FormatExtensionList::Compatible(const FormatExtensionList* shaderList,
                                     const FormatExtensionList* geometryList)
{
    if (!shaderList)
    {
        return true;
    }
    if (!geometryList || geometryList->fGroupCount < shaderList->fGroupCount ||
        geometryList->fAttributeCount < shaderList->fAttributeCount)
    {
        return false;
    }
    bool instanced = geometryList->fInstanceByID;
    for (std::uint32_t i = 0; i < shaderList->fAttributeCount; ++i)
    {
        const Attribute& s = shaderList->fAttributes[i];
        int gi = geometryList->FindHash(s.fNameHash);
        if (gi < 0 || geometryList->fAttributes[gi].fType != s.fType)
        {
            return false;
        }
        const Group& sg = shaderList->fGroups[shaderList->FindGroup(i)];
        const Group& gg = geometryList->fGroups[geometryList->FindGroup(gi)];
        if (sg.fDivisor != gg.fDivisor || sg.IsWindow() != gg.IsWindow() ||
            (sg.IsWindow() && sg.fCount != gg.fCount))
        {
            return false;
        }
        instanced = instanced || gg.IsInstanceRate();
    }
    // Instanced geometry needs a shader list that expects instances, by ID or by rate.
    if (instanced && !shaderList->fInstanceByID && !shaderList->HasInstanceRateData())
    {
        RenderLog::Printf("WARNING: geometry list instantiated, but not shader list.\n");
        return false;
    }
    return true;
}

bool FormatExtensionList::Match(const FormatExtensionList* a, const FormatExtensionList* b)
{
    if (!a || !b)
    {
        return a == b;
    }
    // Compares raw bytes, so order, offsets and divisors must agree; names count only through
    // their hashes, and fInstanceByID is ignored.
    return a->fGroupCount == b->fGroupCount && a->fAttributeCount == b->fAttributeCount &&
           std::memcmp(a->fGroups, b->fGroups, sizeof(Group) * a->fGroupCount) == 0 &&
           std::memcmp(a->fAttributes, b->fAttributes, sizeof(Attribute) * a->fAttributeCount) == 0;
}

// Builds a list in shader order from the geometry's attribute records, so offsets refer to the
// geometry's data. If either list is null, an empty list is bound.
void FormatExtensionList::ReconcileFormats(Qel_Allocator*, CommandBuffer& buffer,
                                           const FormatExtensionList* shaderList,
                                           const FormatExtensionList* geometryList,
                                           std::uint32_t firstVertex)
{
    std::vector<Attribute> attributes;
    std::vector<Group> groups;
    std::vector<int> groupMap; // geometry group -> new group
    if (shaderList && geometryList)
    {
        groupMap.assign(geometryList->fGroupCount, -1);
        for (std::uint32_t i = 0; i < shaderList->fAttributeCount; ++i)
        {
            int gi = geometryList->FindHash(shaderList->fAttributes[i].fNameHash);
            if (gi < 0)
            {
                continue;
            }
            attributes.push_back(geometryList->fAttributes[gi]);
            int g = geometryList->FindGroup(static_cast<std::uint32_t>(gi));
            if (groupMap[g] < 0)
            {
                Group copy = geometryList->fGroups[g];
                // The count restarts to cover only attributes the shader uses, while divisor and
                // fSize stay the geometry's, so the group's size still spans the skipped ones.
                copy.fCount = 0;
                groupMap[g] = static_cast<int>(groups.size());
                groups.push_back(copy);
            }
            groups[groupMap[g]].fCount++;
        }
    }
    // The list borrows the local vectors, so it is valid only during this call.
    FormatExtensionList list =
        FromArrays(groups.data(), static_cast<std::uint16_t>(groups.size()), attributes.data(),
                   static_cast<std::uint16_t>(attributes.size()));
    // This is the geometry's full attribute count, not the reduced one in list.
    std::uint16_t count = geometryList ? geometryList->fAttributeCount : 0;
    buffer.BindVertexFormat(&list, count,
                            static_cast<std::uint16_t>(GetExtraVertexSize(geometryList) + 44u),
                            firstVertex);
}

} // namespace Qel
