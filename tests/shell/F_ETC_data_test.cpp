/*
 * Pins down F_ETC's text readers: getData_forString, which cuts "key=value&..." text into a
 * DataString of listed ids and a map of entries, plus TextSplit, parseInt and the JSON-to-integer
 * readers. Each reader is driven through a parameterised suite over a table of cases. The expected
 * maps hold every entry the parser makes, including the counter and numbered keys it derives when
 * a key repeats.
 */
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/F_ETC.h"
#include "support/CaseName.h"

namespace {

using Datas = std::map<std::string, std::optional<std::string>>;
// Marks an entry stored without a value, such as a bare key or a whitespace-only piece.
const std::optional<std::string> none = std::nullopt;

struct ParseCase {
    const char* name;
    std::optional<std::string> text;
    // Keys in the order the parser lists them. Suffix keys and a first qst are stored in datas but
    // never appear here.
    std::vector<std::string> ids;
    Datas datas;
};

class DataStringParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(DataStringParse, GivesIdsInOrderAndEveryEntry) {
    const ParseCase& c = GetParam();
    DataString r = F_ETC::getData_forString(c.text);
    EXPECT_EQ(r.ids, c.ids);
    EXPECT_EQ(r.datas, c.datas);
}

// Traced on WorkedExample. op becomes a listed plain key. op_img splits at its underscore and is
// stored beside the latest op. The second op finds op held, so op_c becomes 1 and the value is
// stored and listed as op1, with op1_img following it. qst is stored but not listed, and the
// trailing & adds nothing. op_c holds the last copy number: a third op gives op_c 2 and op2, and
// an op_c of 5 or 0x10 gives op6 or op17.
const ParseCase kParseCases[] = {
    {"WorkedExample", "op=first script&op_img=a&op=second script&op_img=b&qst=Yes,No&end=bye&",
     {"op", "op1", "end"},
     {{"op", "first script"}, {"op_img", "a"}, {"op_c", "1"}, {"op1", "second script"}, {"op1_img", "b"},
      {"qst", "Yes,No"}, {"end", "bye"}}},
    {"ThirdCopyAndItsSuffix", "op=1&op=2&op=3&op_img=c", {"op", "op1", "op2"},
     {{"op", "1"}, {"op_c", "2"}, {"op1", "2"}, {"op2", "3"}, {"op2_img", "c"}}},
    {"EmptyText", std::string(""), {}, {}},
    {"WhiteSpaceOnly", std::string(" \t\r\n "), {}, {}},
    {"AbsentText", std::nullopt, {}, {}},
    {"TrailingAmpersandAndDoubleAmpersand", "a=1&&b=2&", {"a", "b"}, {{"a", "1"}, {"b", "2"}}},
    {"WhiteSpaceEntryIsAnEntry", "a=1&\n&b=2", {"a", "", "b"}, {{"a", "1"}, {"", none}, {"b", "2"}}},
    {"SecondWhiteSpaceEntryIsNumbered", "a=1& &b=2&\n&c", {"a", "", "b", "1", "c"},
     {{"a", "1"}, {"", none}, {"b", "2"}, {"_c", "1"}, {"1", none}, {"c", none}}},
    {"LoneEqualsSkipped", "=&a=1", {"a"}, {{"a", "1"}}},
    {"EmptyKeyWithValue", "=x", {""}, {{"", "x"}}},
    {"ValueEndsAtSecondEquals", "a=b=c", {"a"}, {{"a", "b"}}},
    {"KeyWithoutValue", "k", {"k"}, {{"k", none}}},
    {"SpaceBeforeEqualsStaysInPlainKey", "op = x", {"op "}, {{"op ", " x"}}},
    {"SpaceAfterEqualsStaysInValue", "op= x", {"op"}, {{"op", " x"}}},
    {"SuffixKeyLosesSpaceBeforeEquals", "op_img = x", {}, {{"op_img", " x"}}},
    {"TextAfterSecondUnderscoreDropped", "a_b_c=v", {}, {{"a_b", "v"}}},
    {"LeadingUnderscoreIsPlainKey", "_x=v", {"_x"}, {{"_x", "v"}}},
    {"QstNeverListedButItsCopyIs", "qst=1&qst=2", {"qst1"}, {{"qst", "1"}, {"qst_c", "1"}, {"qst1", "2"}}},
    {"RepeatedSuffixBeforeSecondHeadIsNumbered", "op=1&op_img=a&op_img=b&op=2", {"op", "op1"},
     {{"op", "1"}, {"op_img", "a"}, {"op_img_c", "1"}, {"op_img1", "b"}, {"op_c", "1"}, {"op1", "2"}}},
    {"NumberedKeyAlreadyHeldNumbersOn", "op=a&op1=b&op=c", {"op", "op1", "op11"},
     {{"op", "a"}, {"op1", "b"}, {"op_c", "1"}, {"op1_c", "1"}, {"op11", "c"}}},
    {"ExplicitCounterSetsNextCopy", "op=a&op_c=5&op=b", {"op", "op6"},
     {{"op", "a"}, {"op_c", "6"}, {"op6", "b"}}},
    {"CounterWithoutValueJoinsAsNull", "op=a&op_c&op_img=x&op=b", {"op", "op1"},
     {{"op", "a"}, {"op_c", "1"}, {"opnull_img", "x"}, {"op1", "b"}}},
    {"HexCounterIsRead", "op=a&op_c=0x10&op=b", {"op", "op17"}, {{"op", "a"}, {"op_c", "17"}, {"op17", "b"}}},
    {"InnerLineBreaksStayTrailingOnesAreTrimmed", "ev=line one\n\nline two\n&x=1", {"ev", "x"},
     {{"ev", "line one\n\nline two"}, {"x", "1"}}},
    {"JapaneseKeysAndValues", "\xE6\x9C\x9D=\xE3\x81\x8A\xE3\x81\xAF\xE3\x82\x88\xE3\x81\x86",
     {"\xE6\x9C\x9D"}, {{"\xE6\x9C\x9D", "\xE3\x81\x8A\xE3\x81\xAF\xE3\x82\x88\xE3\x81\x86"}}},
};

// Test names come from each case's name field, so every name must be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DataStringParse, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DataStringParse, EveryCallBuildsANewRecord) {
    // Records are not shared between calls: the second call lists only its own a, and the first
    // record keeps its value of 1.
    DataString first = F_ETC::getData_forString(std::string("a=1"));
    DataString second = F_ETC::getData_forString(std::string("a=2"));
    EXPECT_EQ(first.get("a"), "1");
    EXPECT_EQ(second.ids, std::vector<std::string>{"a"});
    EXPECT_EQ(second.get("a"), "2");
}

struct SplitCase {
    std::string text;
    std::string separator;
    std::vector<std::string> pieces;
};

class TextSplitCases : public ::testing::TestWithParam<SplitCase> {};

// Ends are trimmed before cutting, and empty pieces are kept. An empty text still gives one piece.
// Cuts do not overlap: in a\n\n\nb the first two breaks make the cut and the third stays with b.
TEST_P(TextSplitCases, TrimsThenCutsAtEverySeparator) {
    EXPECT_EQ(F_ETC::TextSplit(GetParam().text, GetParam().separator), GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextSplitCases,
                         ::testing::Values(SplitCase{"  a\n\nb  ", "\n\n", {"a", "b"}},
                                           SplitCase{"a::b", ":", {"a", "", "b"}},
                                           SplitCase{"", ":", {""}},
                                           SplitCase{"no separator", ",", {"no separator"}},
                                           SplitCase{"sound_2", "_", {"sound", "2"}},
                                           SplitCase{"a_b_3", "_", {"a", "b", "3"}},
                                           SplitCase{",a,", ",", {"", "a", ""}},
                                           SplitCase{"a\n\n\nb", "\n\n", {"a", "\nb"}}),
                         [](const auto& info) { return caseName(info.index, info.param.text); });

struct IntCase {
    std::string text;
    std::optional<int> value;
};

class ParseIntCases : public ::testing::TestWithParam<IntCase> {};

// Leading whitespace and a sign are skipped, and digits are read up to the first other character.
// A 0x prefix reads hex, while 0x with no hex digit reads only the 0. Text with no leading number
// gives nullopt, and out-of-range values are held at INT_MAX or INT_MIN.
TEST_P(ParseIntCases, ReadsTheIntegerAtTheStart) { EXPECT_EQ(F_ETC::parseInt(GetParam().text), GetParam().value); }

INSTANTIATE_TEST_SUITE_P(Cases, ParseIntCases,
                         ::testing::Values(IntCase{"12", 12}, IntCase{"  -7x", -7}, IntCase{"+5", 5},
                                           IntCase{"\t\n 3", 3}, IntCase{"12.7", 12}, IntCase{"0x1F", 31},
                                           IntCase{"0X10", 16}, IntCase{"-0x10", -16}, IntCase{"0x", 0},
                                           IntCase{"0xg", 0}, IntCase{"abc", std::nullopt},
                                           IntCase{"", std::nullopt}, IntCase{"-", std::nullopt},
                                           IntCase{"x12", std::nullopt}, IntCase{"99999999999", INT_MAX},
                                           IntCase{"-99999999999", INT_MIN}),
                         [](const auto& info) { return caseName(info.index, info.param.text); });

struct JsonIntCase {
    const char* json;
    int value;
};

class JsonToIntCases : public ::testing::TestWithParam<JsonIntCase> {};

// Numbers are cut toward zero and held to the int range, and booleans read 1 or 0. Strings are
// read as leading decimal digits after whitespace, so "0x10" reads 0, unlike with parseInt. null,
// arrays, objects and non-numeric strings read 0.
TEST_P(JsonToIntCases, ReadsLayoutAndSettingsValues) {
    EXPECT_EQ(F_ETC::jsonToInt(nlohmann::ordered_json::parse(GetParam().json)), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonToIntCases,
                         ::testing::Values(JsonIntCase{"800", 800}, JsonIntCase{"800.9", 800},
                                           JsonIntCase{"-0.5", 0}, JsonIntCase{"-2.7", -2},
                                           JsonIntCase{"true", 1}, JsonIntCase{"false", 0},
                                           JsonIntCase{"\"800\"", 800}, JsonIntCase{"\" 12abc\"", 12},
                                           JsonIntCase{"\"-5\"", -5}, JsonIntCase{"\"abc\"", 0},
                                           JsonIntCase{"\"0x10\"", 0}, JsonIntCase{"null", 0},
                                           JsonIntCase{"[1]", 0}, JsonIntCase{"{}", 0},
                                           JsonIntCase{"1e20", INT_MAX}, JsonIntCase{"-1e20", INT_MIN}),
                         [](const auto& info) { return caseName(info.index, info.param.json); });

// A missing member, or a value that is not an object at all, reads 0 rather than failing.
TEST(JsonToInt, AbsentMemberReadsZero) {
    auto layout = nlohmann::ordered_json::parse(R"({"width": 640})");
    EXPECT_EQ(F_ETC::jsonMemberToInt(layout, "width"), 640);
    EXPECT_EQ(F_ETC::jsonMemberToInt(layout, "text_size"), 0);
    EXPECT_EQ(F_ETC::jsonMemberToInt(nlohmann::ordered_json::parse("[1]"), "width"), 0);
}

class JsonTextToIntCases : public ::testing::TestWithParam<std::pair<const char*, std::optional<int>>> {};

// Unlike jsonToInt, this reads a string's 0x prefix as hex. It gives nullopt, not 0, for booleans,
// null and text with no number.
TEST_P(JsonTextToIntCases, ReadsTheValueAsText) {
    EXPECT_EQ(F_ETC::jsonTextToInt(nlohmann::ordered_json::parse(GetParam().first)), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonTextToIntCases,
    ::testing::Values(std::pair<const char*, std::optional<int>>{"12", 12}, std::pair{"\"12\"", std::optional(12)},
                      std::pair{"12.7", std::optional(12)}, std::pair{"\"0x10\"", std::optional(16)},
                      std::pair{"-3", std::optional(-3)}, std::pair{"true", std::optional<int>()},
                      std::pair{"\"abc\"", std::optional<int>()}, std::pair{"null", std::optional<int>()}),
    [](const auto& info) { return caseName(info.index, info.param.first); });

}  // namespace
