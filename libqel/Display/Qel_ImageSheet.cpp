/*
 * Builds image sheets from a Lua options table and hands them to scripts as userdata. NewFromLua
 * finds the texture, constructs a sheet, lets Initialize fill its frame list and then boxes a
 * shared handle, which Collect deletes when Lua collects the userdata. Initialize tries a uniform
 * grid first, then an array of rectangles, then the trimmed-sheet form read through
 * ReadTrimmedFrameTable. RegisterMetatable has to run before userdata is made or checked, since
 * both look the metatable up by name. The sheet owns its frames, and they point back to it.
 */
#include "Qel_ImageSheet.hpp"
#include "Qel_Lua.hpp"

#include "KorvelLua.h"
#include "Qel_Display.hpp"
#include "Qel_DisplayDefaults.hpp"
#include "Qel_ImageFrame.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibSystem.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_Texture.hpp"
#include "Qel_TextureFactory.hpp"

#include <lua.hpp>

#include <algorithm>
#include <memory>
#include <new>

namespace Qel
{

const char ImageSheet::kMetatableName[] = "ImageSheet";

namespace
{

// A listed frame reaching past the sheet is kept (it samples the texture's
// edge), but the script hears about it.
void WarnOutside(lua_State* L, int frame, int x, int y, int width, int height, int sheetW,
                 int sheetH)
{
    // Widened before adding, so a huge x plus width from a script cannot overflow int and slip
    // past the comparison.
    const long long right = (long long)x + width;
    const long long bottom = (long long)y + height;
    if (x < 0 || y < 0 || width < 0 || height < 0 || right > sheetW || bottom > sheetH)
    {
        KorvelLuaWarning(L, "graphics.newImageSheet() frame %d lies outside the image", frame);
    }
}

// The __gc handler. It drops this userdata's handle, not necessarily the sheet, which lives on
// while paints hold handles of their own. A box that is still null is harmless, because deleting
// null does nothing.
int Collect(lua_State* L)
{
    ImageSheetHandle** box =
        static_cast<ImageSheetHandle**>(luaL_checkudata(L, 1, ImageSheet::kMetatableName));
    delete *box;
    *box = nullptr;
    return 0;
}

} // namespace

ImageSheet::ImageSheet(const SharedPtr<TextureResource>& texture)
    : fTexture(texture), fFrames(), fIsFrameTrimCorrected(0)
{
}

ImageSheet::~ImageSheet()
{
    for (ImageFrame* frame : fFrames)
    {
        delete frame;
    }
}

// The index is 0-based; one outside the list gives null, so callers can pass an unchecked index
// but must test the result.
const ImageFrame* ImageSheet::GetFrame(int index) const
{
    return index >= 0 && index < GetNumFrames() ? fFrames[std::size_t(index)] : nullptr;
}

// Fills fFrames from the first form that applies: numFrames of at least 1, then a "frames" table,
// then a "spriteSheetFrames" table. If none applies the sheet is left with no frames and no error
// is raised. Frame order in the list follows the order in Lua, so Lua frame 1 is index 0.
void ImageSheet::Initialize(lua_State* L, int options)
{
    const Display& display = LuaContext::GetRuntime(L)->GetDisplay();
    const Texture* texture = fTexture->GetTexture();
    // A missing texture counts as size 0 by 0; frames built with that size keep zero texture
    // coordinates.
    const int textureW = texture ? int(texture->GetWidth()) : 0;
    const int textureH = texture ? int(texture->GetHeight()) : 0;
    const int numFrames = LuaNumber::IntField(L, options, "numFrames");
    int sheetW = textureW;
    int sheetH = textureH;
    float sx = 1.f;
    float sy = 1.f;
    const int contentW = LuaNumber::IntField(L, options, "sheetContentWidth");
    const int contentH = LuaNumber::IntField(L, options, "sheetContentHeight");
    // Frame rectangles may be given in content units rather than texture pixels. A 512-pixel-wide
    // texture with sheetContentWidth 256 gives sx = 2, so x = 100 samples from pixel 200, and the
    // bounds checks below use 256. Both content sizes must be at least 1, or both are ignored.
    if (contentW >= 1 && contentH >= 1)
    {
        sx = float(textureW) / float(contentW);
        sy = float(textureH) / float(contentH);
        sheetW = contentW;
        sheetH = contentH;
    }
    const DisplayDefaults& defaults = display.GetDefaults();
    // The display defaults are read once, here; changing them later does not alter a sheet that
    // already exists.
    fIsFrameTrimCorrected = defaults.fIsImageSheetFrameTrimCorrected ? 1 : 0;
    const bool inside = defaults.fIsImageSheetSampledInsideFrame;

    if (numFrames >= 1)
    {
        const int width = LuaNumber::IntField(L, options, "width");
        const int height = LuaNumber::IntField(L, options, "height");
        const int border = LuaNumber::IntField(L, options, "border");
        if (width < 1 || height < 1 || width > sheetW || height > sheetH)
        {
            luaL_argerror(L, options,
                          "for single frame size, 'options' table must contain valid 'width' and "
                          "'height' values");
            return;
        }
        // A border surrounds each cell on all four sides, so neighbours are two borders apart.
        // Width 20 with border 1 gives a stride of 22 and a first frame at x = 1. Negative borders
        // count as 0.
        const int b = std::max(border, 0);
        const int strideX = width + 2 * b;
        const int strideY = height + 2 * b;
        const int sourceX = LuaNumber::IntField(L, options, "sourceX");
        const int sourceY = LuaNumber::IntField(L, options, "sourceY");
        const int sourceW = LuaNumber::IntField(L, options, "sourceWidth");
        const int sourceH = LuaNumber::IntField(L, options, "sourceHeight");
        // Grid frames share one source rectangle, and it is applied only when there is no border.
        const bool trimmed = (sourceW > width || sourceH > height) && border < 1;
        int x = b;
        int y = b;
        for (int k = 1; k <= numFrames; ++k)
        {
            // Tested before the frame is made, so asking for more frames than there are rows for
            // raises an error instead of sampling below the sheet. Frames already added are freed
            // by the sheet's destructor.
            if (y + height > sheetH)
            {
                luaL_error(L,
                           "Incorrect number of frames (w,h) = (%d,%d) with border (%d) in "
                           "texture (w,h) = (%d,%d). Failed after frame %d out of %d.",
                           width, height, b, sheetW, sheetH, k, numFrames);
                return;
            }
            ImageFrame* frame =
                new ImageFrame(this, textureW, textureH, x, y, width, height, sx, sy, inside);
            if (trimmed)
            {
                frame->SetTrim(sourceX, sourceY, sourceW, sourceH);
            }
            fFrames.push_back(frame);
            // Looks ahead to whether the next cell, with its right border, still fits in this row.
            // For sheet width 66, width 20 and border 1: from x = 1 the sum is 44 and from x = 23
            // it is 66, so both advance; from x = 45 it is 88, so the row wraps after three
            // frames.
            if (x + strideX + width + b > sheetW)
            {
                x = b;
                y += strideY;
            }
            else
            {
                x += strideX;
            }
        }
        return;
    }

    lua_getfield(L, options, "frames");
    if (lua_istable(L, -1))
    {
        // An absolute index, which stays right while elements are pushed above the table.
        const int frames = lua_gettop(L);
        const int n = int(lua_objlen(L, frames));
        for (int i = 1; i <= n; ++i)
        {
            lua_rawgeti(L, frames, i);
            // One bad element fails the whole sheet, since skipping it would shift the numbers of
            // the frames after it.
            if (!lua_istable(L, -1))
            {
                luaL_error(L,
                           "for multiple frame sizes, 'options' should contain an "
                           "numerically-ordered array of tables. However, element %d, i.e. "
                           "options[%d], was not a table.",
                           i, i);
                return;
            }
            const int t = lua_gettop(L);
            const int width = LuaNumber::IntField(L, t, "width");
            const int height = LuaNumber::IntField(L, t, "height");
            const int sourceW = LuaNumber::IntField(L, t, "sourceWidth");
            const int sourceH = LuaNumber::IntField(L, t, "sourceHeight");
            const int x = LuaNumber::IntField(L, t, "x");
            const int y = LuaNumber::IntField(L, t, "y");
            WarnOutside(L, i, x, y, width, height, sheetW, sheetH);
            ImageFrame* frame =
                new ImageFrame(this, textureW, textureH, x, y, width, height, sx, sy, inside);
            // Trim data is looked up only when the source is larger in at least one direction;
            // otherwise the frame keeps its own size as source size.
            if (width < sourceW || height < sourceH)
            {
                frame->SetTrim(LuaNumber::IntField(L, t, "sourceX"),
                               LuaNumber::IntField(L, t, "sourceY"), sourceW, sourceH);
            }
            fFrames.push_back(frame);
            // Removes the element table so that the stack is level again for the next round.
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return;
    }
    lua_pop(L, 1);

    lua_getfield(L, options, "spriteSheetFrames");
    if (lua_istable(L, -1))
    {
        const int frames = lua_gettop(L);
        const int n = int(lua_objlen(L, frames));
        for (int i = 1; i <= n; ++i)
        {
            lua_rawgeti(L, frames, i);
            if (!lua_istable(L, -1))
            {
                luaL_error(L,
                           "for multiple frame sizes using spritesheet format, 'options.frames' "
                           "should be a numerically-ordered array of tables. However, element "
                           "%d, i.e. options.frames[%d], was not a table.",
                           i, i);
                return;
            }
            // Zeroed for each element, because the reader leaves missing keys untouched; without
            // this a missing rectangle would hold indeterminate values.
            TrimmedFrame record = {};
            ReadTrimmedFrameTable(L, record);
            WarnOutside(L, i, record.fX, record.fY, record.fWidth, record.fHeight, sheetW, sheetH);
            ImageFrame* frame = new ImageFrame(this, textureW, textureH, record.fX, record.fY,
                                               record.fWidth, record.fHeight, sx, sy, inside);
            // Here the table's own flag decides, not a size comparison, though SetTrim still
            // ignores a source no larger than the frame.
            if (record.fTrimmed)
            {
                frame->SetTrim(record.fTrimX, record.fTrimY, record.fSourceWidth,
                               record.fSourceHeight);
            }
            fFrames.push_back(frame);
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

namespace
{

// Element `index` of the table on top of the stack into value when it is a
// number (or, unchecked, always: a missing value then reads 0).
void ReadElement(lua_State* L, int index, int& value, bool checked)
{
    // The table is at -1 before this push and the element is at -1 after it; the pop below
    // restores the table to the top for the next call.
    lua_rawgeti(L, -1, index);
    if (!checked || lua_type(L, -1) == LUA_TNUMBER)
    {
        value = LuaNumber::ToInt(L, -1);
    }
    lua_pop(L, 1);
}

} // namespace

// Each field is pushed, read and popped before the next lookup, because the lookups find the frame
// table at -1. A field of the wrong type is treated as missing. Rectangles are plain arrays: {10,
// 20, 30, 40} in textureRect means x 10, y 20, width 30, height 40.
void ImageSheet::ReadTrimmedFrameTable(lua_State* L, TrimmedFrame& out)
{
    lua_getfield(L, -1, "spriteColorRect");
    if (lua_istable(L, -1))
    {
        ReadElement(L, 1, out.fTrimX, true);
        ReadElement(L, 2, out.fTrimY, true);
    }
    lua_pop(L, 1);
    lua_getfield(L, -1, "textureRect");
    if (lua_istable(L, -1))
    {
        ReadElement(L, 1, out.fX, true);
        ReadElement(L, 2, out.fY, true);
        ReadElement(L, 3, out.fWidth, true);
        ReadElement(L, 4, out.fHeight, true);
    }
    lua_pop(L, 1);
    lua_getfield(L, -1, "spriteSourceSize");
    if (lua_istable(L, -1))
    {
        ReadElement(L, 1, out.fSourceWidth, false);
        ReadElement(L, 2, out.fSourceHeight, false);
    }
    lua_pop(L, 1);
    lua_getfield(L, -1, "spriteTrimmed");
    if (lua_isboolean(L, -1))
    {
        out.fTrimmed = lua_toboolean(L, -1) != 0;
    }
    lua_pop(L, 1);
    lua_getfield(L, -1, "textureRotated");
    if (lua_isboolean(L, -1))
    {
        out.fRotated = lua_toboolean(L, -1) != 0;
    }
    lua_pop(L, 1);
}

int ImageSheet::NewFromLua(lua_State* L)
{
    int index = 1;
    int directory = LuaLibSystem::kResourceDir;
    const char* fileName = LuaLibSystem::ToFilenameAndDirectory(L, index, directory);
    if (!fileName)
    {
        return luaL_argerror(L, index, "string (filename) expected");
    }
    // Read after the filename lookup, because an optional base directory moves the options table
    // from argument 2 to argument 3.
    const int options = index;
    if (!lua_istable(L, options))
    {
        return luaL_argerror(L, options, "table (options) expected");
    }
    TextureFactory& factory = LuaContext::GetRuntime(L)->GetDisplay().GetTextureFactory();
    SharedPtr<TextureResource> texture = factory.FindOrCreate(
        fileName, directory,
        TextureFactory::kScaledImageLookupFlag | TextureFactory::kFullResolutionFlag, false);
    // With no texture, no value is returned, so the script's variable becomes nil rather than an
    // error being raised.
    if (texture.IsNull())
    {
        return 0;
    }
    // The userdata holds the only handle once made; a Lua error while
    // parsing frees the half-built sheet with the local handle.
    ImageSheetHandle sheet(new ImageSheet(texture));
    sheet->Initialize(L, options);
    // The box is cleared before the metatable is attached: from then on Collect may run on it, and
    // it must find null rather than uninitialised memory.
    ImageSheetHandle** box = static_cast<ImageSheetHandle**>(lua_newuserdata(L, sizeof(void*)));
    *box = nullptr;
    luaL_getmetatable(L, kMetatableName);
    lua_setmetatable(L, -2);
    *box = new ImageSheetHandle(sheet);
    return 1;
}

// Returns a handle by value, so the caller keeps the sheet alive even if Lua collects the userdata
// afterwards.
ImageSheetHandle ImageSheet::CheckUserdata(lua_State* L, int index)
{
    ImageSheetHandle** box =
        static_cast<ImageSheetHandle**>(luaL_checkudata(L, index, kMetatableName));
    return (box && *box) ? **box : ImageSheetHandle();
}

void ImageSheet::RegisterMetatable(lua_State* L)
{
    // The metatable is pushed whether it is new or already registered, so the pop belongs outside
    // the block; a repeated call changes nothing.
    if (luaL_newmetatable(L, kMetatableName))
    {
        lua_pushcfunction(L, &Collect);
        lua_setfield(L, -2, "__gc");
        Lua::SealMetatable(L, -1);
    }
    lua_pop(L, 1);
}

} // namespace Qel
