#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class RenderTarget;
class ShapeDrawing;

// The pixels that the pictures of a group of drawings (those of one
// animation library) may keep between them: `screens` times the pixels of
// the largest target they are drawn into, so that a window twice as large
// keeps the same pictures at twice the scale, up to kMaxPixels. It is never
// exceeded: a picture that finds no room is drawn and forgotten, and room is
// made, least recently used first, only from pictures that the frame before
// did not use.
// Under a compositor a picture left unshown for kIdleFrames frames goes
// even when there is room, and its memory goes back to the system.
class PictureBudget {
public:
    explicit PictureBudget(double screens = kScreens) : screens_(screens) {}
    // Waits for the picture being rasterised ahead, if any, and drops the rest.
    ~PictureBudget();
    PictureBudget(const PictureBudget&) = delete;
    PictureBudget& operator=(const PictureBudget&) = delete;

    std::size_t maxPixels() const { return maxPixels_; }
    std::size_t heldPixels() const { return held_; }
    // Counts a target of width by height pixels among those drawn into.
    void fitTarget(int width, int height);
    // The clock of the movie the drawings play in: `now` gives the loop's
    // time in milliseconds (NaN when there is none any more), and a frame
    // of the movie lasts `movieFrameMs`. With it a picture is kept once it
    // has been shown for longer than a frame of the movie, however few
    // frames the stage drew meanwhile; without it, once shown in a third
    // frame.
    void setMovieClock(std::function<double()> now, double movieFrameMs);
    // Waits until every picture asked to be rasterised ahead
    // (ShapeDrawing::rasteriseAhead) is made (for tests and benchmarks).
    void waitAhead();

    // A movie shows most of its drawings in every frame, and a smaller
    // budget makes it draw them anew.
    static constexpr double kScreens = 4;
    // Whatever the window, the pictures take at most 32 MiB: a screen at
    // 3840 by 2160. Beyond it a large window gains little (what stays still
    // under a movie is drawn once into the compositor's still surface: half
    // as much again saves a tenth of the good ending's CPU there) and would
    // hold four times that.
    static constexpr std::size_t kMaxPixels = std::size_t(8) << 20;
    // Recorded frames a picture is kept unshown; after that it goes, room
    // or not, so that what a movie has left behind does not stay in memory
    // (a second on a 30 frames a second stage: a short loop comes back in time).
    static constexpr std::uint64_t kIdleFrames = 30;

private:
    friend class ShapeDrawing;
    double screens_;
    std::size_t maxPixels_ = 0;
    std::size_t held_ = 0;
    std::uint64_t clock_ = 0;  // counts uses of every drawing, for the least recently used
    // Once a compositor records frames, only its recordings count frames.
    bool recorded_ = false;
    // Frames recorded, and the recording counted last.
    std::uint64_t frames_ = 0;
    std::uint64_t frameRecording_ = 0;
    std::function<double()> movieNow_;
    double movieFrameMs_ = 0;
    // The movie clock's time (NaN without one).
    double movieTime() const;
    // Whether a view shown in `frames` frames, the first and the last at
    // those times of the movie clock, has been shown long enough to be kept.
    bool lastsToKeep(int frames, double firstTime, double lastTime) const;
    // The pictures rasterised ahead, shared with the thread that makes them.
    struct Ahead;
    std::shared_ptr<Ahead> ahead_;
    // Starts the thread that makes the pictures asked for, unless it runs.
    void startAhead();
    // Hands the pictures made ahead to their drawings, to be kept (on the
    // loop's thread; nothing to do is a quick look).
    void adoptAhead();
    // Forgets what is asked for or made ahead for a drawing that goes.
    void forgetAhead(const ShapeDrawing* drawing);
    // Counts a frame when `target` records one not counted yet, and lets
    // go of the pictures left unshown too long.
    void countFrame(const RenderTarget& target);
    std::vector<ShapeDrawing*> drawings_;
};

}  // namespace platform
