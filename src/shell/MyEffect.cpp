/*
 * Drives a colour animation by timer ticks. setting stores and corrects the parameters and arms
 * the timer, new_init paints the first colour set and computes the first segment, and start
 * attaches the tick and completion handlers. Each tick adds the per-tick steps in ColorChangeP to
 * the target's current transform. Each completion either begins the next segment or, past the last
 * set, follows the repeat type. colorC and next_colorC hold a segment's source and destination
 * sets, and setColorChange advances them together.
 */
#include "shell/MyEffect.h"

#include "shell/MorunaNovel.h"

// The timer is built and then held stopped, so nothing ticks until setting, new_init and start
// have run.
MyEffect::MyEffect(MorunaNovel* main) : myTimer(100, 0), myMain(main) { myTimer.stop(); }

MyEffect::~MyEffect() { myTimer.stop(); }

void MyEffect::setting(platform::DisplayObjectPtr target, const std::string& id,
                       std::shared_ptr<AnimeBase> parameters) {
    AnimationID = id;
    MY_ID = "[MyEffect(" + id + ")]";
    AnimationTarget = std::move(target);
    animeBase = parameters ? std::move(parameters) : std::make_shared<AnimeBase>();

    // Non-positive values are raised to a delay of 10 and one tick per segment; absent values stay
    // absent and reach the timer as 0.
    if (animeBase->delay && *animeBase->delay <= 0) animeBase->delay = 10;
    if (animeBase->repeatCount && *animeBase->repeatCount <= 0) animeBase->repeatCount = 1;
    // A list that cannot be walked as segments gets the default fade too.
    if (!animeBase->colorList || animeBase->colorList->size() < 2) animeBase->colorList = AnimeBase::defaultColorList();

    // Each segment lasts repeatCount ticks, delay apart; e.g. repeatCount 4 and delay 10 give four
    // ticks per segment.
    myTimer.repeatCount = animeBase->repeatCount.value_or(0);
    myTimer.setDelay(animeBase->delay.value_or(0));
    myTimer.reset();
}

int MyEffect::colorSetCount() const {
    return animeBase && animeBase->colorList ? static_cast<int>(animeBase->colorList->size()) : 0;
}

std::optional<double> MyEffect::colorValue(int set, int i) const {
    if (set < 0 || set >= colorSetCount()) return std::nullopt;
    const ColorSet& values = (*animeBase->colorList)[set];
    // A set may hold fewer than eight values: a missing element yields none, which new_init leaves
    // at the transform's default and setColorChange counts as 0.
    if (i >= static_cast<int>(values.size())) return std::nullopt;
    return values[i];
}

void MyEffect::new_init() {
    if (!AnimationTarget) return;
    platform::ColorTransform ct;
    // Fields in colour-list order, four multipliers then four offsets, so index i of every set
    // maps to the same field.
    double* fields[8] = {&ct.redMultiplier, &ct.greenMultiplier, &ct.blueMultiplier, &ct.alphaMultiplier,
                         &ct.redOffset,     &ct.greenOffset,     &ct.blueOffset,     &ct.alphaOffset};
    for (int i = 0; i < 8; ++i)
        if (auto v = colorValue(0, i)) *fields[i] = *v;
    AnimationTarget->setColorTransform(ct);
    colorC = 0;
    next_colorC = 1;
    // Afterwards colorC is 1 and next_colorC is 2, with the steps from set 0 to set 1 ready for
    // the first ticks.
    setColorChange();
    myTimer.reset();
}

void MyEffect::setColorChange() {
    // A timer without a tick count would never end a segment; spreading the
    // change over one tick keeps the increments finite.
    double ticks = myTimer.repeatCount > 0 ? myTimer.repeatCount : 1;
    ColorChangeP.assign(8, 0.0);
    for (int i = 0; i < 8; ++i)
        ColorChangeP[i] = (colorValue(next_colorC, i).value_or(0) - colorValue(colorC, i).value_or(0)) / ticks;
    // The pair moves forward here, so the completion handler can compare next_colorC with the set
    // count to see whether another segment exists.
    colorC = next_colorC;
    next_colorC = next_colorC + 1;
}

void MyEffect::start() {
    if (!AnimationTarget) return;
    // These handlers are removed only by end, which a FIN or RE_FIN completion calls.
    myTimer.addEventListener(platform::EventType::TIMER, this, &MyEffect::updateAnimation);
    myTimer.addEventListener(platform::EventType::TIMER_COMPLETE, this, &MyEffect::updateAnimation_Comp);
    myTimer.reset();
    myTimer.start();
}

void MyEffect::end() {
    if (!AnimationTarget) return;
    myTimer.stop();
    if (myTimer.hasEventListener(platform::EventType::TIMER))
        myTimer.removeEventListener(platform::EventType::TIMER, this, &MyEffect::updateAnimation);
    if (myTimer.hasEventListener(platform::EventType::TIMER_COMPLETE))
        myTimer.removeEventListener(platform::EventType::TIMER_COMPLETE, this, &MyEffect::updateAnimation_Comp);
}

void MyEffect::updateAnimation(platform::Event&) {
    if (!AnimationTarget || ColorChangeP.size() < 8) return;
    // Steps add to whatever transform the target has now, not to the stored sets, so any other
    // change to the target's colours is carried along.
    platform::ColorTransform ct = AnimationTarget->colorTransform();
    ct.redMultiplier += ColorChangeP[0];
    ct.greenMultiplier += ColorChangeP[1];
    ct.blueMultiplier += ColorChangeP[2];
    ct.alphaMultiplier += ColorChangeP[3];
    ct.redOffset += ColorChangeP[4];
    ct.greenOffset += ColorChangeP[5];
    ct.blueOffset += ColorChangeP[6];
    ct.alphaOffset += ColorChangeP[7];
    AnimationTarget->setColorTransform(ct);
}

void MyEffect::updateAnimation_Comp(platform::Event&) {
    // With 3 sets, the completions after segments 0→1 and 1→2 see next_colorC 2 and then 3; only
    // the second falls through to the repeat type.
    if (next_colorC < colorSetCount()) {
        nextColor_changeStart();
        return;
    }
    ANIME_REPEAT_TYPE type = animeBase ? animeBase->repeatType : ANIME_REPEAT_TYPE::NONE;
    switch (type) {
        case ANIME_REPEAT_TYPE::LOOP:
        case ANIME_REPEAT_TYPE::RE_LOOP:
            // Setting only the destination makes the next segment run from the last set back to
            // set 0, after which the walk goes on from set 1.
            next_colorC = 0;
            nextColor_changeStart();
            break;
        case ANIME_REPEAT_TYPE::FIN:
        case ANIME_REPEAT_TYPE::RE_FIN: {
            end();
            std::string id = AnimationID;  // the report may reconfigure this effect
            if (myMain) myMain->AnimationStop(id);
            break;
        }
        // The timer stays complete and the handlers stay attached; the target keeps the last set's
        // colours.
        case ANIME_REPEAT_TYPE::NONE:
            break;
    }
}

void MyEffect::TargetClear() {
    // Puts a default-constructed transform on the target; the timer and handlers are left as they
    // are.
    if (AnimationTarget) AnimationTarget->setColorTransform(platform::ColorTransform{});
}

void MyEffect::nextColor_changeStart() {
    setColorChange();
    // Reset before start, so the new segment counts its ticks from zero.
    myTimer.reset();
    myTimer.start();
}
