/*
 * Turns the JSON text of an animation library into AnimateData. read() parses the text, requires
 * an object, takes the frame rate and root, then passes each entry of "symbols" to readSymbol,
 * which picks a reader by the entry's numeric type. Values are read leniently: a missing or
 * wrongly typed value reads as 0, false or nothing rather than failing. Only structural faults
 * throw AnimateDataError: invalid JSON, a document that is not an object, a non-list where a list
 * is needed, or a button state that is not an object. Lengths, offsets, font heights and
 * translations arrive in twips and are divided by twenty on the way in.
 */
#include "platform/anim/AnimateDataReader.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/core/JsonText.h"
#include "platform/core/NumberText.h"

namespace platform {

namespace {

using Json = nlohmann::ordered_json;

// Twips per pixel: a stored 200 reads as 10 pixels. Colour-transform values are also divided by
// this.
constexpr double kTwips = 20.0;

// ---- lenient value readers ----

double numberOf(const Json& v) {
    // A non-finite number reads 0, so no NaN or infinity reaches the data.
    if (v.is_number()) {
        double d = v.get<double>();
        return std::isfinite(d) ? d : 0.0;
    }
    // Booleans read 1 and 0, so true behaves as 1 wherever a number is wanted.
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    // strtod reads the number at the start of the text: "12.5px" reads 12.5. Text with no number,
    // or one that parses to infinity, reads 0.
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        char* end = nullptr;
        double d = std::strtod(s.c_str(), &end);
        return (end != s.c_str() && std::isfinite(d)) ? d : 0.0;
    }
    // Null, arrays and objects read 0.
    return 0;
}

// The bound of ±9e18 lies just inside long long's range (about ±9.22e18), so the cast below cannot
// overflow. NaN and infinities give 0.
long long clampToLong(double d) {
    if (!std::isfinite(d)) return 0;
    constexpr double lim = 9.0e18;
    if (d > lim) return static_cast<long long>(lim);
    if (d < -lim) return static_cast<long long>(-lim);
    return static_cast<long long>(d);  // truncates toward zero
}

// An integral number keeps its value, another number is truncated, true is 1,
// a text reads the decimal integer at its start; anything else reads 0.
long long longOf(const Json& v) {
    if (v.is_number_integer()) return v.get<long long>();
    // An unsigned value above long long's maximum is clamped to that maximum rather than wrapping
    // negative.
    if (v.is_number_unsigned()) {
        auto u = v.get<unsigned long long>();
        return u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())
                   ? std::numeric_limits<long long>::max()
                   : static_cast<long long>(u);
    }
    if (v.is_number_float()) return clampToLong(v.get<double>());
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_string()) {
        // When leadingInteger finds no integer, the text reads 0.
        return leadingInteger(v.get_ref<const std::string&>(), {.skipSpace = false, .growUntil = 100000000000000000LL})
            .value_or(0);
    }
    return 0;
}

// The long is clamped into int's range: 3e9 reads as INT_MAX and -3e9 as INT_MIN.
int intOf(const Json& v) {
    long long l = longOf(v);
    if (l > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (l < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(l);
}

// Only booleans and numbers count. The text "true" reads false, and 0.0 reads false.
bool boolOf(const Json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return numberOf(v) != 0;
    return false;
}

// Integers come back as decimal text. Floats and booleans come back as their JSON text, so true
// gives "true". Null, arrays and objects give nothing, which the callers treat as absent.
std::optional<std::string> textOf(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer() || v.is_number_unsigned()) return std::to_string(longOf(v));
    if (v.is_number_float() || v.is_boolean()) return v.dump();
    return std::nullopt;
}

// A non-object or a missing key yields one shared static null value. Callers can therefore read
// members of members without checks, and the reference stays valid after return.
const Json& member(const Json& obj, const char* key) {
    static const Json absent;
    if (!obj.is_object()) return absent;
    auto it = obj.find(key);
    return it == obj.end() ? absent : *it;
}

// A key that is present but null counts as absent.
bool has(const Json& obj, const char* key) { return !member(obj, key).is_null(); }

double number(const Json& obj, const char* key) { return numberOf(member(obj, key)); }
int integer(const Json& obj, const char* key) { return intOf(member(obj, key)); }
bool flag(const Json& obj, const char* key) { return boolOf(member(obj, key)); }
std::optional<std::string> text(const Json& obj, const char* key) { return textOf(member(obj, key)); }
// Only the low 24 bits are kept: 0xFF336699 reads 0x336699, and -1 reads 0xFFFFFF.
std::uint32_t rgb(const Json& v) { return static_cast<std::uint32_t>(longOf(v)) & 0xFFFFFFu; }

// A list that must be a list when it is given at all.
const Json* requiredList(const Json& obj, const char* key, const std::string& where, bool required) {
    const Json& v = member(obj, key);
    // Null comes back only for an optional list that is missing or null. Any other non-list
    // throws, including a required list that is missing, and the message names the key and
    // `where`.
    if (v.is_array()) return &v;
    if (!required && v.is_null()) return nullptr;
    throw AnimateDataError("\"" + std::string(key) + "\" of " + where + " is not an array");
}

// Six numbers a, b, c, d, tx, ty with the translation in whole twips.
std::optional<Matrix> matrixOf(const Json& v) {
    // Fewer than six entries give no matrix, and entries past the sixth are ignored. The
    // translation is cut to whole twips before dividing: 205.7 becomes 205, which is 10.25 pixels.
    if (!v.is_array() || v.size() < 6) return std::nullopt;
    Matrix m;
    m.a = numberOf(v[0]);
    m.b = numberOf(v[1]);
    m.c = numberOf(v[2]);
    m.d = numberOf(v[3]);
    m.tx = static_cast<double>(clampToLong(numberOf(v[4]))) / kTwips;
    m.ty = static_cast<double>(clampToLong(numberOf(v[5]))) / kTwips;
    return m;
}

// Eight numbers, each stored twenty times its value.
std::optional<ColorTransform> colorTransformOf(const Json& v) {
    // Fewer than eight entries give nothing. Each value is divided by twenty: a stored 20 reads as
    // 1.0.
    if (!v.is_array() || v.size() < 8) return std::nullopt;
    double n[8];
    for (int i = 0; i < 8; ++i) n[i] = numberOf(v[i]) / kTwips;
    return ColorTransform{n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]};
}

std::optional<BlendMode> blendModeOf(const Json& v) {
    if (!v.is_string()) return std::nullopt;
    static const std::map<std::string, BlendMode> names = {
        {"add", BlendMode::ADD},           {"alpha", BlendMode::ALPHA},         {"darken", BlendMode::DARKEN},
        {"difference", BlendMode::DIFFERENCE}, {"erase", BlendMode::ERASE},   {"hardlight", BlendMode::HARDLIGHT},
        {"invert", BlendMode::INVERT},     {"layer", BlendMode::LAYER},         {"lighten", BlendMode::LIGHTEN},
        {"multiply", BlendMode::MULTIPLY}, {"normal", BlendMode::NORMAL},       {"overlay", BlendMode::OVERLAY},
        {"screen", BlendMode::SCREEN},     {"subtract", BlendMode::SUBTRACT},
    };
    // Names must match exactly, in lower case. An unknown name gives nothing, so the object keeps
    // no blend mode.
    auto it = names.find(v.get<std::string>());
    if (it == names.end()) return std::nullopt;
    return it->second;
}

std::vector<AnimateFilter> filtersOf(const Json& v) {
    std::vector<AnimateFilter> out;
    if (!v.is_array()) return out;
    for (const Json& f : v) {
        // Each filter is a list whose first entry is its kind, from 0 to 3. Empty lists, non-lists
        // and other kinds are skipped without error.
        if (!f.is_array() || f.empty()) continue;
        int kind = intOf(f[0]);
        if (kind < 0 || kind > 3) continue;
        AnimateFilter filter;
        filter.kind = static_cast<AnimateFilter::Kind>(kind);
        // Later entries are flattened into one list of values, with nested lists spread in place:
        // [2, 4, [1, 2]] gives kind 2 with values 4, 1, 2.
        for (std::size_t i = 1; i < f.size(); ++i) {
            if (f[i].is_array()) {
                for (const Json& e : f[i]) filter.values.push_back(numberOf(e));
            } else {
                filter.values.push_back(numberOf(f[i]));
            }
        }
        out.push_back(std::move(filter));
    }
    return out;
}

// ---- drawing commands ----

// A setting of a drawing command, given by name or by number: the value the
// table has for it, else `fallback` (an unknown name or number, or a value of
// another kind, which reads as a number the lenient way: true is 1).
template <typename E>
E enumOf(const Json& v, E fallback, std::initializer_list<std::pair<std::string_view, E>> names,
         std::initializer_list<std::pair<int, E>> codes) {
    // Text matches names exactly. Any other value goes through intOf, so true is 1 and 1.9 is
    // truncated to 1 before the codes are searched.
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        for (const auto& [name, value] : names)
            if (s == name) return value;
        return fallback;
    }
    const int n = intOf(v);
    for (const auto& [code, value] : codes)
        if (n == code) return value;
    return fallback;
}

// A missing value reads 0, which no code lists, so it falls back to Round, as does any unknown
// name.
ShapeCommand::Caps capsOf(const Json& v) {
    using C = ShapeCommand::Caps;
    return enumOf(v, C::Round, {{"none", C::None}, {"butt", C::None}, {"square", C::Square}},
                  {{1, C::None}, {2, C::Square}});
}

ShapeCommand::Joints jointsOf(const Json& v) {
    using J = ShapeCommand::Joints;
    return enumOf(v, J::Round, {{"bevel", J::Bevel}, {"miter", J::Miter}}, {{1, J::Bevel}, {2, J::Miter}});
}

ShapeCommand::GradientType gradientTypeOf(const Json& v) {
    using G = ShapeCommand::GradientType;
    // 1 names a radial gradient; 0x12 and 0x13 are the radial fill codes of
    // the exporter's source format.
    return enumOf(v, G::Linear, {{"radial", G::Radial}}, {{1, G::Radial}, {0x12, G::Radial}, {0x13, G::Radial}});
}

ShapeCommand::Spread spreadOf(const Json& v) {
    using S = ShapeCommand::Spread;
    return enumOf(v, S::Pad, {{"reflect", S::Reflect}, {"repeat", S::Repeat}}, {{1, S::Reflect}, {2, S::Repeat}});
}

std::vector<ShapeCommand> commandsOf(const Json& list) {
    std::vector<ShapeCommand> out;
    if (!list.is_array()) return out;
    // The number of arguments for each op code, indexed by the code. Each case below reads no
    // further than its count.
    static const int argCount[] = {4, 2, 8, 0, 4, 0, 8, 2, 2};
    std::size_t i = 0, n = list.size();
    // The list is flat, with each code followed by its arguments. For example, in [1, 0xFF0000, 1,
    // 0] code 1 takes two arguments; the next code, 0, needs four but only none remain, so reading
    // stops with one command.
    while (i < n) {
        int code = intOf(list[i]);
        if (code < 0 || code > 8) break;  // no way to know where the next command begins
        std::size_t argc = static_cast<std::size_t>(argCount[code]);
        // A command whose arguments run past the end of the list ends the reading, and the
        // commands already read are kept.
        if (i + 1 + argc > n) break;
        const Json* a = &list[i + 1];
        ShapeCommand c;
        c.op = static_cast<ShapeCommand::Op>(code);
        switch (c.op) {
            case ShapeCommand::Op::BeginBitmapFill:
                c.bitmapId = intOf(a[0]);
                // A malformed matrix becomes a default Matrix rather than leaving the fill without
                // one.
                c.matrix = matrixOf(a[1]).value_or(Matrix{});
                c.repeat = boolOf(a[2]);
                c.smooth = boolOf(a[3]);
                break;
            case ShapeCommand::Op::BeginFill:
                c.color = rgb(a[0]);
                c.alpha = numberOf(a[1]);
                break;
            case ShapeCommand::Op::BeginGradientFill:
                c.gradientType = gradientTypeOf(a[0]);
                // Colours, alphas and ratios are read independently. A value that is not a list
                // leaves its vector empty.
                if (a[1].is_array())
                    for (const Json& e : a[1]) c.colors.push_back(rgb(e));
                if (a[2].is_array())
                    for (const Json& e : a[2]) c.alphas.push_back(numberOf(e));
                if (a[3].is_array())
                    for (const Json& e : a[3]) c.ratios.push_back(numberOf(e));
                c.matrix = matrixOf(a[4]).value_or(Matrix{});
                c.spread = spreadOf(a[5]);
                c.focalPointRatio = numberOf(a[7]);
                break;
            case ShapeCommand::Op::LineStyle:
                // Thickness is stored in twips. A null alpha means fully opaque (1.0), and a null
                // miter limit means 3.0.
                c.thickness = numberOf(a[0]) / kTwips;
                c.color = rgb(a[1]);
                c.alpha = a[2].is_null() ? 1.0 : numberOf(a[2]);
                c.caps = capsOf(a[5]);
                c.joints = jointsOf(a[6]);
                c.miterLimit = a[7].is_null() ? 3.0 : numberOf(a[7]);
                break;
            case ShapeCommand::Op::CurveTo:
            case ShapeCommand::Op::LineTo:
            case ShapeCommand::Op::MoveTo:
                // Every coordinate is divided by twenty: a MoveTo of 200, 40 goes to 10, 2.
                for (std::size_t k = 0; k < argc; ++k) c.v[k] = numberOf(a[k]) / kTwips;
                break;
            case ShapeCommand::Op::ClearLineStyle:
            case ShapeCommand::Op::EndFill:
                break;
        }
        out.push_back(std::move(c));
        i += 1 + argc;
    }
    return out;
}

// ---- symbols ----

void readCommon(const Json& j, AnimateSymbol& s) {
    // Every symbol kind shares these: a missing id reads 0, and a missing or non-text class name
    // stays empty.
    s.id = integer(j, "id");
    s.className = text(j, "className");
}

std::shared_ptr<SpriteSymbol> readSprite(const Json& j, const std::string& where) {
    auto s = std::make_shared<SpriteSymbol>();
    readCommon(j, *s);
    s->baseClassName = text(j, "baseClassName");
    // The grid needs at least four numbers, each divided by twenty; otherwise it is left unset.
    const Json& grid = member(j, "scale9Grid");
    if (grid.is_array() && grid.size() >= 4)
        s->scale9Grid = Rectangle{numberOf(grid[0]) / kTwips, numberOf(grid[1]) / kTwips, numberOf(grid[2]) / kTwips,
                                  numberOf(grid[3]) / kTwips};
    // A sprite without a "frames" list throws, which also applies to every button state.
    const Json* frames = requiredList(j, "frames", where, true);
    s->frames.reserve(frames->size());
    for (const Json& f : *frames) {
        AnimateFrame frame;
        // A non-null "label" wins over "labels" even when it cannot be read as text. In that case
        // the frame gets no label.
        if (has(f, "label")) {
            if (auto l = text(f, "label")) frame.labels.push_back(*l);
        } else if (member(f, "labels").is_array()) {
            for (const Json& l : member(f, "labels"))
                if (auto t = textOf(l)) frame.labels.push_back(*t);
        }
        frame.scriptSource = text(f, "scriptSource");
        // "objects" is optional. When it is given, it must be a list, or the read throws.
        if (const Json* objects = requiredList(f, "objects", "a frame of " + where, false)) {
            for (const Json& o : *objects) {
                if (!o.is_object()) continue;
                AnimateFrameObject r;
                int type = integer(o, "type");
                // Non-object entries are skipped. So is any type outside 0 to 2; a missing type
                // reads 0 and is kept.
                if (type < 0 || type > 2) continue;
                r.type = static_cast<AnimateFrameObject::Type>(type);
                r.id = integer(o, "id");
                r.symbol = integer(o, "symbol");
                r.depth = integer(o, "depth");
                r.clipDepth = integer(o, "clipDepth");
                r.name = text(o, "name");
                r.matrix = matrixOf(member(o, "matrix"));
                r.colorTransform = colorTransformOf(member(o, "colorTransform"));
                if (member(o, "filters").is_array()) r.filters = filtersOf(member(o, "filters"));
                r.blendMode = blendModeOf(member(o, "blendMode"));
                // These two are set only when present, so a missing key leaves the frame object's
                // own default in place.
                if (has(o, "cacheAsBitmap")) r.cacheAsBitmap = flag(o, "cacheAsBitmap");
                if (has(o, "visible")) r.visible = flag(o, "visible");
                frame.objects.push_back(std::move(r));
            }
        }
        s->frames.push_back(std::move(frame));
    }
    return s;
}

AnimateSymbolPtr readBitmap(const Json& j) {
    auto s = std::make_shared<BitmapSymbol>();
    readCommon(j, *s);
    s->path = text(j, "path");
    s->alpha = text(j, "alpha");
    // Like the two flags on frame objects, smooth keeps its default unless the key is present.
    if (has(j, "smooth")) s->smooth = flag(j, "smooth");
    return s;
}

AnimateSymbolPtr readButton(const Json& j, const std::string& where) {
    auto s = std::make_shared<ButtonSymbol>();
    readCommon(j, *s);
    // Each state must be an object and is read as a full sprite. The states are read in the order
    // up, over, down, hit, and the first failure throws, for example ""overState" of symbol 3 is
    // not a sprite".
    auto state = [&](const char* key) {
        const Json& v = member(j, key);
        if (!v.is_object()) throw AnimateDataError("\"" + std::string(key) + "\" of " + where + " is not a sprite");
        return readSprite(v, std::string(key) + " of " + where);
    };
    s->upState = state("upState");
    s->overState = state("overState");
    s->downState = state("downState");
    s->hitState = state("hitState");
    return s;
}

AnimateSymbolPtr readDynamicText(const Json& j) {
    auto s = std::make_shared<DynamicTextSymbol>();
    readCommon(j, *s);
    s->align = text(j, "align");
    s->border = flag(j, "border");
    if (has(j, "color")) s->color = rgb(member(j, "color"));
    // The height is first read as a whole number of twips and then divided: 250.9 becomes 250,
    // which is 12.5 pixels.
    s->fontHeight = integer(j, "fontHeight") / kTwips;
    s->fontID = integer(j, "fontID");
    s->fontName = text(j, "fontName");
    s->html = flag(j, "html");
    // These four are set only when present and are kept as read, without dividing by twenty.
    if (has(j, "indent")) s->indent = integer(j, "indent");
    if (has(j, "leading")) s->leading = integer(j, "leading");
    if (has(j, "leftMargin")) s->leftMargin = integer(j, "leftMargin");
    if (has(j, "rightMargin")) s->rightMargin = integer(j, "rightMargin");
    s->input = flag(j, "input");
    s->multiline = flag(j, "multiline");
    s->password = flag(j, "password");
    s->selectable = flag(j, "selectable");
    s->wordWrap = flag(j, "wordWrap");
    s->text = text(j, "text");
    const Json& r = member(j, "rect");
    // Like the sprite grid, the rectangle needs four numbers, each divided by twenty.
    if (r.is_array() && r.size() >= 4)
        s->rect = {numberOf(r[0]) / kTwips, numberOf(r[1]) / kTwips, numberOf(r[2]) / kTwips, numberOf(r[3]) / kTwips};
    return s;
}

AnimateSymbolPtr readFont(const Json& j) {
    auto s = std::make_shared<FontSymbol>();
    readCommon(j, *s);
    s->name = text(j, "name");
    s->bold = flag(j, "bold");
    s->italic = flag(j, "italic");
    s->ascent = integer(j, "ascent");
    s->descent = integer(j, "descent");
    s->leading = integer(j, "leading");
    // Codes, advances and glyphs are read as separate lists. Advances are not divided here, and
    // each glyph is its own command list read by commandsOf.
    if (member(j, "codes").is_array())
        for (const Json& c : member(j, "codes")) s->codes.push_back(intOf(c));
    if (member(j, "advances").is_array())
        for (const Json& a : member(j, "advances")) s->advances.push_back(numberOf(a));
    if (member(j, "glyphs").is_array())
        for (const Json& g : member(j, "glyphs")) s->glyphs.push_back(commandsOf(g));
    return s;
}

AnimateSymbolPtr readShape(const Json& j) {
    auto s = std::make_shared<ShapeSymbol>();
    readCommon(j, *s);
    s->commands = commandsOf(member(j, "commands"));
    return s;
}

AnimateSymbolPtr readStaticText(const Json& j) {
    auto s = std::make_shared<StaticTextSymbol>();
    readCommon(j, *s);
    s->matrix = matrixOf(member(j, "matrix"));
    if (!member(j, "records").is_array()) return s;
    for (const Json& r : member(j, "records")) {
        if (!r.is_object()) continue;
        StaticTextRecord rec;
        rec.fontID = integer(r, "fontID");
        // The record colour keeps all 32 bits of the value, unlike rgb(), which keeps 24.
        rec.color = static_cast<std::uint32_t>(longOf(member(r, "color")));
        // Unlike DynamicText, the height is not truncated first: 250.9 reads as 12.545.
        rec.fontHeight = number(r, "fontHeight") / kTwips;
        const Json& off = member(r, "offset");
        if (off.is_array() && off.size() >= 2) {
            rec.offsetX = numberOf(off[0]) / kTwips;
            rec.offsetY = numberOf(off[1]) / kTwips;
        }
        if (member(r, "glyphs").is_array())
            for (const Json& g : member(r, "glyphs")) rec.glyphs.push_back(intOf(g));
        // Unlike font advances, record advances are divided by twenty.
        if (member(r, "advances").is_array())
            for (const Json& a : member(r, "advances")) rec.advances.push_back(numberOf(a) / kTwips);
        s->records.push_back(std::move(rec));
    }
    return s;
}

AnimateSymbolPtr readSymbol(const Json& j, std::size_t position) {
    // The position in the symbols list names the symbol in error messages.
    std::string where = "symbol " + std::to_string(position);
    const Json& type = member(j, "type");
    // A missing, null or text type reads as a bitmap, as the exporter's reader does.
    if (type.is_null() || type.is_string()) return readBitmap(j);
    switch (intOf(type)) {
        case 0: return readBitmap(j);
        case 1: return readButton(j, where);
        case 2: return readDynamicText(j);
        case 3: return readFont(j);
        case 4: return readShape(j);
        case 5: return readSprite(j, where);
        case 6: return readStaticText(j);
        // An unknown numeric type gives a null symbol rather than an error.
        default: return nullptr;
    }
}

}  // namespace

// parseJson's errors are rethrown as AnimateDataError with the parser's message, so callers catch
// a single error type.
AnimateData AnimateDataReader::read(const std::string& text) {
    Json doc;
    try {
        doc = parseJson<Json>(text);
    } catch (const Json::exception& e) {
        throw AnimateDataError(std::string("not valid JSON: ") + e.what());
    }
    if (!doc.is_object()) throw AnimateDataError("the data is not a JSON object");
    AnimateData data;
    // A missing frame rate or root reads 0.
    data.frameRate = number(doc, "frameRate");
    data.root = integer(doc, "root");
    // "symbols" is optional, and a missing list gives a library with no symbols.
    if (const Json* symbols = requiredList(doc, "symbols", "the data", false)) {
        data.symbols.reserve(symbols->size());
        for (std::size_t p = 0; p < symbols->size(); ++p) {
            const Json& s = (*symbols)[p];
            // Non-object entries, like unknown types, are kept as null. The list therefore stays
            // one entry per position, with the same numbering as the "symbol N" messages.
            data.symbols.push_back(s.is_object() ? readSymbol(s, p) : nullptr);
        }
    }
    return data;
}

}  // namespace platform
