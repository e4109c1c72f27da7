#pragma once
#include <climits>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/anim/AnimateSymbols.h"
#include "platform/anim/ShapeRenderer.h"
#include "platform/display/ChildRenderer.h"
#include "platform/display/MovieClip.h"
#include "platform/render/Filters.h"

namespace platform {

class AnimateLibrary;

// A movie clip playing a sprite symbol's timeline at its library's frame
// rate. Its children are the instances that the frames create, kept in
// ascending depth (children added by code stay above them). Moving forward
// applies the records of the frames passed; moving back rebuilds the frame
// from the first one, keeping the instances that are still the same
// placement. Nested sprites play on their own.
//
// It draws its children itself: an instance with a clip depth is a mask,
// never drawn, through which the instances above it up to that depth are
// seen (masks nest); an instance's filters are drawn on a layer of its own;
// and a sprite with a nine-slice grid, scaled without rotation, keeps the
// corners of its drawings unscaled, stretches their edges one way and their
// centre both ways.
class AnimateMovieClip : public MovieClip, public ChildRenderer {
public:
    // `lineage`: the sprites this one is nested in, so that a sprite that
    // (directly or not) contains itself is not instantiated forever.
    AnimateMovieClip(Key key, std::shared_ptr<AnimateLibrary> library, const SpriteSymbol* symbol,
                     std::vector<const SpriteSymbol*> lineage = {});
    static std::shared_ptr<AnimateMovieClip> create(std::shared_ptr<AnimateLibrary> library, const SpriteSymbol* symbol,
                                                    std::vector<const SpriteSymbol*> lineage = {}) {
        return std::make_shared<AnimateMovieClip>(Key{}, std::move(library), symbol, std::move(lineage));
    }

    int totalFrames() const override;
    void advanceTime(int elapsedMs) override;

    const SpriteSymbol& symbol() const { return *symbol_; }
    // The filters that the timeline gave an instance.
    const std::vector<AnimateFilter>* filtersOf(const DisplayObject* child) const;

    // The children's bounds, without masks and grown by their filters.
    Rectangle localBounds() const override;
    void renderChildren(RenderTarget& target, const Matrix& m, const ColorTransform& ct) const override;

protected:
    double frameRate() const override;
    void renderFrame(int frame) override;

private:
    struct Instance {
        int symbolId = 0;
        int depth = 0;
        int clipDepth = 0;
        int createdOnFrame = 0;
        DisplayObjectPtr object;
        std::vector<AnimateFilter> filters;
        std::vector<BitmapFilter> drawnFilters;
    };
    // One drawing of the children: where they go, and the nine-slice warp
    // when it applies.
    struct Pass {
        RenderTarget& target;
        const Matrix& m;
        const ColorTransform& ct;
        std::optional<ShapeWarp> nineSlice;  // its `inner` is set per drawing
        Matrix warped;                       // the scaled sprite's space to the target
    };

    // Called wherever the frame shown changes what the clip draws.
    void contentChanged() {}

    const Instance* instanceOf(const DisplayObject* child) const;
    std::optional<ShapeWarp> nineSliceWarp(Matrix& warped, const Matrix& m) const;
    // Draws the children from index `from` whose depth is at most `limit`;
    // returns the index of the first child not drawn.
    std::size_t drawRange(const Pass& pass, std::size_t from, int limit) const;
    void drawChild(const Pass& pass, const DisplayObject& child, const Instance* instance) const;
    // The child's own drawing: through its matrix, with `ct` and `blend` in
    // place of its own colour transform and blend mode.
    void drawContent(const Pass& pass, const DisplayObject& child, const ColorTransform& ct, BlendMode blend) const;

    void goForward(int frame);
    void rebuild(int frame);
    // Creates (or re-places) the instance of a "create" record; false when
    // the record names nothing that can be shown.
    bool place(const AnimateFrameObject& record, int frame);
    void apply(Instance& instance, const AnimateFrameObject& record);
    void remove(int id);
    void sortByDepth();
    DisplayObjectPtr instantiate(int symbolId);
    // Whether a clip of `sprite` (a sprite or a button's state) may be made
    // inside this one: it is not already one of its ancestors, and the
    // nesting is not too deep.
    bool mayNest(const SpriteSymbol* sprite) const;

    std::shared_ptr<AnimateLibrary> library_;
    const SpriteSymbol* symbol_;
    std::vector<const SpriteSymbol*> lineage_;
    std::map<int, Instance> instances_;  // by instance id
    std::unordered_map<const DisplayObject*, const Instance*> byObject_;
    int appliedFrame_ = 0;
    bool orderDirty_ = false;
    bool advancing_ = false;
    bool skipNextAdvance_ = false;
};

}  // namespace platform
