#include "story/MyItem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/core/JsonText.h"
#include "platform/core/NumberText.h"
#include "platform/core/Runtime.h"
#include "shell/MorunaNovel.h"

namespace {

bool isBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int saturate(double v) {
    if (!(v == v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(v);  // toward zero
}

// A record value as text, as the file would have written it: numbers in
// their shortest decimal form, absent values as "null".
std::string textForm(const MyItem::InfoValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* number = std::get_if<double>(&value)) {
        if (std::isfinite(*number) && *number == std::trunc(*number) && std::fabs(*number) < 1e15)
            return std::to_string(static_cast<long long>(*number));
        return nlohmann::json(*number).dump();
    }
    return "null";
}

// The text form of a parsed JSON value; a JSON null is absent. Lists and
// objects keep their JSON text, which reads as no number.
MyItem::InfoValue fromJson(const nlohmann::json& value) {
    if (value.is_null()) return std::monostate{};
    if (value.is_string()) return value.get<std::string>();
    return value.dump();
}

const char* const kDefaultKeys[] = {"itemScreenWidth", "itemScreenHeight", "kazari_max", "delay",
                                    "xp_start",        "yp_start",         "xp",         "yp",
                                    "xp_random",       "xp_random2",       "yp_random",  "yp_random2"};

// The longest timer interval worth keeping: a larger one never ticks in any
// run, and the timer needs a finite number.
constexpr double kMaxDelay = 2147483647.0;

}  // namespace

MyItem::MyItem(Key key, MorunaNovel* main)
    : platform::Bitmap(key, nullptr),
      myMain(main),
      kazari_moto(std::make_shared<platform::BitmapData>(10, 10, true, 0xFFFFFFFF)),
      myTimer(10, 0) {
    bitmapData = std::make_shared<platform::BitmapData>(100, 100, true, 0x00000000);
    canvasIsNew();
}

MyItem::~MyItem() { myTimer.stop(); }

int MyItem::integerRead(const InfoValue& value) {
    if (const auto* number = std::get_if<double>(&value)) return saturate(*number);
    const auto* text = std::get_if<std::string>(&value);
    if (!text) return 0;
    return platform::clampToInt(platform::leadingInteger(*text).value_or(0));
}

double MyItem::numberRead(const InfoValue& value) {
    if (const auto* number = std::get_if<double>(&value)) return *number;
    const auto* text = std::get_if<std::string>(&value);
    if (!text) return 0;
    const std::string& s = *text;
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    const std::size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) ++digits;
    if (i < s.size() && s[i] == '.') {
        std::size_t j = i + 1, fraction = 0;
        for (; j < s.size() && isDigit(s[j]); ++j) ++fraction;
        if (digits + fraction > 0) {
            i = j;
            digits += fraction;
        }
    }
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j])) ++j;
            i = j;
        }
    }
    // The form is plain decimal by construction; strtod also gives the
    // right infinity or zero for exponents out of range.
    std::string form = s.substr(start, i - start);
    return std::strtod(form.c_str(), nullptr);
}

const MyItem::InfoValue& MyItem::infoValue(const std::string& key) const {
    static const InfoValue absent;
    if (!info) return absent;
    auto it = info->find(key);
    return it == info->end() ? absent : it->second;
}

void MyItem::setting_forString(const std::optional<std::string>& text, const std::string& path) {
    const double designWidth = myMain->basic_width;
    const double designHeight = myMain->basic_height;

    Info record;
    for (const char* key : kDefaultKeys) record[key] = 0.0;
    record["kazari_max"] = 1.0;
    record["filename"] = std::string();

    const std::string file = path.empty() ? "decoration file" : "decoration file " + path;
    nlohmann::json parsed = nlohmann::json::object();
    if (!text) {
        // Without its file the layer has nothing to show: no copies, rather
        // than the default record's one copy resting at the top-left corner.
        std::cerr << file << " missing: the layer shows nothing\n";
        record["kazari_max"] = 0.0;
    } else {
        try {
            parsed = platform::parseJson<nlohmann::json>(*text);
        } catch (const nlohmann::json::exception& e) {
            throw std::runtime_error(file + " is not valid JSON: " + e.what());
        }
    }
    if (parsed.is_object()) {
        for (const auto& [key, value] : parsed.items()) {
            InfoValue stored = fromJson(value);
            if (const auto* form = std::get_if<std::string>(&stored)) {
                if (*form == "%stage_width%")
                    stored = designWidth;
                else if (*form == "%stage_height%")
                    stored = designHeight;
            }
            record[key] = std::move(stored);
        }
    }
    // A size of 0 (also absent from the file, or no number) means the whole design.
    if (!isAbsent(record["itemScreenWidth"]) && numberRead(record["itemScreenWidth"]) == 0)
        record["itemScreenWidth"] = designWidth;
    if (!isAbsent(record["itemScreenHeight"]) && numberRead(record["itemScreenHeight"]) == 0)
        record["itemScreenHeight"] = designHeight;
    setting(record);
}

void MyItem::setting(const Info& record) {
    info = record;

    const int width = integerRead(infoValue("itemScreenWidth"));
    const int height = integerRead(infoValue("itemScreenHeight"));
    if (!platform::BitmapData::sizeAllowed(std::max(width, 0), std::max(height, 0)))
        throw std::runtime_error("decoration canvas of " + std::to_string(width) + " by " + std::to_string(height) +
                                 " pixels is too large");
    bitmapData = std::make_shared<platform::BitmapData>(width, height, true, 0x00000000);
    canvasIsNew();

    kazari_max = integerRead(infoValue("kazari_max"));
    if (kazari_max > kMaxCopies) {
        std::cerr << "decoration file asks for " << kazari_max << " copies; the layer draws " << kMaxCopies << "\n";
        kazari_max = kMaxCopies;
    }

    double delay = numberRead(infoValue("delay"));
    if (!(delay <= kMaxDelay)) delay = kMaxDelay;
    myTimer.setDelay(delay);
    myTimer.reset();

    auto edge = [this](const char* key) -> std::optional<double> {
        const InfoValue& v = infoValue(key);
        if (isAbsent(v)) return std::nullopt;
        return numberRead(v);
    };
    motion.areaWidth = edge("itemScreenWidth");
    motion.areaHeight = edge("itemScreenHeight");
    motion.xp_start = integerRead(infoValue("xp_start"));
    motion.yp_start = integerRead(infoValue("yp_start"));
    motion.xp = numberRead(infoValue("xp"));
    motion.yp = numberRead(infoValue("yp"));
    motion.xp_random = integerRead(infoValue("xp_random"));
    motion.xp_random2 = integerRead(infoValue("xp_random2"));
    motion.yp_random = integerRead(infoValue("yp_random"));
    motion.yp_random2 = integerRead(infoValue("yp_random2"));
}

void MyItem::setImage() { kazari_moto = myMain->getImage(myMain->getImageDir() + textForm(infoValue("filename"))); }

void MyItem::start() {
    myTimer.addEventListener(platform::EventType::TIMER, this, &MyItem::updateAnimation);
    stopF = false;
    // A layer without copies over a clear canvas has nothing to draw: its
    // ticks would only wake the loop to change nothing.
    if (kazari_max > 0 || !canvasUntouched()) myTimer.start();
}

void MyItem::stop() { stopF = true; }

void MyItem::stop_fin() {
    myTimer.stop();
    myTimer.removeEventListener(platform::EventType::TIMER, this, &MyItem::updateAnimation);
}

void MyItem::canvasIsNew() {
    drawnAreas_.clear();
    versionAfterTick_ = canvas().version();
    canvasClear_ = true;
}

bool MyItem::canvasUntouched() { return canvasClear_ && canvas().version() == versionAfterTick_; }

void MyItem::clearCanvas() {
    platform::BitmapData& target = canvas();
    if (canvasUntouched()) return;
    if (target.version() != versionAfterTick_) {
        // Drawn on from elsewhere, or a canvas this layer has not drawn on.
        target.fillRect(target.rect(), 0x00000000);
    } else {
        for (const platform::PixelRect& r : drawnAreas_)
            target.fillRect({double(r.x0), double(r.y0), double(r.x1 - r.x0), double(r.y1 - r.y0)}, 0x00000000);
    }
    drawnAreas_.clear();
}

void MyItem::noteCopy(const platform::Point& p, int width, int height) {
    // Every pixel the copy may touch, whichever way its edges round.
    drawnAreas_.push_back(platform::PixelRect::covering({p.x, p.y, double(width), double(height)}));
}

void MyItem::tickDrawn() {
    versionAfterTick_ = canvas().version();
    canvasClear_ = drawnAreas_.empty();
    // Without copies the canvas now stays clear: further ticks would change
    // nothing (start() starts the timer again).
    if (kazari_max <= 0) myTimer.stop();
}

void MyItem::updateAnimation(platform::Event&) {
    platform::BitmapData& target = canvas();
    clearCanvas();
    platform::Runtime& runtime = platform::Runtime::current();
    const platform::BitmapData& picture = *kazari_moto;
    const platform::Rectangle pictureRect = picture.rect();
    // Each pixel's alpha is taken with that of the pixel one to the right
    // and one down, which softens the copy's lower right edge.
    const platform::Point alphaPoint{1, 1};

    int retired = 0;
    for (int i = 0; i < kazari_max; ++i) {
        auto stored = kazari_moveP.find(i);
        // A copy that has never moved starts outside the area, so it respawns.
        platform::Point p = stored != kazari_moveP.end()
                                ? stored->second
                                : platform::Point{motion.areaHeight.value_or(0) + 1, motion.areaWidth.value_or(0) + 1};
        // Copies above the top edge count as inside.
        const bool outside =
            (motion.areaHeight && p.y > *motion.areaHeight) || p.x < 0 || (motion.areaWidth && p.x > *motion.areaWidth);
        if (outside) {
            if (stopF) {
                ++retired;
                continue;
            }
            p.y = runtime.random(motion.yp_start);
            p.x = runtime.random(motion.xp_start);
        }
        const int xr = runtime.random(motion.xp_random);
        const int xr2 = runtime.random(motion.xp_random2);
        p.x = p.x + (motion.xp + xr + xr2);
        const int yr = runtime.random(motion.yp_random);
        const int yr2 = runtime.random(motion.yp_random2);
        p.y = p.y + (motion.yp + yr + yr2);
        target.copyPixels(picture, pictureRect, p, &picture, &alphaPoint, true);
        noteCopy(p, picture.width(), picture.height());
        kazari_moveP[i] = p;
    }
    tickDrawn();
    if (stopF && retired >= kazari_max) stop_fin();
}

std::string MyItem::getImageFile() const { return textForm(infoValue("filename")); }
