#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/Sprite.h"
#include "shell/F_ETC.h"

class MorunaNovel;
class MyEffect;

// One picture layer of the story screen: a front bitmap showing the current
// picture over a back bitmap that holds the incoming picture during a
// fade-out. It owns a free colour animation of the front bitmap and a fixed
// fade-out (ten ticks of 10 ms from opaque to transparent).
class MyImage : public platform::Sprite {
public:
    MyImage(Key key, MorunaNovel* main, const std::string& label);
    static std::shared_ptr<MyImage> create(MorunaNovel* main, const std::string& label) {
        return std::make_shared<MyImage>(Key{}, main, label);
    }
    ~MyImage() override;

    void setting(int width, int height);
    void show(const std::string& path);
    // Makes the slot visible at once and shows the picture at `path` as
    // `show` does, but reads it only at `showPending`. A chain of events that
    // each name a picture so reads only the picture that stays: the story
    // player shows the pending pictures when its reading stops, before
    // anything is drawn. `show`, `fadeout_start` and `fadeout_end` replace
    // the front picture and drop a pending one.
    void showLater(const std::string& path);
    void showPending();
    void hide();
    void fadeout_start(const std::string& from, const std::string& to);
    void fadeout_end();
    void settingAnime_forString(const std::string& text);
    void settingAnime(std::shared_ptr<AnimeBase> parameters);
    void startAnime();
    void removeAnime();

    // The id this slot's fade-out reports when it ends: "myImage_fadeout"
    // followed by the slot's label, so the controller finishes the fade on
    // the slot that ran it ("myImage_fadeout" for the character slot,
    // "myImage_fadeout_back" for the back slot).
    std::string fadeoutID() const { return "myImage_fadeout" + label_; }

    std::shared_ptr<platform::Bitmap> myImageBitmap;
    std::shared_ptr<platform::Bitmap> myImageBitmap_back;
    MorunaNovel* myMain;
    bool settingF = false;
    bool animeF = false;
    std::unique_ptr<MyEffect> myEffect;
    std::unique_ptr<MyEffect> myEffect_fadeout;

private:
    void showNow(const std::string& path);
    std::string label_;
    std::optional<std::string> pending_;
};
