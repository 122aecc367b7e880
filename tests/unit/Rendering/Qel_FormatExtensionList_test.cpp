/*
 * Checks how FormatExtensionList turns a description of extra vertex attributes into groups, names
 * and sizes, and how two lists compare. Each test fills local lists through the Build helper,
 * which wraps attribute records in a KorvelVertexExtension, then queries the results. No state is
 * shared between tests.
 */
#include "KorvelRendering.h"
#include "Qel_FormatExtensionList.hpp"
#include "Qel_RenderLog.hpp"

#include <gtest/gtest.h>

#include <vector>

using Qel::FormatExtensionList;

namespace
{
KorvelVertexExtensionAttribute Attribute(const char* name, unsigned components,
                                         unsigned short window = 0, unsigned rate = 0,
                                         unsigned type = 1)
{
    // Zeroing first keeps any field not set below from holding garbage.
    KorvelVertexExtensionAttribute a = {};
    a.name = name;
    a.type = type;
    a.components = static_cast<unsigned char>(components);
    a.windowSize = window;
    a.instanceRate = rate;
    return a;
}

void Build(FormatExtensionList& list, std::vector<KorvelVertexExtensionAttribute> attributes,
           int instanceByID = 0)
{
    // The description points into the by-value vector, which dies when this helper returns, so
    // later queries must not depend on that array.
    KorvelVertexExtension description = {sizeof(KorvelVertexExtension), instanceByID,
                                         static_cast<unsigned>(attributes.size()),
                                         attributes.data()};
    list.Build(nullptr, description);
}
} // namespace

TEST(FormatExtensionListTest, GroupsByRate)
{
    FormatExtensionList vertexRate;
    Build(vertexRate, {Attribute("tint", 3)});
    ASSERT_EQ(vertexRate.GetGroupCount(), 1);
    EXPECT_EQ(vertexRate.GetGroups()[0].fDivisor, 0u);
    // Three components at 4 bytes each give 12.
    EXPECT_EQ(vertexRate.GetGroups()[0].fSize, 12);
    EXPECT_EQ(vertexRate.ExtraVertexCount(), 1u);
    EXPECT_EQ(FormatExtensionList::GetVertexSize(&vertexRate), 88u);
    EXPECT_TRUE(vertexRate.HasVertexRateData());
    EXPECT_FALSE(vertexRate.HasInstanceRateData());

    FormatExtensionList shared, split;
    // Equal rates share one group; rates 1 and 2 need different divisors, so they split.
    Build(shared, {Attribute("a", 2, 0, 1), Attribute("b", 1, 0, 1)});
    Build(split, {Attribute("a", 2, 0, 1), Attribute("b", 1, 0, 2)});
    EXPECT_EQ(shared.GetGroupCount(), 1);
    EXPECT_EQ(split.GetGroupCount(), 2);
    EXPECT_TRUE(shared.HasInstanceRateData());

    FormatExtensionList window;
    // A window of 3 expands one record into three attributes, named w1 to w3 at indices 0 to 2.
    Build(window, {Attribute("w", 2, 3, 1)});
    ASSERT_EQ(window.GetAttributeCount(), 3);
    EXPECT_EQ(window.GetGroups()[0].fSize, 0); // a window group
    // Overlapping windows need 10 + 3 - 1 = 12 elements, each 2 components of 4 bytes.
    EXPECT_EQ(window.GetGroups()[0].GetDataSize(10, window.GetAttributes()[0]), 12u * 8u);
    EXPECT_STREQ(window.FindNameByAttribute(2, nullptr), "w3");
    EXPECT_EQ(window.FindHash(FormatExtensionList::HashName("w2")), 1);

    // Repeating the lookup must give the same index.
    int first = window.FindName("w3");
    EXPECT_EQ(window.FindName("w3"), first);
    EXPECT_EQ(first, 2);
}

TEST(FormatExtensionListTest, CompatibilityAndMatching)
{
    FormatExtensionList shader, geometry, instanced;
    Build(shader, {Attribute("tint", 3)});
    Build(geometry, {Attribute("tint", 3), Attribute("extra", 1)});
    Build(instanced, {Attribute("tint", 3, 0, 1)});
    // Compatibility is directional: the geometry may supply more than the shader needs, but not
    // less.
    EXPECT_TRUE(FormatExtensionList::Compatible(nullptr, &geometry));
    EXPECT_FALSE(FormatExtensionList::Compatible(&shader, nullptr));
    EXPECT_TRUE(FormatExtensionList::Compatible(&shader, &geometry));
    EXPECT_FALSE(FormatExtensionList::Compatible(&shader, &instanced)); // divisor differs
    EXPECT_TRUE(FormatExtensionList::Match(nullptr, nullptr));
    EXPECT_FALSE(FormatExtensionList::Match(&shader, nullptr));
    // Match is stricter, so the additional attribute that Compatible accepts fails here.
    EXPECT_FALSE(FormatExtensionList::Match(&shader, &geometry));

    FormatExtensionList copy;
    Build(copy, {Attribute("tint", 3)});
    EXPECT_TRUE(FormatExtensionList::Match(&shader, &copy));
}
