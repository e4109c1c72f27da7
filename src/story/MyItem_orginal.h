#pragma once
#include <map>

#include "platform/render/Geom.h"
#include "story/MyItem.h"

// The decoration layer whose copies fall straight down over the design area
// from random start points. Each copy fades out below its own fade line (a
// random height in the middle third of the design) and starts again from a
// new start point once it has faded away or left the design area.
class MyItem_orginal : public MyItem {
public:
    MyItem_orginal(Key key, MorunaNovel* main);
    static std::shared_ptr<MyItem_orginal> create(MorunaNovel* main) {
        return std::make_shared<MyItem_orginal>(Key{}, main);
    }

    // Loads the picture, then gives every copy its picture, a fresh colour
    // transform and a new fade line; positions stay.
    void setImage() override;
    void updateAnimation(platform::Event& event) override;

    int kazari_tokeruPLINE = 0;
    std::map<int, int> kazari_tokeruP;
    // The copies share the one decoration picture: none of them is ever
    // changed, the fading lives in each copy's colour transform.
    std::map<int, platform::BitmapDataPtr> kazari_bmpD;
    std::map<int, platform::ColorTransform> kazari_transColor;

private:
    // A fade line: from kazari_tokeruPLINE to twice it, less one.
    int newFadeLine();
};
