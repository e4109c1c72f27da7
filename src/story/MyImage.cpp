#include "MyImage.h"

#include "MorunaNovel.h"
#include "MyEffect.h"

MyImage::MyImage(Key key, MorunaNovel* main, const std::string& label)
    : Sprite(key), myMain(main), label_(label) {}

MyImage::~MyImage() = default;

void MyImage::setting(int width, int height) {
    myImageBitmap_back =
        platform::Bitmap::create(std::make_shared<platform::BitmapData>(width, height, true, 0x00CCCCCC));
    addChild(myImageBitmap_back);
    myImageBitmap =
        platform::Bitmap::create(std::make_shared<platform::BitmapData>(width, height, true, 0x00CCCCCC));
    addChild(myImageBitmap);
    myEffect = std::make_unique<MyEffect>(myMain);
    myEffect_fadeout = std::make_unique<MyEffect>(myMain);
    auto fade = std::make_shared<AnimeBase>();
    fade->delay = 10;
    fade->repeatCount = 10;
    fade->repeatType = ANIME_REPEAT_TYPE::FIN;
    fade->colorList = AnimeBase::defaultColorList();
    myEffect_fadeout->setting(myImageBitmap, fadeoutID(), fade);
}

void MyImage::show(const std::string& path) {
    if (!myImageBitmap) return;
    pending_.reset();
    showNow(path);
    visible = true;
}

void MyImage::showLater(const std::string& path) {
    if (!myImageBitmap) return;
    pending_ = path;
    visible = true;
}

void MyImage::showPending() {
    if (!pending_) return;
    const std::string path = std::move(*pending_);
    pending_.reset();
    showNow(path);
}

// The slot shows its own copy of the picture, drawn onto a transparent
// white canvas. Every picture read is a new one that nobody else holds, so
// it becomes that copy itself: drawing it onto transparent pixels would copy
// each pixel that shows and leave the fully transparent ones transparent
// white, which is all that is done to it here. A picture can take 64 MiB;
// the front picture is let go first, so that two never coexist.
void MyImage::showNow(const std::string& path) {
    myImageBitmap->bitmapData = std::make_shared<platform::BitmapData>(0, 0);
    platform::BitmapDataPtr picture = myMain->getImage(path);
    if (picture->solid()) {
        if ((picture->solidColor() >> 24) == 0)
            picture = std::make_shared<platform::BitmapData>(picture->width(), picture->height(), true, 0x00FFFFFF);
    } else {
        if (picture.use_count() > 1) picture = picture->clone();
        std::uint32_t* pixel = picture->pixels();
        for (std::size_t i = 0, n = std::size_t(picture->width()) * picture->height(); i < n; ++i)
            if ((pixel[i] >> 24) == 0) pixel[i] = 0x00FFFFFF;
    }
    myImageBitmap->bitmapData = picture;
}

void MyImage::hide() {
    visible = false;
    if (animeF && myEffect) myEffect->end();
    if (myEffect_fadeout) myEffect_fadeout->end();
}

void MyImage::fadeout_start(const std::string& from, const std::string& to) {
    if (!myImageBitmap) return;
    pending_.reset();
    myImageBitmap_back->visible = true;
    // The pictures shown so far are let go before the new ones are read.
    myImageBitmap_back->bitmapData = myImageBitmap->bitmapData = std::make_shared<platform::BitmapData>(0, 0);
    myImageBitmap_back->bitmapData = myMain->getImage(to);
    myImageBitmap->bitmapData = myMain->getImage(from);
    if (animeF) myEffect->end();
    myEffect_fadeout->new_init();
    myEffect_fadeout->start();
}

void MyImage::fadeout_end() {
    if (!myImageBitmap) return;
    pending_.reset();
    myImageBitmap->bitmapData = myImageBitmap_back->bitmapData;
    myImageBitmap->setColorTransform(myImageBitmap_back->colorTransform());
    myImageBitmap_back->visible = false;
    if (animeF) {
        myEffect->new_init();
        myEffect->start();
    }
}

void MyImage::settingAnime_forString(const std::string& text) { settingAnime(F_ETC::getAnimeBase_forString(text)); }

void MyImage::settingAnime(std::shared_ptr<AnimeBase> parameters) {
    if (!myEffect) return;
    myEffect->setting(myImageBitmap, "myImage", std::move(parameters));
    settingF = true;
}

void MyImage::startAnime() {
    if (!settingF || !myEffect) return;
    myEffect->new_init();
    myEffect->start();
    animeF = true;
}

void MyImage::removeAnime() {
    if (animeF && myEffect) myEffect->end();
    animeF = false;
}
