/*
 * Each tick clears what the last one drew, then moves every copy down by the record's step plus
 * random jitter and draws it with its own colour transform. Copies that left the design area or
 * faded below zero alpha respawn at a random start point. While a stop is pending they are retired
 * instead, and the layer ends once all are retired in the same tick.
 */
#include "story/MyItem_orginal.h"

#include <cmath>

#include "platform/core/Runtime.h"
#include "shell/MorunaNovel.h"

MyItem_orginal::MyItem_orginal(Key key, MorunaNovel* main)
    : MyItem(key, main), kazari_tokeruPLINE(static_cast<int>(std::floor(main->basic_height / 3.0))) {}

int MyItem_orginal::newFadeLine() {
    return kazari_tokeruPLINE + platform::Runtime::current().random(kazari_tokeruPLINE);
}

void MyItem_orginal::setImage() {
    MyItem::setImage();
    // Cleared first so entries for copies beyond a smaller kazari_max do not linger.
    kazari_bmpD.clear();
    kazari_transColor.clear();
    kazari_tokeruP.clear();
    for (int i = 0; i < kazari_max; ++i) {
        kazari_bmpD[i] = kazari_moto;
        kazari_transColor[i] = platform::ColorTransform{};
        kazari_tokeruP[i] = newFadeLine();
    }
}

void MyItem_orginal::updateAnimation(platform::Event&) {
    platform::BitmapData& target = canvas();
    clearCanvas();
    platform::Runtime& runtime = platform::Runtime::current();
    const double width = myMain->basic_width;
    const double height = myMain->basic_height;

    int retired = 0;
    for (int i = 0; i < kazari_max; ++i) {
        auto stored = kazari_moveP.find(i);
        // A copy that has never moved starts outside the design area, so it respawns.
        platform::Point p = stored != kazari_moveP.end() ? stored->second : platform::Point{height + 1, width + 1};
        // A layer started before its picture was set draws the plain
        // decoration picture with a fresh transform.
        auto picture = kazari_bmpD.find(i);
        const platform::BitmapData& source = picture != kazari_bmpD.end() ? *picture->second : *kazari_moto;
        // Indexing creates a default transform for a copy that has none yet.
        platform::ColorTransform& colour = kazari_transColor[i];

        // Faded below zero counts as gone, like leaving the area.
        const bool outside = p.y > height || p.x < 0 || p.x > width || colour.alphaMultiplier < 0;
        if (outside) {
            if (stopF) {
                ++retired;
                // A retired copy is neither drawn nor stored, so it stays outside on later ticks.
                continue;
            }
            colour.alphaMultiplier = 1.0;
            kazari_tokeruP[i] = newFadeLine();
            p.y = runtime.random(motion.yp_start);
            p.x = runtime.random(motion.xp_start);
        }
        const int yr = runtime.random(motion.yp_random);
        const int yr2 = runtime.random(motion.yp_random2);
        // A respawned copy moves in the same tick, so it is first drawn one step below its start
        // point.
        p.y = p.y + (motion.yp + yr + yr2);

        platform::Matrix m;
        m.translate(p.x, p.y);
        auto line = kazari_tokeruP.find(i);
        if (line != kazari_tokeruP.end() && p.y > line->second) colour.alphaMultiplier -= 0.1;
        target.draw(source, &m, &colour, platform::BlendMode::LAYER, nullptr, false);
        // Recorded so the next clearCanvas clears only this area.
        noteCopy(p, source.width(), source.height());
        kazari_moveP[i] = p;
    }
    tickDrawn();
    if (stopF && retired >= kazari_max) stop_fin();
}
