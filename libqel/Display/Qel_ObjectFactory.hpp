#pragma once

// The one-shot object factory a display creator may be handed instead of its
// default constructor (Display::SetPendingFactory). Each kind has one
// signature: the arguments the creator would give its default constructor.
//
// A creator takes the slot at entry, whatever it holds, and uses it only when
// it was armed for its own kind:
//
//   auto factory = display.TakePendingFactory<ObjectFactory::Sized>(ObjectFactory::kRect);
//   RectObject* rect = factory ? factory(allocator, w, h) : RectObject::NewRect(allocator, w, h);

struct Qel_Allocator;

namespace Qel
{

class ContainerObject;
class Display;
class EmitterObject;
class GroupObject;
class ImageSheet;
class LineObject;
class OpenPath;
class PlatformFont;
class RectObject;
class RectPath;
class ShapeObject;
class ShapePath;
class SnapshotObject;
class SpriteObject;
class SpritePlayer;
class StageObject;
class TextObject;
template <typename T> class SharedPtr;

namespace ObjectFactory
{

enum Kind
{
    kNone = 0,
    kCircle,
    kContainer,
    kEmbossedText,
    kEmitter,
    kGroup,
    kImage,
    kImageRect,
    kLine,
    kMesh,
    kPolygon,
    kRect,
    kRoundedRect,
    kSnapshot,
    kSprite,
    kText,
};

// Any factory, as the display stores it; cast back to the kind's type.
typedef void (*Any)();

// newCircle, newPolygon, newRoundedRect, newMesh: the object takes the path.
typedef ShapeObject* (*Path)(Qel_Allocator* allocator, ShapePath* path);
// newLine: the object takes the path.
typedef LineObject* (*Line)(Qel_Allocator* allocator, OpenPath* path);
// newRect, newImage, newImageRect: a rectangle object of the size.
typedef RectObject* (*Sized)(Qel_Allocator* allocator, float width, float height);
// newGroup.
typedef GroupObject* (*Group)(Qel_Allocator* allocator);
// newContainer (stage is null).
typedef ContainerObject* (*Container)(Qel_Allocator* allocator, StageObject* stage, float width,
                                      float height);
// newText and newEmbossedText: the object takes the font.
typedef TextObject* (*Text)(Qel_Allocator* allocator, Display& display, const char* text,
                            PlatformFont* font, float width, float height, const char* alignment);
// newEmitter.
typedef EmitterObject* (*Emitter)(Qel_Allocator* allocator);
// newSnapshot.
typedef SnapshotObject* (*Snapshot)(Qel_Allocator* allocator, Display& display, float width,
                                    float height);
// newSprite: a rectangle path of the first frame's size, which the sprite takes.
typedef SpriteObject* (*Sprite)(Qel_Allocator* allocator, RectPath* path,
                                const SharedPtr<ImageSheet>& sheet, SpritePlayer& player);

} // namespace ObjectFactory

} // namespace Qel
