/*
 * Carries a mask image from a file name given in Lua to tests of single pixels. FilePath keeps a
 * name and base directory in a record owned by a userdata, and RegisterMetatable has to run before
 * Push so that the userdata gets its __gc. BitmapMask::Create turns such a record into a paint
 * that the mask owns, and the default size and the hit-test bitmap are both read through that
 * paint.
 */
#include "Qel_BitmapMask.hpp"
#include "Qel_Lua.hpp"

#include "Qel_BitmapPaint.hpp"
#include "Qel_PlatformBitmap.hpp"
#include "Qel_Rect.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_Texture.hpp"
#include "Qel_TextureFactory.hpp"

#include <lua.hpp>

#include <new>

namespace Qel
{

const char FilePath::kMetatableName[] = "FilePath";

namespace
{

int CollectFilePath(lua_State* L)
{
    if (FilePath** record =
            static_cast<FilePath**>(luaL_checkudata(L, 1, FilePath::kMetatableName)))
    {
        // The pointer is cleared after the delete, so a second __gc call deletes null, which does
        // nothing, and Check falls back to its empty record.
        delete *record;
        *record = nullptr;
    }
    return 0;
}

} // namespace

int FilePath::Push(lua_State* L, const char* fileName, int baseDirectory)
{
    FilePath* record = new FilePath{fileName ? fileName : "", baseDirectory};
    FilePath** box = static_cast<FilePath**>(lua_newuserdata(L, sizeof(FilePath*)));
    *box = record;
    // The metatable is attached after the box is filled, so __gc never reads an unset pointer.
    luaL_getmetatable(L, kMetatableName);
    lua_setmetatable(L, -2);
    return 1;
}

const FilePath& FilePath::Check(lua_State* L, int index)
{
    FilePath** box = static_cast<FilePath**>(luaL_checkudata(L, index, kMetatableName));
    static const FilePath kEmpty{"", 0};
    return box && *box ? **box : kEmpty;
}

void FilePath::RegisterMetatable(lua_State* L)
{
    if (luaL_newmetatable(L, kMetatableName))
    {
        lua_pushcfunction(L, &CollectFilePath);
        lua_setfield(L, -2, "__gc");
        Lua::SealMetatable(L, -1);
    }
    lua_pop(L, 1);
}

BitmapMask* BitmapMask::Create(Runtime& runtime, const FilePath& filePath)
{
    if (filePath.fFileName.empty())
    {
        return nullptr;
    }
    BitmapPaint* paint =
        BitmapPaint::NewMaskBitmap(runtime, filePath.fFileName.c_str(), filePath.fBaseDirectory,
                                   TextureFactory::kFullResolutionFlag);
    return paint ? new BitmapMask(paint) : nullptr;
}

BitmapMask::BitmapMask(BitmapPaint* paint, float contentWidth, float contentHeight)
    : fPaint(paint), fTransform(), fContentWidth(contentWidth > 0.f ? contentWidth : -1.f),
      fContentHeight(contentHeight > 0.f ? contentHeight : -1.f)
{
}

BitmapMask::~BitmapMask()
{
    delete fPaint;
}

void BitmapMask::GetContentSize(float& width, float& height) const
{
    // Both sides must be set: a width of 64 with an unset height gives the texture's size for
    // both.
    if (fContentWidth > 0.f && fContentHeight > 0.f)
    {
        width = fContentWidth;
        height = fContentHeight;
        return;
    }
    const Texture* texture = fPaint ? fPaint->GetTexture() : nullptr;
    width = texture ? float(texture->GetWidth()) : 0.f;
    height = texture ? float(texture->GetHeight()) : 0.f;
}

void BitmapMask::SetContentSize(float width, float height)
{
    // A negative argument leaves that side unchanged. Zero is stored, and GetContentSize then
    // returns to the texture's size.
    if (width >= 0.f)
    {
        fContentWidth = width;
    }
    if (height >= 0.f)
    {
        fContentHeight = height;
    }
}

void BitmapMask::GetSelfBounds(Rect& rect) const
{
    float w = 0.f;
    float h = 0.f;
    GetContentSize(w, h);
    // A size of 100 by 40 spans -50 to 50 and -20 to 20 before the transform is applied.
    rect = Rect(-0.5f * w, -0.5f * h, 0.5f * w, 0.5f * h);
    fTransform.GetMatrix(nullptr, nullptr).ApplyToRect(rect);
}

bool BitmapMask::HitTest(Qel_Allocator* allocator, int x, int y) const
{
    const PlatformBitmap* bitmap = fPaint ? fPaint->GetBitmap() : nullptr;
    return bitmap && HitTest(*bitmap, allocator, x, y, 0);
}

bool BitmapMask::HitTest(const PlatformBitmap& bitmap, Qel_Allocator* allocator, int x, int y,
                         unsigned threshold)
{
    if (x < 0 || y < 0 || std::uint32_t(x) >= bitmap.Width() ||
        std::uint32_t(y) >= bitmap.Height() || bitmap.GetFormat() != PlatformBitmap::kMask)
    {
        return false;
    }
    const std::uint8_t* bits = static_cast<const std::uint8_t*>(bitmap.Bits(allocator));
    if (!bits)
    {
        return false;
    }
    // Rows follow each other without padding: at width 8, the pixel x = 3, y = 2 is byte 19. The
    // comparison is strict, so a threshold of 255 matches nothing.
    return bits[std::size_t(y) * bitmap.Width() + std::size_t(x)] > threshold;
}

} // namespace Qel
