#pragma once

namespace Qel
{

class DisplayObject;

// One candidate of a hit test. While a node exists its object carries the
// in-hit-dispatch property, so removing the object parks it instead of
// deleting it.
class HitTestNode
{
public:
    HitTestNode(DisplayObject& object, HitTestNode* parent);
    virtual ~HitTestNode();
    HitTestNode(const HitTestNode&) = delete;
    HitTestNode& operator=(const HitTestNode&) = delete;

    // The child becomes the first of the list (candidates arrive bottom to
    // top, so lists run top-most first).
    void Prepend(HitTestNode* child);

    DisplayObject& GetObject() const { return fObject; }
    HitTestNode* GetParent() const { return fParent; }
    HitTestNode* GetFirstChild() const { return fFirstChild; }
    HitTestNode* GetNext() const { return fNext; }
    int GetChildCount() const { return fChildCount; }

private:
    DisplayObject& fObject;
    HitTestNode* fParent;
    HitTestNode* fFirstChild;
    HitTestNode* fNext;
    int fChildCount;
};

} // namespace Qel
