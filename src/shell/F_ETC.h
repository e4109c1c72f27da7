#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/text/TextFormat.h"
#include "shell/ANIME_REPEAT_TYPE.h"

namespace platform {
class SimpleButton;
class TextField;
}  // namespace platform

// One colour set: the eight colour-transform values in constructor order
// (red, green, blue, alpha multiplier, then the four offsets). An element may
// be missing (a short list, or a value that is not a number).
using ColorSet = std::vector<std::optional<double>>;
using ColorList = std::vector<ColorSet>;

// Parameters of a colour effect. Fields may be absent when a caller builds
// the object itself; the effect fills in what it needs.
struct AnimeBase {
    std::optional<int> delay = 10;
    std::optional<int> repeatCount = 0;
    ANIME_REPEAT_TYPE repeatType = ANIME_REPEAT_TYPE::LOOP;
    std::optional<ColorList> colorList;

    AnimeBase();
    // Opaque to fully transparent: the list every effect falls back on.
    static ColorList defaultColorList();
};

// The result of parsing a data string: every entry under its final key
// (absent value for an entry without "="), and the plain keys in text order.
struct DataString {
    std::map<std::string, std::optional<std::string>> datas;
    std::vector<std::string> ids;

    bool has(const std::string& key) const { return datas.count(key) != 0; }
    // The value under the key; none when the key is missing or has no value.
    std::optional<std::string> get(const std::string& key) const;
};

// Static helpers shared by the controller and the story player.
class F_ETC {
public:
    F_ETC() = delete;

    // ---- Data strings, text split and integer reading ----

    // Parses "key=value&key=value..." into ordered ids and a map. Repeated
    // keys are numbered ("op", "op1", "op2"; counter under "op_c"), suffix
    // keys ("op_img") attach to the newest copy of their head. Never throws.
    static DataString getData_forString(const std::optional<std::string>& text);

    // The text trimmed, then cut at every separator; empty pieces stay.
    static std::vector<std::string> TextSplit(const std::string& text, const std::string& separator);

    // Removes white space (codes 9 to 13 and 32) at both ends.
    static std::string trim(const std::string& text);

    // Reads the integer at the start of a text: leading white space, an
    // optional sign, "0x"/"0X" for hexadecimal, else decimal digits; none
    // when no digit is read ("0x" alone reads 0). Saturates at the int range.
    static std::optional<int> parseInt(const std::string& text);

    // Integer reading of a JSON value: an integral number keeps its value,
    // another number is cut toward zero, true is 1 and false 0, a text reads
    // the decimal integer at its start (0 without one), anything else 0.
    static int jsonToInt(const nlohmann::ordered_json& value);
    // Same, for a member of an object; an absent member (or a value that is
    // not an object) reads 0.
    static int jsonMemberToInt(const nlohmann::ordered_json& object, const std::string& key);

    // The value turned into text and read with `parseInt` (so 12, "12" and
    // 12.7 read 12, "0x10" reads 16, true and letters read nothing).
    static std::optional<int> jsonTextToInt(const nlohmann::ordered_json& value);

    // ---- Animation parameters ----

    // The one parameter object that every call of getAnimeBase_forString fills
    // and returns: callers that keep it see later calls' values. Intended.
    static std::shared_ptr<AnimeBase> _animeBasicDef;

    // Fills the shared object from a JSON text and returns it. Invalid JSON
    // leaves it unchanged; a "repeatType" that names no value leaves the new
    // delay and repeatCount in it while repeatType and colorList stay.
    static std::shared_ptr<AnimeBase> getAnimeBase_forString(const std::string& text);

    // ---- Text fields, buttons and stage font (F_ETC_text.cpp) ----

    // Asset id of the stage font: the only place that names the font file.
    static inline const std::string stageFont = "data/inkLine.ttf";

    // A new text format whose only set field is the stage font's name. When
    // the font asset is missing the font stays unset, so text shows in the
    // platform's default (system) font.
    static platform::TextFormat getStageFont();

    // A read-only, unwrapped, dynamic text field in the stage font. Without a
    // width or height the platform's default box (100 by 100) stays. The text
    // is set before the format, which then applies to it.
    static std::shared_ptr<platform::TextField> createTextField(const std::string& text = "", double size = 24,
                                                                std::uint32_t color = 0xFF000000,
                                                                std::optional<double> width = std::nullopt,
                                                                std::optional<double> height = std::nullopt);

    // A button of plain coloured rectangles. The visible states sit at
    // (x, y); the black hit area stays at (0, 0) and is hitWidth by hitHeight
    // (0 or less: the button's own width or height).
    static std::shared_ptr<platform::SimpleButton> createSimpleButton(
        int width, int height, std::uint32_t upColor = 0xFFFFCCFF, std::uint32_t overColor = 0xFFFFFFCC,
        std::uint32_t downColor = 0xFFCCFFFF, double x = 0, double y = 0, int hitWidth = -1, int hitHeight = -1);

    // A button whose states are a text label drawn into width-by-height
    // bitmaps. The label is always laid out at size 24 (`size` is accepted
    // and not used). With `fit` the label is scaled by the ratio of the
    // button's and the label's sizes, taken the other way round when the
    // label is the smaller (so a small label is drawn smaller still). Over
    // shows it moved by (1, -4) in 0xFFCC5555, down by (1, -1) in 0xFFCC55CC.
    static std::shared_ptr<platform::SimpleButton> createSimpleButton4Label(
        int width, int height, const std::string& label = "", double size = 24,
        std::optional<int> labelWidth = std::nullopt, std::optional<int> labelHeight = std::nullopt,
        std::optional<std::uint32_t> textColor = std::nullopt, bool fit = false);
};
