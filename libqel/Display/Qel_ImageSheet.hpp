#pragma once

#include "Qel_SharedPtr.hpp"
#include "Qel_TextureResource.hpp"

#include <vector>

struct lua_State;

namespace Qel
{

class ImageFrame;
class ImageSheet;

typedef SharedPtr<ImageSheet> ImageSheetHandle;

// One image file cut into numbered frames (0-based here, 1-based in Lua),
// shared by the Lua object, sheet paints and sprites.
class ImageSheet
{
public:
    static const char kMetatableName[];

    // graphics.newImageSheet( filename [, baseDir], options ).
    static int NewFromLua(lua_State* L);
    // The sheet of the "ImageSheet" userdata at index (argument error
    // otherwise); empty when the userdata no longer holds one.
    static ImageSheetHandle CheckUserdata(lua_State* L, int index);
    static void RegisterMetatable(lua_State* L);

    explicit ImageSheet(const SharedPtr<TextureResource>& texture);
    ~ImageSheet();

    ImageSheet(const ImageSheet&) = delete;
    ImageSheet& operator=(const ImageSheet&) = delete;

    const SharedPtr<TextureResource>& GetTextureResource() const { return fTexture; }
    int GetNumFrames() const { return int(fFrames.size()); }
    const ImageFrame* GetFrame(int index) const;
    bool IsFrameTrimCorrected() const { return fIsFrameTrimCorrected != 0; }

    // Reads the options table at index into frames; raises Lua errors for
    // invalid options.
    void Initialize(lua_State* L, int optionsIndex);

    // One frame of the trimmed-sheet form, read from the table on top of the
    // stack; keys that are missing leave the record as it was.
    struct TrimmedFrame
    {
        int fX, fY, fWidth, fHeight;     // rectangle in the texture
        int fTrimX, fTrimY;              // of the trimmed rectangle in the source
        int fSourceWidth, fSourceHeight; // untrimmed size
        bool fTrimmed;
        bool fRotated;
    };
    static void ReadTrimmedFrameTable(lua_State* L, TrimmedFrame& out);

private:
    SharedPtr<TextureResource> fTexture;
    std::vector<ImageFrame*> fFrames;
    unsigned char fIsFrameTrimCorrected;
};

} // namespace Qel
