/*
 * Keeps a container's ordered child list, which owns its children through shared pointers,
 * together with each child's parent pointer. Adding, moving and removing keep a child in at most
 * one list, with its parent pointer naming that list's owner. Hit testing walks the children from
 * the topmost down. Advancing walks a copy of the list taken at the start of the turn, so children
 * may add or remove siblings while it runs.
 */
#include "platform/display/DisplayObjectContainer.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

// Children kept alive by other shared pointers would otherwise still point at this freed
// container.
DisplayObjectContainer::~DisplayObjectContainer() {
    for (auto& c : children_) c->parent_ = nullptr;
}

DisplayObject* DisplayObjectContainer::addChild(DisplayObjectPtr child) {
    return addChildAt(std::move(child), numChildren());
}

DisplayObject* DisplayObjectContainer::addChildAt(DisplayObjectPtr child, int index) {
    if (!child) return nullptr;
    auto* asContainer = dynamic_cast<DisplayObjectContainer*>(child.get());
    // contains() climbs parent pointers from this object, so it finds the case where the child is
    // one of this container's ancestors.
    if (child.get() == this || (asContainer && asContainer->contains(this)))
        throw std::invalid_argument("An object cannot be added as a child of itself or of one of its children.");
    if (child->parent_) {
        DisplayObjectContainer* old = child->parent_;
        int oldIndex = old->getChildIndex(child.get());
        old->children_.erase(old->children_.begin() + oldIndex);
        child->parent_ = nullptr;
        // Removing first shifts later entries down. Moving B to index 3 in [A,B,C,D] gives index
        // 2, and inserting into [A,C,D] yields [A,C,B,D].
        if (old == this && oldIndex < index) --index;
    }
    // An out-of-range index is clamped rather than rejected, against the list without the child.
    index = std::clamp(index, 0, numChildren());
    children_.insert(children_.begin() + index, child);
    child->parent_ = this;
    return child.get();
}

DisplayObjectPtr DisplayObjectContainer::removeChild(DisplayObject* child) {
    int i = getChildIndex(child);
    if (i < 0) return nullptr;
    return removeChildAt(i);
}

DisplayObjectPtr DisplayObjectContainer::removeChildAt(int index) {
    if (index < 0 || index >= numChildren()) return nullptr;
    // The pointer is copied before the erase so the child still lives when it is returned.
    DisplayObjectPtr c = children_[index];
    children_.erase(children_.begin() + index);
    c->parent_ = nullptr;
    return c;
}

// Removing from the end means each erase shifts nothing.
void DisplayObjectContainer::removeChildren() {
    while (numChildren() > 0) removeChildAt(numChildren() - 1);
}

DisplayObject* DisplayObjectContainer::getChildAt(int index) const {
    if (index < 0 || index >= numChildren()) return nullptr;
    return children_[index].get();
}

DisplayObjectPtr DisplayObjectContainer::childAt(int index) const {
    if (index < 0 || index >= numChildren()) return nullptr;
    return children_[index];
}

int DisplayObjectContainer::getChildIndex(const DisplayObject* child) const {
    for (int i = 0; i < numChildren(); ++i)
        if (children_[i].get() == child) return i;
    return -1;
}

void DisplayObjectContainer::setChildIndex(DisplayObject* child, int index) {
    int i = getChildIndex(child);
    if (i < 0) return;
    DisplayObjectPtr keep = children_[i];
    children_.erase(children_.begin() + i);
    // Unlike addChildAt, the index applies to the list after removal: moving A to 2 in [A,B,C]
    // gives [B,C,A].
    index = std::clamp(index, 0, numChildren());
    children_.insert(children_.begin() + index, keep);
}

bool DisplayObjectContainer::contains(const DisplayObject* child) const {
    for (const DisplayObject* n = child; n; n = n->parent_)
        if (n == this) return true;
    return false;
}

Rectangle DisplayObjectContainer::localBounds() const {
    Rectangle r;
    for (auto& c : children_) r = r.united(c->matrix().transformRect(c->localBounds()));
    return r;
}

DisplayObject* DisplayObjectContainer::hitTestPoint(double stageX, double stageY, bool forMouse) {
    if (!visible) return nullptr;
    // For the pointer, a bare picture (a leaf that takes no mouse events, such
    // as a decoration layer drifting over the stage) is only a fallback: what
    // takes the mouse below it still gets the pointer. Sprites that hold
    // pictures and interactive leaves catch it as usual.
    DisplayObject* fallback = nullptr;
    // The last child is drawn on top, so it is tested first.
    for (int i = numChildren() - 1; i >= 0; --i) {
        DisplayObject* child = children_[i].get();
        DisplayObject* hit = child->hitTestPoint(stageX, stageY, forMouse);
        if (!hit) continue;
        // hit == child means the child itself was hit, not one of its descendants.
        bool barePicture = forMouse && hit == child && !child->isInteractive() &&
                           !dynamic_cast<DisplayObjectContainer*>(child);
        if (!barePicture) return hit;
        if (!fallback) fallback = hit;
    }
    return fallback;
}

void DisplayObjectContainer::advanceTime(int elapsedMs) {
    // advancing_ belongs to the outer turn, so a nested call walks its own copy of the children.
    if (inAdvance_) {
        // Advanced again from within a child's turn: a list of its own.
        auto snapshot = children_;
        for (auto& c : snapshot) c->advanceTime(elapsedMs);
        return;
    }
    inAdvance_ = true;
    // The guard resets the state even when a child's advanceTime throws, so the next turn is not
    // taken for a nested one.
    struct Done {
        DisplayObjectContainer& self;
        ~Done() {
            self.advancing_.clear();
            self.inAdvance_ = false;
        }
    } done{*this};
    advancing_.assign(children_.begin(), children_.end());
    // advancing_ holds shared pointers, so a child removed mid-turn stays alive until the turn
    // ends.
    for (std::size_t i = 0; i < advancing_.size(); ++i) advancing_[i]->advanceTime(elapsedMs);
}

bool DisplayObjectContainer::playsAClip() const {
    // Hidden children do not count.
    for (const DisplayObjectPtr& child : children_)
        if (child->visible && child->playsAClip()) return true;
    return false;
}

}  // namespace platform
