/*
 * Follows reference counts through the raw counter value, then toggles the log switch. One
 * reference weighs 256 and the low byte carries the liveness flag, so a value shows both at once.
 * The weak calls work on a pointer slot and null it on release, while Retain and Release work on
 * the counter itself.
 */
#include "Qel_LogSwitch.hpp"
#include "Qel_RefCounter.hpp"

#include <gtest/gtest.h>

namespace
{

TEST(RefCounter, LuaStateHoldersAndTheLivenessFlag)
{
    Qel::RefCounter* context = nullptr;
    Qel::RefCounter::NewRetained(context);
    EXPECT_EQ(256, context->GetValue());
    EXPECT_TRUE(Qel::RefCounter::IsValid(context));

    Qel::RefCounter* first = nullptr;
    Qel::RefCounter* second = nullptr;
    Qel::RefCounter::RetainWeak(first, context);
    Qel::RefCounter::RetainWeak(second, context);
    EXPECT_EQ(768, context->GetValue());

    // The context closes: flag set, its own reference dropped; the holders
    // see a closed state but keep the counter alive.
    context->Invalidate();
    // Three references plus the flag make 768 + 255 = 1023; dropping one leaves 767.
    Qel::RefCounter::ReleaseWeak(context);
    EXPECT_EQ(nullptr, context);
    EXPECT_EQ(767, first->GetValue()); // two holders, flag byte 0xFF
    EXPECT_FALSE(Qel::RefCounter::IsValid(first));

    Qel::RefCounter::ReleaseWeak(first);
    EXPECT_EQ(511, second->GetValue());
    Qel::RefCounter::ReleaseWeak(second); // the last one frees (the sanitizer build checks)
    EXPECT_EQ(nullptr, second);
    Qel::RefCounter::ReleaseWeak(second); // an empty slot is fine
    EXPECT_FALSE(Qel::RefCounter::IsValid(nullptr));
}

TEST(RefCounter, AssignWeakToItselfOrTheSameCounterKeepsCounts)
{
    Qel::RefCounter* a = nullptr;
    Qel::RefCounter::NewRetained(a);
    Qel::RefCounter* b = nullptr;
    Qel::RefCounter::RetainWeak(b, a);
    Qel::RefCounter::AssignWeak(a, a);
    // Both slots already hold this counter, so the total must stay at 2 * 256.
    Qel::RefCounter::AssignWeak(b, a);
    EXPECT_EQ(512, a->GetValue());

    Qel::RefCounter* other = nullptr;
    Qel::RefCounter::NewRetained(other);
    Qel::RefCounter::AssignWeak(b, other);
    EXPECT_EQ(256, a->GetValue());
    EXPECT_EQ(512, other->GetValue());
    Qel::RefCounter::ReleaseWeak(a);
    Qel::RefCounter::ReleaseWeak(b);
    Qel::RefCounter::ReleaseWeak(other);
}

TEST(RefCounter, PlainDiscipline)
{
    EXPECT_FALSE(Qel::RefCounter::Release(nullptr));
    // New() starts with no reference: after two Retain calls the second Release is the one that
    // reports the end.
    Qel::RefCounter* c = Qel::RefCounter::New();
    c->Retain();
    c->Retain();
    EXPECT_FALSE(Qel::RefCounter::Release(c));
    EXPECT_TRUE(Qel::RefCounter::Release(c));
}

TEST(LogSwitch, StartsEnabledAndToggles)
{
    EXPECT_TRUE(Qel_LogIsEnabled());
    Qel_LogDisable();
    EXPECT_FALSE(Qel_LogIsEnabled());
    // The switch outlives the test, so it is turned back on for whatever runs next in this
    // process.
    Qel_LogEnable();
    EXPECT_TRUE(Qel_LogIsEnabled());
}

} // namespace
