/*
 * Keeps the candidates of a hit test as a tree of linked child lists, and flags each object as
 * being in dispatch while its node lives.
 */
#include "Qel_HitTestNode.hpp"

#include "Qel_DisplayObject.hpp"

namespace Qel
{

HitTestNode::HitTestNode(DisplayObject& object, HitTestNode* parent)
    : fObject(object), fParent(parent), fFirstChild(nullptr), fNext(nullptr), fChildCount(0)
{
    fObject.SetPropertyFlag(DisplayObject::kIsInHitDispatch, true);
}

HitTestNode::~HitTestNode()
{
    HitTestNode* child = fFirstChild;
    while (child)
    {
        // Read before the delete, which frees the link.
        HitTestNode* next = child->fNext;
        delete child;
        child = next;
    }
    fObject.SetPropertyFlag(DisplayObject::kIsInHitDispatch, false);
}

void HitTestNode::Prepend(HitTestNode* child)
{
    child->fNext = fFirstChild;
    fFirstChild = child;
    ++fChildCount;
}

} // namespace Qel
