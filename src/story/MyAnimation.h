#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/Event.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"
#include "shell/F_ETC.h"

class MorunaNovel;
class MyEffect;

// Plays one picture-sequence list (the opening, the title, an ending) step
// by step. A picture step shows a picture, replacing the previous one or laid
// over it, optionally with a colour effect; a movie step plays the root
// timeline of an animation library. Three layers, bottom to top: the movie,
// the back picture (the previous picture under an over-drawn one) and the
// current picture.
//
// The player moves on only when told (`nextStart`). It reports the end of a
// movie itself; a picture step's effect reports its own end.
class MyAnimation : public platform::Sprite {
public:
    // A loaded list: the step ids in order and the list's map, completed by
    // the loader (picture paths, over-draw flags, per-step effect parameters).
    struct ListInfo {
        using Value = std::variant<std::monostate, std::string, bool, std::shared_ptr<AnimeBase>>;
        std::vector<std::string> ids;
        std::map<std::string, Value> datas;

        bool has(const std::string& key) const { return datas.count(key) != 0; }
        // The text under the key; none when missing or not a text.
        std::optional<std::string> text(const std::string& key) const;
        // True only for a stored flag that is true.
        bool flag(const std::string& key) const;
        // The parameter object under the key, or null.
        std::shared_ptr<AnimeBase> animeBase(const std::string& key) const;
    };

    MyAnimation(Key key, MorunaNovel* main);
    static std::shared_ptr<MyAnimation> create(MorunaNovel* main) { return std::make_shared<MyAnimation>(Key{}, main); }
    ~MyAnimation() override;

    // Loads a list, replacing the one held: picture names become paths of
    // the current picture set, every step gets its over-draw flag, and every
    // "_anime" text its own copy of the parsed parameters.
    void add_list_forDataBase(const std::string& id, const std::optional<std::string>& text);
    void clearStart();
    // Plays the step at allInfo_c, then advances allInfo_c.
    void start();
    void nextStart();
    // Merges an over-drawn step into one picture; true when steps remain.
    bool stop();
    // Jumps to the picture the list would show after its last step.
    void stopAll();
    void end();
    void new_init();
    void effectStart();
    void MoviePlay(const std::string& library);
    // When a list (its text) starts with a movie step, rasterises ahead
    // what the movie's first second shows at the stage's present size, so
    // that starting the list later does not wait for it.
    void prepareMovie(const std::optional<std::string>& text);
    void MovieEnter(platform::Event& event);
    void OverDrawImage();

    MorunaNovel* myMain;
    ListInfo allInfo;
    int allInfo_c = 0;
    std::optional<std::string> now_id;
    std::optional<std::string> now_file;
    std::shared_ptr<AnimeBase> now_animeBase;
    std::shared_ptr<platform::MovieClip> myMovie;
    std::shared_ptr<platform::Bitmap> backImage;
    std::shared_ptr<platform::Bitmap> myImage;
    std::unique_ptr<MyEffect> myEffect;
    std::string AnimationID;

    // Ids of the two kinds of step that show something; any other id is an
    // empty step, which shows nothing and still takes its place in the order.
    static bool isPictureStep(const std::string& id) { return id.compare(0, 3, "img") == 0; }
    static bool isMovieStep(const std::string& id) { return id == "movie"; }
};
