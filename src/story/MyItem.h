#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Timer.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObject.h"

class MorunaNovel;

// The decoration layer: copies of one small picture drifting across a
// canvas, redrawn on every tick of the layer's own timer. Its parameters come
// from a decoration file (a JSON object), its picture from the current
// picture set.
class MyItem : public platform::Bitmap {
public:
    // One value of the record: absent (a JSON null), a number (defaults and
    // design sizes) or the text form of what the file held.
    using InfoValue = std::variant<std::monostate, double, std::string>;
    using Info = std::map<std::string, InfoValue>;

    // Copies beyond this are not made: a file asking for more would stall
    // every tick for nothing anyone could see.
    static constexpr int kMaxCopies = 10000;

    MyItem(Key key, MorunaNovel* main);
    static std::shared_ptr<MyItem> create(MorunaNovel* main) { return std::make_shared<MyItem>(Key{}, main); }
    ~MyItem() override;

    // Reads a decoration file's text and applies it. Text that is not JSON
    // throws, naming `path` (the file the text came from); a missing file (no
    // text) gives the defaults of an empty object but no copies, and one line
    // on standard error.
    void setting_forString(const std::optional<std::string>& text, const std::string& path = "");
    // Applies a record: a new canvas, the number of copies, the tick interval.
    void setting(const Info& record);
    // Loads the decoration picture from the current picture set.
    virtual void setImage();
    void start();
    // Requests a stop: copies that leave the area are retired, and the layer
    // ends when none is left.
    void stop();
    void stop_fin();
    // One tick.
    virtual void updateAnimation(platform::Event& event);
    std::string getImageFile() const;

    // How the record's values are read at each use.
    static int integerRead(const InfoValue& value);
    static double numberRead(const InfoValue& value);
    static bool isAbsent(const InfoValue& value) { return std::holds_alternative<std::monostate>(value); }

    MorunaNovel* myMain;
    std::optional<Info> info;
    platform::BitmapDataPtr kazari_moto;
    int kazari_max = 5;
    std::map<int, platform::Point> kazari_moveP;
    platform::Timer myTimer;
    bool stopF = false;

protected:
    // The record's values as a tick uses them, read once when the record is
    // applied (the record changes only then).
    struct Motion {
        std::optional<double> areaWidth;  // none when the record holds it as absent
        std::optional<double> areaHeight;
        int xp_start = 0;
        int yp_start = 0;
        double xp = 0;
        double yp = 0;
        int xp_random = 0;
        int xp_random2 = 0;
        int yp_random = 0;
        int yp_random2 = 0;
    };
    Motion motion;

    // The canvas every tick draws on (this bitmap's own picture).
    platform::BitmapData& canvas() { return *bitmapData; }
    // A tick starts from a clear canvas. Only what the last tick drew is
    // cleared (unless something else drew on the canvas since), so a tick
    // costs what its copies cover, not the whole canvas.
    void clearCanvas();
    // Notes a copy drawn at `p`, `width` by `height` pixels.
    void noteCopy(const platform::Point& p, int width, int height);
    // Called when a tick's drawing is done.
    void tickDrawn();
    // A value of the record; absent when there is no record or no such key.
    const InfoValue& infoValue(const std::string& key) const;

private:
    void canvasIsNew();
    // Clear since the last tick (or new), and not drawn on from elsewhere.
    bool canvasUntouched();

    std::vector<platform::PixelRect> drawnAreas_;
    std::uint64_t versionAfterTick_ = 0;  // the canvas's version when the last tick ended
    bool canvasClear_ = true;             // a new canvas, not drawn on yet
};
