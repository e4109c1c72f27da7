#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Timer.h"
#include "platform/display/DisplayObject.h"
#include "shell/F_ETC.h"

class MorunaNovel;

// A timer-driven colour animation over one display object: it walks the
// object's colour transform through the sets of a colour list, a segment of
// `repeatCount` ticks from one set to the next. At the end of the list it
// stops, loops, or (FIN, RE_FIN) ends and reports its id to the controller.
//
// The parameter object is kept by reference: with the shared object of
// F_ETC::getAnimeBase_forString, a later parse anywhere changes the colours
// and repeat type this effect reads from then on.
class MyEffect {
public:
    explicit MyEffect(MorunaNovel* main);
    ~MyEffect();
    MyEffect(const MyEffect&) = delete;
    MyEffect& operator=(const MyEffect&) = delete;

    // Configures a new animation (corrections land in `parameters`); stops the timer.
    void setting(platform::DisplayObjectPtr target, const std::string& id, std::shared_ptr<AnimeBase> parameters);
    // Puts the first colour set on the target and prepares the first segment.
    void new_init();
    // Starts the ticks from a count of zero.
    void start();
    // Stops the ticks; the target keeps its current colours.
    void end();
    void setColorChange();
    void updateAnimation(platform::Event& event);
    void updateAnimation_Comp(platform::Event& event);
    void TargetClear();
    void nextColor_changeStart();
    // Debug output, silent in this build.
    void sys(const std::string& text) {}
    void sysTitle(const std::string& text) {}

    platform::Timer myTimer;
    MorunaNovel* myMain;
    platform::DisplayObjectPtr AnimationTarget;
    std::string AnimationID;
    std::shared_ptr<AnimeBase> animeBase;
    int colorC = 0;
    int next_colorC = 1;
    std::vector<double> ColorChangeP;
    std::string MY_ID = "MyEffect";

private:
    int colorSetCount() const;
    // Element i of set n; none when the set or the element is missing.
    std::optional<double> colorValue(int set, int i) const;
};
