/*
 * Checks that a result carries a failure flag plus a shared message string, and that the reference
 * counting beneath it follows its holders. Results built without text use one common empty string,
 * while copies and caller-supplied strings share their buffer. The pointer tests then read the
 * count block directly: strong holders keep the object alive, and weak ones keep only the block.
 */
#include "Qel_OperationResult.hpp"
#include "Qel_SharedPtr.hpp"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(OperationResult, MessagesAndFlags)
{
    Qel::OperationResult ok = Qel::OperationResult::kSucceeded;
    EXPECT_FALSE(ok.HasFailed());
    EXPECT_STREQ("", ok.GetMessage());

    for (const char* none : {static_cast<const char*>(nullptr), ""})
    {
        Qel::OperationResult r = Qel::OperationResult::FailedWith(none);
        EXPECT_TRUE(r.HasFailed());
        EXPECT_STREQ("", r.GetMessage());
        // Every message-less result hands out the one shared empty string.
        EXPECT_EQ(ok.GetMessageString().Get(), r.GetMessageString().Get());
    }

    Qel::OperationResult failed = Qel::OperationResult::FailedWith("disk full");
    Qel::OperationResult copy = failed;
    EXPECT_TRUE(copy.HasFailed());
    EXPECT_EQ(failed.GetMessage(), copy.GetMessage()); // shared, not copied
    // Two results hold the string, and the handle returned by GetMessageString is the third holder
    // while the expression is evaluated.
    EXPECT_EQ(3, failed.GetMessageString().GetCount().GetUseCount()->GetStrongCount());

    Qel::SharedPtr<std::string> text(new std::string("saved"));
    Qel::OperationResult shared = Qel::OperationResult::SucceededWith(text);
    EXPECT_FALSE(shared.HasFailed());
    EXPECT_EQ(text.Get(), shared.GetMessageString().Get());
}

struct Probe
{
    // The flag lives outside the object, so the test can still read it after the destructor has
    // cleared it.
    explicit Probe(int* alive) : fAlive(alive) { *fAlive = 1; }
    ~Probe() { *fAlive = 0; }
    int* fAlive;
};

TEST(SharedPtr, WeakHolderOutlivesTheObject)
{
    int alive = 0;
    Qel::WeakPtr<Probe> weak;
    {
        Qel::SharedPtr<Probe> strong(new Probe(&alive));
        weak = strong;
        Qel::UseCount* block = strong.GetCount().GetUseCount();
        EXPECT_EQ(1, block->GetStrongCount());
        // The strong holders together account for one weak count and the weak pointer adds the
        // second, so the block cannot go before either side is done.
        EXPECT_EQ(2, block->GetWeakCount());
        EXPECT_TRUE(weak.IsValid());
        Qel::SharedPtr<Probe> locked = weak.Lock();
        EXPECT_EQ(strong.Get(), locked.Get());
        EXPECT_EQ(2, block->GetStrongCount());
    }
    EXPECT_EQ(0, alive);
    EXPECT_FALSE(weak.IsValid());
    EXPECT_TRUE(weak.Lock().IsNull());
    EXPECT_EQ(nullptr, weak.Get());
    // The weak holder still owns the block, which is why its counters can be read after the object
    // is gone.
    EXPECT_EQ(0, weak.GetCount().GetUseCount()->GetStrongCount());
    // Dropping the weak holder deletes the block (the sanitizer build checks).
}

TEST(SharedPtr, SelfAndSameBlockAssignmentKeepCounts)
{
    Qel::SharedPtr<int> a(new int(5));
    Qel::SharedPtr<int> b = a;
    Qel::UseCount* block = a.GetCount().GetUseCount();
    Qel::SharedPtr<int>& sameA = a; // assigning an object to itself, through a reference
    a = sameA;
    a = b;
    Qel::SharedCount& count = const_cast<Qel::SharedCount&>(a.GetCount());
    // Assigning the block already held must leave both counts as they were: a and b make two
    // strong, with one weak on their behalf.
    count.Assign(block);
    EXPECT_EQ(2, block->GetStrongCount());
    EXPECT_EQ(1, block->GetWeakCount());

    Qel::WeakCount w(a.GetCount());
    Qel::WeakCount& sameW = w;
    w = sameW;
    w.Assign(block);
    EXPECT_EQ(2, block->GetWeakCount());
    b.Reset();
    EXPECT_EQ(1, block->GetStrongCount());
    EXPECT_TRUE(Qel::SharedPtr<int>(nullptr).GetCount().GetUseCount() == nullptr);
}

TEST(SharedPtr, LogLines)
{
    Qel::SharedCount none;
    Qel::WeakCount noWeak;
    testing::internal::CaptureStdout();
    none.Log();
    noWeak.Log();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ("\t[SharedCount] UseCount is NULL.\t[WeakCount] UseCount is NULL.", out);

    Qel::SharedPtr<int> p(new int(1));
    testing::internal::CaptureStdout();
    p.GetCount().Log();
    out = testing::internal::GetCapturedStdout();
    // The text before the bracket is not compared; only the counts at the end are.
    EXPECT_NE(std::string::npos, out.find("]\tstrong(1)\tweak(1)"));
}

} // namespace
