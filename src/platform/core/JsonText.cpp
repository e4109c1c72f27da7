#include "platform/core/JsonText.h"

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

JsonTooDeep::JsonTooDeep(int maxDepth, std::size_t byte)
    : nlohmann::json::exception(0, ("nested deeper than " + std::to_string(maxDepth) + " levels at byte " +
                                    std::to_string(byte))
                                       .c_str()) {}

JsonTooLarge::JsonTooLarge(std::size_t maxValues, std::size_t byte)
    : nlohmann::json::exception(0, ("holds more than " + std::to_string(maxValues) + " values at byte " +
                                    std::to_string(byte))
                                       .c_str()) {}

void checkJsonDepth(std::string_view text, int maxDepth, std::size_t maxValues) {
    // Values are counted where they begin: the first one of the text, one
    // after each ':' and each ',' of a list, and the first element of a list
    // that is not empty.
    int depth = 0;
    bool inString = false;
    bool started = false;        // a first value was seen
    bool listOpened = false;     // the last bracket was a list's, and nothing came after it
    std::string lists;           // for each open bracket, whether it is a list's ('[') or not
    std::size_t values = 0;
    auto count = [&](std::size_t at) {
        if (++values > maxValues) throw JsonTooLarge(maxValues, at + 1);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;  // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (!started || (listOpened && c != ']')) count(i);
        started = true;
        listOpened = false;
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) throw JsonTooDeep(maxDepth, i + 1);
            lists.push_back(c);
            listOpened = c == '[';
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
            lists.pop_back();
        } else if (c == ':' || (c == ',' && !lists.empty() && lists.back() == '[')) {
            count(i);
        }
    }
}

namespace {

using nlohmann::ordered_json;

// Builds the value from the parser's events. Each open object keeps an index
// from its keys to their places among its members.
class OrderedBuilder {
public:
    explicit OrderedBuilder(ordered_json& root) : root_(root) {}

    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(ordered_json::number_integer_t v) { return value(v); }
    bool number_unsigned(ordered_json::number_unsigned_t v) { return value(v); }
    bool number_float(ordered_json::number_float_t v, const ordered_json::string_t&) { return value(v); }
    bool string(ordered_json::string_t& v) { return value(std::move(v)); }
    bool binary(ordered_json::binary_t& v) { return value(ordered_json::binary(std::move(v))); }

    bool start_object(std::size_t) {
        open_.push_back({put(ordered_json::object()), {}});
        return true;
    }
    bool key(ordered_json::string_t& k) {
        Open& object = open_.back();
        auto& members = static_cast<Members&>(object.value->get_ref<ordered_json::object_t&>());
        std::size_t place = members.size();
        if (object.places) {
            place = object.places->try_emplace(k, place).first->second;
        } else {
            // A few members are searched; past that they get an index.
            for (std::size_t i = 0; i < members.size(); ++i)
                if (members[i].first == k) place = i;
            if (place == members.size() && members.size() >= kSearchedMembers) {
                object.places = std::make_unique<Places>();
                for (std::size_t i = 0; i < members.size(); ++i) object.places->emplace(members[i].first, i);
                object.places->emplace(k, place);
            }
        }
        if (place == members.size()) members.emplace_back(std::move(k), nullptr);
        slot_ = &members[place].second;  // a repeated key's later value replaces the earlier one
        return true;
    }
    bool end_object() {
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        open_.push_back({put(ordered_json::array()), {}});
        return true;
    }
    bool end_array() {
        open_.pop_back();
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error) {
        throw error;
    }

private:
    using Members = ordered_json::object_t::Container;

    using Places = std::unordered_map<std::string, std::size_t>;
    static constexpr std::size_t kSearchedMembers = 16;

    struct Open {
        ordered_json* value;
        std::unique_ptr<Places> places;  // key to member position, for objects of many members
    };

    template <class Value>
    bool value(Value&& v) {
        put(std::forward<Value>(v));
        return true;
    }

    // Stores a value where the parser is: the root, the next element of the
    // open array, or the member whose key came last. Returns where it went.
    // Only the innermost open container grows, so pointers to the open ones
    // stay valid.
    template <class Value>
    ordered_json* put(Value&& v) {
        if (open_.empty()) {
            root_ = std::forward<Value>(v);
            return &root_;
        }
        ordered_json& container = *open_.back().value;
        if (container.is_array()) {
            container.get_ref<ordered_json::array_t&>().emplace_back(std::forward<Value>(v));
            return &container.get_ref<ordered_json::array_t&>().back();
        }
        *slot_ = std::forward<Value>(v);
        return slot_;
    }

    ordered_json& root_;
    std::vector<Open> open_;
    ordered_json* slot_ = nullptr;
};

}  // namespace

ordered_json parseOrderedJson(std::string_view text) {
    ordered_json root;
    OrderedBuilder builder(root);
    ordered_json::sax_parse(text, &builder);
    return root;
}

}  // namespace platform
