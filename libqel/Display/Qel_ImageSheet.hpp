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

private:
    SharedPtr<TextureResource> fTexture;
    std::vector<ImageFrame*> fFrames;
    unsigned char fIsFrameTrimCorrected;
};

} // namespace Qel
