/*
 * Turns name=value arguments into window attributes and free parameters. apply gathers the pairs,
 * unquoting each value with a PCRE2 pattern compiled once per process. It sends names starting
 * with "--window-" to applyWindowOption and stores the rest in the attributes' JSON parameters.
 * parseInteger, built on leadingInteger and clampToInt, reads the numeric options.
 */
#include "platform/app/CommandLine.h"

#include "platform/core/NumberText.h"

#include <climits>
#include <utility>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace platform {

namespace {

// Only the exact lowercase text counts: "1", "True" or "yes" set the flag to false.
bool isTrue(const std::string& v) { return v == "true"; }

// The quoted-value pattern, compiled once for the process.
class QuotePattern {
public:
    QuotePattern() {
        int error = 0;
        PCRE2_SIZE offset = 0;
        // Either quote kind may stand at either end, and the two need not match: the value "abc'
        // comes out as abc, and "" as empty text; a lone quote character is too short to match.
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(R"(^['"](.*)['"]$)"), PCRE2_ZERO_TERMINATED, 0, &error,
                              &offset, nullptr);
        // When compiling fails, both handles stay null, inner finds nothing, and unquote returns
        // every value unchanged.
        if (code_) match_ = pcre2_match_data_create_from_pattern(code_, nullptr);
    }
    ~QuotePattern() {
        pcre2_match_data_free(match_);
        pcre2_code_free(code_);
    }
    QuotePattern(const QuotePattern&) = delete;
    QuotePattern& operator=(const QuotePattern&) = delete;

    // The text of the group when the value matches.
    std::optional<std::string> inner(const std::string& value) const {
        if (!code_ || !match_) return std::nullopt;
        int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(value.data()), value.size(), 0, 0, match_, nullptr);
        // pcre2_match returns a negative code when nothing matches, and otherwise one more than
        // the highest group set, so below 2 means the group was not captured.
        if (rc < 2) return std::nullopt;
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer(match_);
        return value.substr(ov[2], ov[3] - ov[2]);
    }

private:
    pcre2_code* code_ = nullptr;
    pcre2_match_data* match_ = nullptr;
};

// Sets the attribute that a "--window-" option's remainder names; unknown
// remainders (the title among them) change nothing.
void applyWindowOption(WindowAttributes& a, const std::string& key, const std::string& v) {
    ContextAttributes& c = a.context;
    if (key == "allow-high-dpi") a.allowHighDPI = isTrue(v);
    else if (key == "always-on-top") a.alwaysOnTop = isTrue(v);
    else if (key == "antialiasing") c.antialiasing = CommandLine::parseInteger(v);
    else if (key == "background") c.background = (v.empty() || v == "null") ? std::nullopt : CommandLine::parseInteger(v);
    else if (key == "borderless") a.borderless = isTrue(v);
    else if (key == "colorDepth") c.colorDepth = CommandLine::parseInteger(v);
    else if (key == "depth" || key == "depth-buffer") c.depth = isTrue(v);
    else if (key == "fullscreen") a.fullscreen = isTrue(v);
    else if (key == "hardware") c.hardware = isTrue(v);
    else if (key == "height") a.height = CommandLine::parseInteger(v);
    else if (key == "hidden") a.hidden = isTrue(v);
    else if (key == "maximized") a.maximized = isTrue(v);
    else if (key == "minimized") a.minimized = isTrue(v);
    else if (key == "render-type" || key == "renderer") c.type = v;
    else if (key == "render-version" || key == "renderer-version") c.version = v;
    else if (key == "resizable") a.resizable = isTrue(v);
    else if (key == "stencil" || key == "stencil-buffer") c.stencil = isTrue(v);
    else if (key == "vsync") c.vsync = isTrue(v);
    else if (key == "width") a.width = CommandLine::parseInteger(v);
    else if (key == "x") a.x = CommandLine::parseInteger(v);
    else if (key == "y") a.y = CommandLine::parseInteger(v);
}

}  // namespace

std::string CommandLine::unquote(const std::string& value) {
    static const QuotePattern pattern;
    auto inner = pattern.inner(value);
    return inner ? *inner : value;
}

std::optional<int> CommandLine::parseInteger(std::string_view s) {
    const std::optional<long long> value = leadingInteger(s, {.skipSpace = true, .hex = true});
    if (!value) return std::nullopt;
    // For example, "99999999999" reads as a long long and comes out as INT_MAX.
    return clampToInt(*value);
}

void CommandLine::apply(WindowAttributes& attributes, const std::vector<std::string>& args) {
    // Gathered by name in order of first appearance; a later value replaces
    // an earlier one.
    std::vector<std::pair<std::string, std::string>> options;
    for (const std::string& arg : args) {
        // An "=" only at the very start does not count: "=x" is skipped, while "a=" gives the name
        // a with an empty value.
        if (arg.size() < 2 || arg.find('=', 1) == std::string::npos) continue;
        std::size_t eq = arg.find('=');
        std::string name = arg.substr(0, eq);
        std::string value = unquote(arg.substr(eq + 1));
        bool replaced = false;
        for (auto& o : options)
            if (o.first == name) {
                o.second = value;
                replaced = true;
            }
        if (!replaced) options.emplace_back(std::move(name), std::move(value));
    }
    if (options.empty()) return;
    // A parameters value that is not an object is replaced, but only when at least one option was
    // found.
    if (!attributes.parameters.is_object()) attributes.parameters = nlohmann::ordered_json::object();

    static const std::string prefix = "--window-";
    for (const auto& [name, value] : options) {
        if (name.compare(0, prefix.size(), prefix) == 0) {
            applyWindowOption(attributes, name.substr(prefix.size()), value);
        } else if (!attributes.parameters.contains(name)) {
            attributes.parameters[name] = value;
        }
    }
}

}  // namespace platform
