#pragma once

#include "Qel_Transform.hpp"

#include <string>

struct lua_State;
struct Qel_Allocator;

namespace Qel
{

class BitmapPaint;
class PlatformBitmap;
class Runtime;
struct Rect;

// The "FilePath" userdata of graphics.newMask: an image name and the base
// directory to find it in.
struct FilePath
{
    static const char kMetatableName[];

    static int Push(lua_State* L, const char* fileName, int baseDirectory);
    // The record of the "FilePath" userdata at index (Lua argument error for
    // any other userdata).
    static const FilePath& Check(lua_State* L, int index);
    static void RegisterMetatable(lua_State* L);

    std::string fFileName;
    int fBaseDirectory;
};

// A one-byte coverage image limiting where an object draws and is touched,
// placed by its own transform relative to the object.
class BitmapMask
{
public:
    // Null when the image cannot be found or read.
    static BitmapMask* Create(Runtime& runtime, const FilePath& filePath);

    // Takes the paint; sizes not above 0 mean the texture's size.
    explicit BitmapMask(BitmapPaint* paint, float contentWidth = -1.f, float contentHeight = -1.f);
    ~BitmapMask();

    BitmapMask(const BitmapMask&) = delete;
    BitmapMask& operator=(const BitmapMask&) = delete;

    BitmapPaint& GetPaint() const { return *fPaint; }
    Transform& GetTransform() { return fTransform; }
    const Transform& GetTransform() const { return fTransform; }

    void GetContentSize(float& width, float& height) const;
    void SetContentSize(float width, float height);
    // The mask's rectangle around the object's origin, through its transform.
    void GetSelfBounds(Rect& rect) const;
    // Pixel coordinates in the mask image: true on a byte above 0.
    bool HitTest(Qel_Allocator* allocator, int x, int y) const;

    // Test of one pixel of a one-byte bitmap; false outside it or for any
    // other format.
    static bool HitTest(const PlatformBitmap& bitmap, Qel_Allocator* allocator, int x, int y,
                        unsigned threshold);

private:
    BitmapPaint* fPaint;
    Transform fTransform;
    float fContentWidth;
    float fContentHeight;
};

} // namespace Qel
