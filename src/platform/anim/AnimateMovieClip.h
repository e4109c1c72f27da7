#pragma once
#include <map>
#include <memory>
#include <vector>

#include "platform/anim/AnimateSymbols.h"
#include "platform/display/MovieClip.h"

namespace platform {

class AnimateLibrary;

// A movie clip playing a sprite symbol's timeline at its library's frame
// rate. Its children are the instances that the frames create, kept in
// ascending depth (children added by code stay above them). Moving forward
// applies the records of the frames passed; moving back rebuilds the frame
// from the first one, keeping the instances that are still the same
// placement. Nested sprites play on their own.
class AnimateMovieClip : public MovieClip {
public:
    // `lineage`: the sprites this one is nested in, so that a sprite that
    // (directly or not) contains itself is not instantiated forever.
    AnimateMovieClip(std::shared_ptr<AnimateLibrary> library, const SpriteSymbol* symbol,
                     std::vector<const SpriteSymbol*> lineage = {});

    int totalFrames() const override;
    void advanceTime(int elapsedMs) override;

    const SpriteSymbol& symbol() const { return *symbol_; }
    // The filters that the timeline gave an instance (drawing ignores them).
    const std::vector<AnimateFilter>* filtersOf(const DisplayObject* child) const;

protected:
    double frameRate() const override;
    void renderFrame(int frame) override;

private:
    struct Instance {
        int symbolId = 0;
        int depth = 0;
        int createdOnFrame = 0;
        DisplayObjectPtr object;
        std::vector<AnimateFilter> filters;
    };

    void goForward(int frame);
    void rebuild(int frame);
    // Creates (or re-places) the instance of a "create" record; false when
    // the record names nothing that can be shown.
    bool place(const AnimateFrameObject& record, int frame);
    void apply(Instance& instance, const AnimateFrameObject& record);
    void remove(int id);
    void sortByDepth();
    DisplayObjectPtr instantiate(int symbolId);

    std::shared_ptr<AnimateLibrary> library_;
    const SpriteSymbol* symbol_;
    std::vector<const SpriteSymbol*> lineage_;
    std::map<int, Instance> instances_;  // by instance id
    int appliedFrame_ = 0;
    bool orderDirty_ = false;
    bool advancing_ = false;
    bool skipNextAdvance_ = false;
};

}  // namespace platform
