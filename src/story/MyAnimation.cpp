#include "story/MyAnimation.h"

#include <algorithm>

#include "platform/anim/ShapeDrawing.h"
#include "platform/assets/Assets.h"
#include "platform/display/Stage.h"
#include "shell/MorunaNovel.h"
#include "shell/MyEffect.h"

namespace {

// A name that already says ".jpg" or ".png" (not at its very start) keeps it;
// any other gets the picture extension.
bool namesItsExtension(const std::string& name) {
    const std::size_t jpg = name.find(".jpg");
    if (jpg != std::string::npos && jpg >= 1) return true;
    const std::size_t png = name.find(".png");
    return png != std::string::npos && png >= 1;
}

// The frame a movie step starts on: past the end of a short timeline, so the
// platform puts it on its last frame and it plays on from the first.
constexpr int kMovieStartFrame = 100;

// Frames of the stage's a movie step is readied for ahead: its first second.
constexpr int kFramesAhead = 30;

}  // namespace

std::optional<std::string> MyAnimation::ListInfo::text(const std::string& key) const {
    auto it = datas.find(key);
    if (it == datas.end()) return std::nullopt;
    if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
    return std::nullopt;
}

bool MyAnimation::ListInfo::flag(const std::string& key) const {
    auto it = datas.find(key);
    if (it == datas.end()) return false;
    const auto* b = std::get_if<bool>(&it->second);
    return b && *b;
}

std::shared_ptr<AnimeBase> MyAnimation::ListInfo::animeBase(const std::string& key) const {
    auto it = datas.find(key);
    if (it == datas.end()) return nullptr;
    const auto* p = std::get_if<std::shared_ptr<AnimeBase>>(&it->second);
    return p ? *p : nullptr;
}

MyAnimation::MyAnimation(Key key, MorunaNovel* main)
    : Sprite(key),
      myMain(main),
      myMovie(platform::MovieClip::create()),
      backImage(platform::Bitmap::create(std::make_shared<platform::BitmapData>(1, 1))),
      myImage(platform::Bitmap::create(std::make_shared<platform::BitmapData>(1, 1))),
      myEffect(std::make_unique<MyEffect>(main)) {
    addChild(myMovie);
    addChild(backImage);
    addChild(myImage);
}

MyAnimation::~MyAnimation() {
    if (myMovie) myMovie->removeEventListener(platform::EventType::ENTER_FRAME, this, &MyAnimation::MovieEnter);
}

void MyAnimation::add_list_forDataBase(const std::string& id, const std::optional<std::string>& text) {
    AnimationID = id;
    DataString parsed = F_ETC::getData_forString(text);
    allInfo = ListInfo{};
    allInfo.ids = parsed.ids;
    for (const auto& [key, value] : parsed.datas) {
        if (value)
            allInfo.datas[key] = *value;
        else
            allInfo.datas[key] = std::monostate{};
    }
    if (allInfo.ids.empty()) return;

    const std::string dir = myMain->getImageDir();
    for (const std::string& key : allInfo.ids) {
        if (isPictureStep(key)) {
            // An entry without a value names a picture called "null".
            std::string name = parsed.get(key).value_or("null");
            if (!namesItsExtension(name)) name += myMain->image_exp;
            allInfo.datas[key] = dir + name;
        }

        bool overDraw = false;
        if (parsed.has(key + "_overDraw")) overDraw = parsed.get(key + "_overDraw").value_or("null") == "true";
        allInfo.datas[key + "_overDraw"] = overDraw;

        if (parsed.has(key + "_anime")) {
            // A copy of the shared parameters as they stand now: later parses
            // refill the shared object, never this step's copy.
            std::shared_ptr<AnimeBase> shared =
                F_ETC::getAnimeBase_forString(parsed.get(key + "_anime").value_or("null"));
            allInfo.datas[key + "_animeBase"] = std::make_shared<AnimeBase>(*shared);
        }
    }
}

void MyAnimation::clearStart() {
    allInfo_c = 0;
    start();
}

void MyAnimation::start() {
    now_id.reset();
    if (allInfo_c >= 0 && allInfo_c < static_cast<int>(allInfo.ids.size())) now_id = allInfo.ids[allInfo_c];
    const std::string id = now_id.value_or("null");
    now_file = now_id ? allInfo.text(id) : std::nullopt;

    if (allInfo.flag(id + "_overDraw")) {
        backImage->bitmapData = myImage->bitmapData;
        backImage->visible = true;
    } else {
        backImage->visible = false;
    }

    now_animeBase = nullptr;
    if (now_id && isPictureStep(id)) {
        myImage->bitmapData = myMain->getImage(now_file.value_or("null"));
        myImage->visible = true;
        if (std::shared_ptr<AnimeBase> parameters = allInfo.animeBase(id + "_animeBase")) {
            now_animeBase = parameters;
            effectStart();
        }
    } else if (now_id && isMovieStep(id)) {
        MoviePlay(now_file.value_or("null"));
        myMovie->gotoAndPlay(kMovieStartFrame);
    }
    ++allInfo_c;
}

void MyAnimation::nextStart() { start(); }

bool MyAnimation::stop() {
    OverDrawImage();
    return allInfo_c < static_cast<int>(allInfo.ids.size());
}

void MyAnimation::stopAll() {
    if (backImage->visible) {
        myImage->bitmapData = backImage->bitmapData;
        backImage->visible = false;
    }
    const int count = static_cast<int>(allInfo.ids.size());
    for (int i = allInfo_c - 1; i < count;) {
        allInfo_c = i;
        const std::optional<std::string> key = i >= 0 ? std::optional<std::string>(allInfo.ids[i]) : std::nullopt;
        ++i;
        if (!key || !isPictureStep(*key)) continue;  // movies and empty steps leave no picture
        const std::string path = allInfo.text(*key).value_or("null");
        if (allInfo.flag(*key + "_overDraw")) {
            auto canvas =
                std::make_shared<platform::BitmapData>(myMain->basic_width, myMain->basic_height, true, 0x00000000);
            const platform::BitmapData& under = *myImage->bitmapData;
            canvas->copyPixels(under, under.rect(), platform::Point{0, 0});
            platform::Matrix identity;
            canvas->draw(*myMain->getImage(path), &identity, nullptr, platform::BlendMode::LAYER, nullptr, false);
            myImage->bitmapData = canvas;
        } else {
            myImage->bitmapData = myMain->getImage(path);
        }
    }
    ++allInfo_c;
    myEffect->TargetClear();
    myEffect->end();
}

void MyAnimation::end() {
    myImage->visible = false;
    myEffect->end();
}

void MyAnimation::new_init() {
    allInfo_c = 0;
    myMovie->visible = false;
    backImage->visible = false;
    myImage->visible = false;
}

void MyAnimation::effectStart() {
    myEffect->setting(myImage, AnimationID, now_animeBase);
    myEffect->new_init();
    myEffect->start();
}

void MyAnimation::MoviePlay(const std::string& library) {
    int index = getChildIndex(myMovie.get());
    if (index < 0) index = 0;
    std::shared_ptr<platform::MovieClip> previous = myMovie;
    // A replaced clip no longer reports: its frames would otherwise keep
    // testing the new clip and report its end once per frame.
    previous->removeEventListener(platform::EventType::ENTER_FRAME, this, &MyAnimation::MovieEnter);

    std::shared_ptr<platform::MovieClip> clip = platform::Assets::current().getMovieClip(library + ":");
    const bool loaded = clip != nullptr;
    // A library that is not loaded has no timeline: the step shows an empty
    // clip and, like an empty step, never ends by itself.
    if (!loaded) clip = platform::MovieClip::create();
    myMovie = clip;
    myMovie->visible = true;
    if (loaded) myMovie->addEventListener(platform::EventType::ENTER_FRAME, this, &MyAnimation::MovieEnter);
    myMovie->gotoAndPlay(1);
    removeChild(previous.get());
    addChildAt(myMovie, std::min(index, numChildren()));
}

void MyAnimation::prepareMovie(const std::optional<std::string>& text) {
    const DataString parsed = F_ETC::getData_forString(text);
    if (parsed.ids.empty() || !isMovieStep(parsed.ids.front())) return;
    platform::Stage* st = stage();
    if (!st) return;
    std::shared_ptr<platform::MovieClip> clip =
        platform::Assets::current().getMovieClip(parsed.get(parsed.ids.front()).value_or("null") + ":");
    if (!clip) return;
    // A clip of its own, started as the movie step starts one, and shown
    // where the step shows it: in this player's place.
    clip->gotoAndPlay(1);
    clip->gotoAndPlay(kMovieStartFrame);
    platform::ShapeDrawing::rasteriseAhead(*clip, concatenatedMatrix(), st->stageWidth(), st->stageHeight(),
                                           st->frameRate, kFramesAhead);
}

void MyAnimation::MovieEnter(platform::Event&) {
    // The report may replace the clip; keep this one alive until it is done.
    std::shared_ptr<platform::MovieClip> clip = myMovie;
    if (clip->currentFrame() != clip->totalFrames() - 1) return;
    clip->stop();
    clip->removeEventListener(platform::EventType::ENTER_FRAME, this, &MyAnimation::MovieEnter);
    myMain->AnimationStop(AnimationID);
}

void MyAnimation::OverDrawImage() {
    if (allInfo_c < 1) return;
    const std::string id = now_id.value_or("null");
    if (!allInfo.flag(id + "_overDraw")) return;
    if (!isPictureStep(id)) return;
    auto canvas = std::make_shared<platform::BitmapData>(myMain->basic_width, myMain->basic_height);
    const platform::BitmapData& back = *backImage->bitmapData;
    canvas->copyPixels(back, back.rect(), platform::Point{0, 0});
    platform::Matrix identity;
    canvas->draw(*myImage->bitmapData, &identity, nullptr, platform::BlendMode::LAYER, nullptr, false);
    backImage->visible = false;
    myImage->bitmapData = canvas;
}
