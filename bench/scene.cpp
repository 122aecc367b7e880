// The scene's per-frame transform pass and a hit test over a flat and a
// nested tree of N leaves (no drawing: leaves have no geometry).
#include "Display/Qel_Display.hpp"
#include "Display/Qel_DisplayObject.hpp"
#include "Display/Qel_GroupObject.hpp"
#include "Display/Qel_HitEvent.hpp"
#include "Display/Qel_HitTestNode.hpp"
#include "Display/Qel_StageObject.hpp"
#include "Qel_Runtime.hpp"
#include "app/Qel_LinuxPlatform.hpp"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

// Times two walks over a stage full of leaves: refreshing transforms after the stage moves, and
// collecting the hits under one point. World builds the tree, flat or in groups of ten. Leaves
// draw nothing and report a fixed 10x10 box around their own origin, so the work is in the tree
// and not in geometry. A leaf's hit test reads its stage bounds, which is why Probe updates the
// transforms before it collects.
class Leaf : public Qel::DisplayObject
{
public:
    void Draw(Qel::Renderer&) const override {}
    void GetSelfBounds(Qel::Rect& r) const override { r = Qel::Rect(-5, -5, 5, 5); }
    bool HitTest(float x, float y) override { return GetStageBounds().HitTest(x, y); }
};

class Probe : public Qel::TapEvent
{
public:
    Probe(float x, float y) : TapEvent(1, x, y) {}
    int Count(Qel::Display& display)
    {
        ToContent(display);
        Qel::StageObject& stage = display.GetStage();
        stage.UpdateTransform(Qel::Matrix::Identity());
        // The root node lives on the stack, so each Count call starts with an empty hit tree.
        Qel::HitTestNode root(stage, nullptr);
        CollectHits(display, root);
        return root.GetChildCount();
    }
};

struct World
{
    // nested: groups of 10 leaves under the stage; flat: leaves on the stage.
    World(int n, bool nested) : platform("/tmp", "/tmp"), runtime(platform)
    {
        Qel::StageObject& stage = runtime.GetDisplay().GetStage();
        Qel::GroupObject* group = &stage;
        for (int i = 0; i < n; ++i)
        {
            // True at i = 0, so in a nested world no leaf goes straight onto the stage; 1,000
            // leaves make 100 groups.
            if (nested && i % 10 == 0)
            {
                group = new Qel::GroupObject(nullptr, nullptr);
                stage.Insert(-1, group, false);
            }
            Leaf* leaf = new Leaf();
            group->Insert(-1, leaf, false);
            // Fills rows of 320, one unit apart: leaf 1000 lands at (40, 3). Neighbouring boxes
            // therefore overlap.
            leaf->Translate(static_cast<float>(i % 320), static_cast<float>((i / 320) % 480));
        }
    }
    // Declared before runtime, which is constructed from it and must be destroyed first.
    Qel::LinuxPlatform platform;
    Qel::Runtime runtime;
};

void BM_TransformPassAfterStageMove(benchmark::State& state)
{
    World world(static_cast<int>(state.range(0)), state.range(1) != 0);
    Qel::Display& display = world.runtime.GetDisplay();
    Qel::StageObject& stage = display.GetStage();
    float dx = 1.f;
    for (auto _ : state)
    {
        stage.Translate(dx, 0.f); // every world matrix goes stale
        // Flipping the sign makes the stage swing between two positions instead of drifting away
        // over many iterations.
        dx = -dx;
        stage.UpdateTransform(Qel::Matrix::Identity());
        stage.Prepare(display);
    }
    // Counts leaves only; the groups of a nested tree are extra work within the same figure.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TransformPassAfterStageMove)->Args({1000, 0})->Args({1000, 1})->Args({10000, 1});

void BM_HitTest(benchmark::State& state)
{
    World world(static_cast<int>(state.range(0)), state.range(1) != 0);
    Qel::Display& display = world.runtime.GetDisplay();
    int hits = 0;
    for (auto _ : state)
    {
        // Before any content scaling, (100, 1) lies inside the boxes of leaves with x from 96 to
        // 104 and y from 0 to 5, so several leaves overlap the point.
        hits += Probe(100.f, 1.f).Count(display);
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HitTest)->Args({1000, 0})->Args({1000, 1})->Args({10000, 1});

} // namespace
