/*
 * Tests for parseJson, checking its depth limit kMaxJsonDepth and its value limit kMaxJsonValues,
 * both reported as nlohmann::json::exception. Brackets inside strings do not count toward either
 * limit, and every malformed input throws the same exception type. The result must match
 * nlohmann::ordered_json::parse in value and member order, including duplicate keys. Wide arrays
 * and objects of 300,000 entries must also parse.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/core/JsonText.h"

using platform::parseJson;

namespace {

// nested(3) gives "[[[]]]", three levels deep.
std::string nested(int depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

TEST(JsonText, NestingUpToTheLimitParsesAndDeeperIsAJsonError) {
    EXPECT_NO_THROW(parseJson(nested(platform::kMaxJsonDepth)));
    // The enclosing object is a level too, so the list inside it may go one level less.
    EXPECT_NO_THROW(parseJson("{\"a\":" + nested(platform::kMaxJsonDepth - 1) + "}"));
    // Each input is one level too deep, far too deep, an object one level over, or a million
    // unclosed braces; every one must be refused with the depth message, even the unterminated
    // one.
    for (const std::string& deep : {nested(platform::kMaxJsonDepth + 1), nested(1'000'000),
                                    "{\"a\":" + nested(platform::kMaxJsonDepth) + "}",
                                    std::string(1'000'000, '{')}) {
        try {
            parseJson(deep);
            // For the balanced inputs, half the length is the depth.
            ADD_FAILURE() << "accepted nesting of " << deep.size() / 2;
        } catch (const nlohmann::json::exception& e) {
            EXPECT_NE(std::string(e.what()).find("nested deeper than 256 levels"), std::string::npos) << e.what();
        }
    }
}

// Each value of any kind counts, keys do not; values inside strings are none.
TEST(JsonText, ValuesUpToTheLimitParseAndMoreAreAJsonError) {
    // list(3, "0") gives "[0,0,0]".
    auto list = [](std::size_t n, const std::string& element) {
        std::string text = "[";
        for (std::size_t i = 0; i < n; ++i) text += (i ? "," : "") + element;
        return text + "]";
    };
    const std::size_t most = platform::kMaxJsonValues;
    // The list itself is one value.
    EXPECT_NO_THROW(parseJson(list(most - 1, "0")));
    // Each element counts as one value whatever it is, and the comma inside "a,b" is not a
    // separator; most elements plus the list make most + 1 values.
    for (const std::string& element : {std::string("0"), std::string("{}"), std::string("[]"), std::string("\"a,b\"")}) {
        try {
            parseJson(list(most, element));
            ADD_FAILURE() << "accepted " << most + 1 << " values of " << element;
        } catch (const nlohmann::json::exception& e) {
            EXPECT_NE(std::string(e.what()).find("holds more than 2097152 values"), std::string::npos) << e.what();
        }
    }
    // An object of members, each a list of one: two values a member.
    std::string members = "{";
    // The loop makes most/2 - 1 members of two values each, so with the object there are most - 1
    // values; one more member adds two and passes the limit.
    for (std::size_t i = 0; i + 1 < most / 2; ++i) members += (i ? ",\"" : "\"") + std::to_string(i) + "\" : [ 1 ]";
    EXPECT_NO_THROW(parseJson<nlohmann::json>(members + "}"));
    EXPECT_THROW(parseJson<nlohmann::json>(members + ",\"last\":[1]}"), nlohmann::json::exception);
}

TEST(JsonText, BracketsInsideStringsDoNotCount) {
    const std::string brackets(10'000, '[');
    // The key is a\"[ and the value is 10,000 '[' followed by an escaped backslash, so the depth
    // count must follow escapes to know where each string ends.
    auto parsed = parseJson("{\"a\\\"[\":\"" + brackets + "\\\\\", \"b\": [\"}}}\\\"]]]\"]}");
    EXPECT_EQ(parsed["a\"["], brackets + "\\");
    EXPECT_EQ(parsed["b"][0], "}}}\"]]]");
}

TEST(JsonText, AnyJsonFaultIsAJsonError) {
    // Each text is malformed JSON, and both the default and plain-json forms must throw the
    // library's exception type.
    for (const char* bad : {"{\"a\": 1e999}", "[-1e400]", "{\"a\": ", "]]]", "\"\\ud800 lone\"x"}) {
        EXPECT_THROW(parseJson(bad), nlohmann::json::exception) << bad;
        EXPECT_THROW(parseJson<nlohmann::json>(bad), nlohmann::json::exception) << bad;
    }
}

// The same value, members in the same order, as the library's own parse.
TEST(JsonText, ReadsAsTheLibraryDoes) {
    // The later texts repeat keys, so the result must match whatever the library does with
    // duplicates.
    for (const char* text :
         {"null", " 12 ", "-3", "18446744073709551615", "2.5e3", "true", "\"a\\u00e9\"", "[]", "{}",
          R"({"z":1,"a":[1,{"y":null,"b":[]},"s"],"m":{"k":{"j":false}},"n":-0.0})",
          R"({"a":1,"b":2,"a":{"x":3},"c":[{"d":1,"d":2}],"b":[4]})", R"([{"a":1},{"a":2,"a":[3]}])"}) {
        const auto expected = nlohmann::ordered_json::parse(text);
        const auto parsed = parseJson(text);
        EXPECT_EQ(parsed, expected) << text;
        // The dumped text includes member order, so this also checks that members keep their
        // order.
        EXPECT_EQ(parsed.dump(), expected.dump()) << text;
    }
}

// Many elements and many members read in time proportional to their
// number; an object that looked up each new key among all its members
// would take minutes here.
TEST(JsonText, WideDataParses) {
    std::string wide = "[";
    for (int i = 0; i < 300'000; ++i) wide += i ? ",[{\"a\":[1]}]" : "[{\"a\":[1]}]";
    wide += "]";
    EXPECT_EQ(parseJson(wide).size(), 300'000u);

    std::string members = "{";
    for (int i = 0; i < 300'000; ++i) members += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    // The repeated k7 keeps the size at 300,000; the checks below show that it takes the later
    // value and stays in its first position.
    members += ",\"k7\":\"again\"}";
    const auto object = parseJson(members);
    ASSERT_EQ(object.size(), 300'000u);
    EXPECT_EQ(object.begin().key(), "k0");
    EXPECT_EQ((--object.end()).key(), "k299999");
    EXPECT_EQ(object["k7"], "again");
    EXPECT_EQ(parseJson<nlohmann::json>(members).size(), 300'000u);
}

}  // namespace
