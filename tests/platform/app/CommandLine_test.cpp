/*
 * Tests how CommandLine::apply turns arguments into window attributes and parameters, and how
 * parseInteger reads numbers. Each table case applies its arguments to fresh start attributes. It
 * then compares a text of every field with the start attributes changed by the case's own expect
 * function, so any change the case did not name shows up as a text difference. A separate test
 * pins down integer reading: whitespace, sign, hex, trailing text, empty input and clamping on
 * overflow.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "platform/app/CommandLine.h"

namespace {

using platform::CommandLine;
using platform::WindowAttributes;

// Title and frame rate are set so that cases passing --window-title or --window-frameRate can show
// those values stay as they were.
WindowAttributes startAttributes() {
    WindowAttributes a;
    a.title = "9mado";
    a.frameRate = 30;
    return a;
}

// Every field in one text, so a case also catches changes it did not expect.
std::string describe(const WindowAttributes& a) {
    // An empty optional prints as "absent", a string in single quotes, a number through to_string.
    // For example, the title prints as '9mado' and an unset width as absent. The "absent" literal
    // is wrapped in std::string so both returns deduce the same type, and if constexpr keeps
    // to_string from being instantiated for strings.
    auto opt = [](const auto& o) {
        if (!o) return std::string("absent");
        if constexpr (std::is_same_v<std::decay_t<decltype(*o)>, std::string>) return "'" + *o + "'";
        else return std::to_string(*o);
    };
    // Context fields follow a " | " so a difference is easy to place.
    const auto& c = a.context;
    return "allowHighDPI=" + std::to_string(a.allowHighDPI) + " alwaysOnTop=" + std::to_string(a.alwaysOnTop) +
           " borderless=" + std::to_string(a.borderless) +
           " frameRate=" + std::to_string(a.frameRate) + " fullscreen=" + std::to_string(a.fullscreen) +
           " height=" + opt(a.height) + " hidden=" + std::to_string(a.hidden) +
           " maximized=" + std::to_string(a.maximized) + " minimized=" + std::to_string(a.minimized) +
           " parameters=" + a.parameters.dump() + " resizable=" + std::to_string(a.resizable) +
           " title=" + opt(a.title) + " width=" + opt(a.width) + " x=" + opt(a.x) + " y=" + opt(a.y) +
           " | antialiasing=" + opt(c.antialiasing) + " background=" + opt(c.background) +
           " colorDepth=" + opt(c.colorDepth) + " depth=" + std::to_string(c.depth) +
           " hardware=" + std::to_string(c.hardware) + " stencil=" + std::to_string(c.stencil) +
           " type=" + opt(c.type) + " vsync=" + std::to_string(c.vsync) + " version=" + opt(c.version);
}

// The name becomes the test's suffix; expect receives fresh start attributes and makes only the
// changes the arguments should cause.
struct OverrideCase {
    const char* name;
    std::vector<std::string> args;
    std::function<void(WindowAttributes&)> expect;  // the change from the start values
};

class CommandLineOverrides : public testing::TestWithParam<OverrideCase> {};

// Both sides start from startAttributes, so only the difference made by the arguments is compared.
TEST_P(CommandLineOverrides, ChangeExactlyTheNamedAttributes) {
    const OverrideCase& c = GetParam();
    WindowAttributes actual = startAttributes();
    CommandLine::apply(actual, c.args);
    WindowAttributes expected = startAttributes();
    c.expect(expected);
    EXPECT_EQ(describe(actual), describe(expected));
}

// Worked cases: ''x'' loses one pair of quotes and gives 'x'; -0X1f gives -31; only the exact text
// "true" sets a flag, so TRUE, 1 and yes give false. For the background, null, empty and
// non-numeric text all leave it unset. Arguments without '=' or with nothing before it change
// nothing. A value keeps any later '=' ("a=b"), and among the arguments the later duplicate wins.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineOverrides,
    testing::Values(
        OverrideCase{"Size", {"--window-width=1024", "--window-height=768"},
                     [](auto& a) { a.width = 1024; a.height = 768; }},
        OverrideCase{"SingleQuotedValue", {"--window-width='1024'"}, [](auto& a) { a.width = 1024; }},
        OverrideCase{"DoubleQuotedParameter", {"name=\"two words\""},
                     [](auto& a) { a.parameters["name"] = "two words"; }},
        OverrideCase{"OnlyOnePairOfQuotesGoes", {"name=''x''"}, [](auto& a) { a.parameters["name"] = "'x'"; }},
        OverrideCase{"LoneQuoteStays", {"name='"}, [](auto& a) { a.parameters["name"] = "'"; }},
        OverrideCase{"TrueInCapitalsIsFalse", {"--window-resizable=TRUE"}, [](auto& a) { a.resizable = false; }},
        OverrideCase{"TrueExactly", {"--window-borderless=true", "--window-fullscreen=true", "--window-vsync=true"},
                     [](auto& a) { a.borderless = true; a.fullscreen = true; a.context.vsync = true; }},
        OverrideCase{"AnythingElseIsFalse", {"--window-hardware=1", "--window-depth-buffer=yes",
                                             "--window-stencil=false"},
                     [](auto& a) { a.context.hardware = false; a.context.depth = false; a.context.stencil = false; }},
        OverrideCase{"BackgroundNull", {"--window-background=null"},
                     [](auto& a) { a.context.background.reset(); }},
        OverrideCase{"BackgroundEmpty", {"--window-background="}, [](auto& a) { a.context.background.reset(); }},
        OverrideCase{"BackgroundHex", {"--window-background=0xFF0000"},
                     [](auto& a) { a.context.background = 0xFF0000; }},
        OverrideCase{"BackgroundNotANumber", {"--window-background=white"},
                     [](auto& a) { a.context.background.reset(); }},
        OverrideCase{"WidthNotANumberIsAbsent", {"--window-width=wide"}, [](auto& a) { a.width.reset(); }},
        OverrideCase{"HexPosition", {"--window-x=0x10", "--window-y=-0X1f"},
                     [](auto& a) { a.x = 16; a.y = -31; }},
        OverrideCase{"NoEquals", {"--window-fullscreen", "level"}, [](auto&) {}},
        OverrideCase{"EqualsFirst", {"=3", "="}, [](auto&) {}},
        OverrideCase{"TitleCannotBeChanged", {"--window-title=Other"}, [](auto&) {}},
        OverrideCase{"UnknownWindowOptionIgnored", {"--window-frameRate=60", "--window-=1"}, [](auto&) {}},
        OverrideCase{"PlainParameter", {"level=3"}, [](auto& a) { a.parameters["level"] = "3"; }},
        OverrideCase{"ValueKeepsLaterEquals", {"query=a=b"}, [](auto& a) { a.parameters["query"] = "a=b"; }},
        OverrideCase{"LaterDuplicateWins", {"--window-width=640", "level=1", "--window-width=1280", "level=2"},
                     [](auto& a) { a.width = 1280; a.parameters["level"] = "2"; }},
        OverrideCase{"RendererTexts", {"--window-renderer=opengl", "--window-render-version=3"},
                     [](auto& a) { a.context.type = "opengl"; a.context.version = "3"; }},
        OverrideCase{"ContextIntegers", {"--window-antialiasing=4", "--window-colorDepth=16"},
                     [](auto& a) { a.context.antialiasing = 4; a.context.colorDepth = 16; }},
        OverrideCase{"WindowFlags", {"--window-hidden=true", "--window-maximized=true", "--window-minimized=true",
                                     "--window-always-on-top=true", "--window-allow-high-dpi=true"},
                     [](auto& a) {
                         // The chained assignment sets all five flags that the five options name.
                         a.hidden = a.maximized = a.minimized = a.alwaysOnTop = a.allowHighDPI = true;
                     }}),
    [](const testing::TestParamInfo<OverrideCase>& info) { return std::string(info.param.name); });

// A parameter present before apply is kept over the argument's value, while a new key such as
// "mode" is still added.
TEST(CommandLine, ParameterAlreadyPresentIsKept) {
    WindowAttributes a = startAttributes();
    a.parameters["level"] = "from config";
    CommandLine::apply(a, {"level=3", "mode=fast"});
    EXPECT_EQ(a.parameters["level"], "from config");
    EXPECT_EQ(a.parameters["mode"], "fast");
}

// A value of nullopt means no number could be read at all.
struct IntegerCase {
    const char* text;
    std::optional<int> value;
};

// "0x" and "0xZZ" give 0, not nullopt, while empty text, blanks, a lone "-" and text starting with
// letters give nullopt. Overflow in either base clamps to INT_MAX or INT_MIN, and trailing text
// after digits, as in "42px", is ignored.
TEST(CommandLine, IntegerReading) {
    const IntegerCase cases[] = {
        {"1024", 1024},   {"  42", 42},      {"\t+7", 7},           {"-12", -12},       {"42px", 42},
        {"0x1F", 31},     {"0XfF", 255},     {"-0x10", -16},        {"0x", 0},          {"0xZZ", 0},
        {"", std::nullopt}, {"   ", std::nullopt}, {"-", std::nullopt}, {"px42", std::nullopt},
        {"99999999999", INT_MAX},            {"-99999999999", INT_MIN}, {"0x123456789", INT_MAX},
    };
    // The text is printed in quotes so the whitespace-only cases can be told apart in a failure.
    for (const auto& c : cases) EXPECT_EQ(CommandLine::parseInteger(c.text), c.value) << "'" << c.text << "'";
}

}  // namespace
