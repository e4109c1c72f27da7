// Pictures of vector drawings rasterised ahead, on a thread of their own,
// for frames still to come (ShapeDrawing::rasteriseAhead).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/anim/PictureBudget.h"
#include "platform/anim/ShapeDrawing.h"
#include "platform/anim/ShapePicture.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/DisplayRenderer.h"

namespace platform {

// The work of one budget's thread. Everything here is shared with it and
// reached under `lock`, but for `stop`, which it also reads between bands.
// The thread never reaches a drawing or the budget: a job carries copies of
// what rasterising needs, and names its drawing only to hand the picture
// back on the loop's thread.
struct PictureBudget::Ahead {
    struct Job {
        const ShapeDrawing* drawing = nullptr;
        std::vector<double> key;
        PixelRect area;  // in the picture's space; its pixels are held in the budget
        Matrix linear;
        std::optional<ShapeWarp> warp;
        ShapeDrawing::Painter painter;
        ShapeRenderer::ImageLookup images;
        std::uint64_t version = 0;
        std::shared_ptr<ShapePicture> picture;  // once made; null when it could not be
    };

    std::mutex lock;
    std::condition_variable idle;  // the thread has nothing left to do
    std::deque<Job> queued;
    std::vector<Job> made;
    // The job being made: its drawing and picture, and whether the drawing went meanwhile.
    const ShapeDrawing* making = nullptr;
    std::vector<double> makingKey;
    PixelRect makingArea;
    bool makingForgotten = false;
    bool running = false;
    std::atomic<bool> stop{false};
    std::atomic<bool> ready{false};  // `made` holds something
    std::thread thread;

    void run();
    // The job's picture, rasterised a band of rows at a time as the loop's
    // thread would; null when it could not be made or was given up.
    std::shared_ptr<ShapePicture> make(const Job& job) const;
    // Whether a job for the drawing's picture is queued, being made or made.
    bool has(const ShapeDrawing* drawing, const std::vector<double>& key) const;
};

namespace {

std::size_t pixelsOf(const PixelRect& r) { return static_cast<std::size_t>(r.area()); }

}  // namespace

void PictureBudget::Ahead::run() {
    std::unique_lock<std::mutex> guard(lock);
    while (!stop && !queued.empty()) {
        Job job = std::move(queued.front());
        queued.pop_front();
        making = job.drawing;
        makingKey = job.key;
        makingArea = job.area;
        makingForgotten = false;
        guard.unlock();
        job.picture = make(job);
        guard.lock();
        // A job whose drawing went while it was made is dropped here: the
        // loop's thread has given its pixels back already.
        if (!makingForgotten) {
            made.push_back(std::move(job));
            ready = true;
        }
        making = nullptr;
    }
    running = false;
    idle.notify_all();
}

bool PictureBudget::Ahead::has(const ShapeDrawing* drawing, const std::vector<double>& key) const {
    auto same = [&](const Job& j) { return j.drawing == drawing && j.key == key; };
    return (making == drawing && makingKey == key) || std::any_of(queued.begin(), queued.end(), same) ||
           std::any_of(made.begin(), made.end(), same);
}

std::shared_ptr<ShapePicture> PictureBudget::Ahead::make(const Job& job) const {
    const PixelRect& area = job.area;
    const int w = area.x1 - area.x0;
    auto picture = std::make_shared<ShapePicture>(w, area.y1 - area.y0, job.version);
    const ShapeWarp* warp = job.warp ? &*job.warp : nullptr;
    for (int y = area.y0; y < area.y1; y += ShapeDrawing::kBandRows) {
        if (stop) return nullptr;
        const PixelRect band{area.x0, y, area.x1, std::min(area.y1, y + ShapeDrawing::kBandRows)};
        ShapeRenderer renderer(job.images, picture->pixels() + static_cast<std::size_t>(y - area.y0) * w, band,
                               static_cast<std::size_t>(w));
        job.painter(renderer, job.linear, warp);
        if (!renderer.finishPixels()) return nullptr;
    }
    return picture;
}

class ShapeDrawing::Foresight {
public:
    Foresight() : outer_(watching) { watching = this; }
    ~Foresight() { watching = outer_; }
    Foresight(const Foresight&) = delete;
    Foresight& operator=(const Foresight&) = delete;

    // The walk of this thread's innermost foresight, if any.
    static thread_local Foresight* watching;

    // The next frame's walk begins, `time` ms after the first's.
    void nextFrame(double time) {
        time_ = time;
        ++frame_;
    }
    void saw(ShapeDrawing& drawing, View view, const ShapeWarp* warp);
    // Asks for the pictures of the views that lasted to be kept.
    void launch();

private:
    struct Seen {
        ShapeDrawing* drawing;
        View view;  // its warp is `warp`, set when it is used
        std::optional<ShapeWarp> warp;
        int frames;
        double firstTime, lastTime;
        int lastFrame;
    };
    Foresight* outer_;
    std::vector<Seen> seen_;
    std::map<std::pair<const ShapeDrawing*, std::vector<double>>, std::size_t> index_;
    double time_ = 0;
    int frame_ = 0;
};

thread_local ShapeDrawing::Foresight* ShapeDrawing::Foresight::watching = nullptr;

ShapeDrawing::Foresight* ShapeDrawing::foresight() { return Foresight::watching; }

void ShapeDrawing::showAhead(Foresight& walk, const Matrix& m, const ShapeWarp* warp, int targetWidth,
                             int targetHeight) {
    budget_->fitTarget(targetWidth, targetHeight);
    View view;
    if (viewOf(m, warp, targetWidth, targetHeight, view)) walk.saw(*this, std::move(view), warp);
}

void ShapeDrawing::Foresight::saw(ShapeDrawing& drawing, View view, const ShapeWarp* warp) {
    auto [at, fresh] = index_.try_emplace({&drawing, view.key}, seen_.size());
    if (!fresh) {
        Seen& s = seen_[at->second];
        if (s.lastFrame != frame_) {
            ++s.frames;
            s.lastTime = time_;
            s.lastFrame = frame_;
        }
        return;
    }
    view.warp = nullptr;
    seen_.push_back({&drawing, std::move(view), warp ? std::optional<ShapeWarp>(*warp) : std::nullopt, 1, time_, time_,
                     frame_});
}

void ShapeDrawing::Foresight::launch() {
    constexpr double kNoTime = std::numeric_limits<double>::quiet_NaN();
    std::vector<PictureBudget*> asked;
    for (Seen& s : seen_) {
        ShapeDrawing& drawing = *s.drawing;
        PictureBudget& budget = *drawing.budget_;
        const bool timed = budget.movieFrameMs_ > 0;
        if (!budget.lastsToKeep(s.frames, timed ? s.firstTime : kNoTime, timed ? s.lastTime : kNoTime)) continue;
        if (drawing.findKept(s.view.key)) continue;
        s.view.warp = s.warp ? &*s.warp : nullptr;
        const PixelRect area = drawing.areaOf(s.view);
        const std::size_t need = pixelsOf(area);
        // Only into room there is: nothing kept makes way for a picture
        // that may never be shown.
        if (need == 0 || need > budget.maxPixels_ || budget.held_ > budget.maxPixels_ - need) continue;
        if (!budget.ahead_) budget.ahead_ = std::make_shared<PictureBudget::Ahead>();
        {
            std::lock_guard<std::mutex> guard(budget.ahead_->lock);
            if (budget.ahead_->has(&drawing, s.view.key)) continue;
            budget.ahead_->queued.push_back({&drawing, s.view.key, area, s.view.linear, s.warp, drawing.painter_,
                                             drawing.images_, BitmapData::nextVersion(), nullptr});
        }
        budget.held_ += need;
        if (std::find(asked.begin(), asked.end(), &budget) == asked.end()) asked.push_back(&budget);
    }
    for (PictureBudget* budget : asked) budget->startAhead();
}

void ShapeDrawing::rasteriseAhead(DisplayObject& shown, const Matrix& m, int width, int height, double fps,
                                  int frames) {
    if (width <= 0 || height <= 0 || frames <= 0 || !(fps > 0)) return;
    Foresight walk;
    try {
        // A target that records touches none of its pixels.
        RenderTarget target(width, height);
        std::vector<DrawRecord> records;
        const double step = 1000.0 / fps;
        for (int k = 0; k < frames; ++k) {
            if (k > 0) shown.advanceTime(static_cast<int>(std::floor(k * step) - std::floor((k - 1) * step)));
            walk.nextFrame(k * step);
            records.clear();
            target.setRecorder(&records);
            renderDisplayObject(shown, target, m);
            target.setRecorder(nullptr);
        }
    } catch (const std::bad_alloc&) {
        return;  // no memory to look ahead with: the frames rasterise as they come
    }
    walk.launch();
}

void PictureBudget::startAhead() {
    Ahead& ahead = *ahead_;
    {
        std::lock_guard<std::mutex> guard(ahead.lock);
        if (ahead.running || ahead.queued.empty()) return;
    }
    // The thread that ran last has left its loop: it ends at once.
    if (ahead.thread.joinable()) ahead.thread.join();
    {
        std::lock_guard<std::mutex> guard(ahead.lock);
        ahead.running = true;
    }
    try {
        ahead.thread = std::thread([shared = ahead_] { shared->run(); });
    } catch (const std::system_error&) {
        // No thread to be had: nothing is made ahead, and what was asked
        // for gives its room back.
        std::lock_guard<std::mutex> guard(ahead.lock);
        for (const Ahead::Job& job : ahead.queued) held_ -= pixelsOf(job.area);
        ahead.queued.clear();
        ahead.running = false;
    }
}

PictureBudget::~PictureBudget() {
    if (!ahead_) return;
    ahead_->stop = true;
    if (ahead_->thread.joinable()) ahead_->thread.join();
}

void PictureBudget::waitAhead() {
    if (!ahead_) return;
    std::unique_lock<std::mutex> guard(ahead_->lock);
    ahead_->idle.wait(guard, [this] { return !ahead_->running; });
}

void PictureBudget::adoptAhead() {
    if (!ahead_ || !ahead_->ready.load(std::memory_order_acquire)) return;
    std::vector<Ahead::Job> made;
    {
        std::lock_guard<std::mutex> guard(ahead_->lock);
        made.swap(ahead_->made);
        ahead_->ready = false;
    }
    for (Ahead::Job& job : made) {
        // The drawing is still there: one that goes forgets its jobs first.
        auto found = std::find(drawings_.begin(), drawings_.end(), job.drawing);
        ShapeDrawing* drawing = found != drawings_.end() ? *found : nullptr;
        if (!drawing || !job.picture || drawing->findKept(job.key) ||
            drawing->kept_.size() >= ShapeDrawing::kMaxPictures) {
            held_ -= pixelsOf(job.area);
            continue;
        }
        drawing->kept_.push_back({std::move(job.key), std::move(job.picture), job.area, drawing->tick(), frames_});
    }
}

void PictureBudget::forgetAhead(const ShapeDrawing* drawing) {
    if (!ahead_) return;
    std::lock_guard<std::mutex> guard(ahead_->lock);
    auto forget = [&](auto& jobs) {
        for (auto it = jobs.begin(); it != jobs.end();) {
            if (it->drawing != drawing) {
                ++it;
                continue;
            }
            held_ -= pixelsOf(it->area);
            it = jobs.erase(it);
        }
    };
    forget(ahead_->queued);
    forget(ahead_->made);
    if (ahead_->making == drawing && !ahead_->makingForgotten) {
        ahead_->makingForgotten = true;
        // Its pixels are given back now; the thread drops the picture.
        held_ -= pixelsOf(ahead_->makingArea);
    }
}

}  // namespace platform
