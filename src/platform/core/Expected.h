#pragma once
#include <cassert>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace platform {

// The reason a call gives no value, to build the "no value" case of an
// Expected: `return Unexpected{"it is a folder"};`.
struct Unexpected {
    std::string reason;
    explicit Unexpected(std::string why) : reason(std::move(why)) {}
    explicit Unexpected(const char* why) : reason(why) {}
    const std::string& error() const { return reason; }
};

// A value, or the reason there is none: what a call that may give no value
// returns. The reason is a few words for a line on standard error ("it is a
// folder", "it is damaged (...)"); a call may give an empty reason for a
// plain absence (a file that is not there), which its header then says.
//
// Shaped as C++23's std::expected<T, std::string> (has_value, operator bool,
// value, operator*, operator->, error, value_or, comparison with a value), so
// that it can become an alias of it, with Unexpected one of
// std::unexpected<std::string>, once every compiler that builds the player
// has <expected> (clang 14 with libstdc++ 12 does not).
template <class T>
class Expected {
public:
    using value_type = T;

    Expected(const T& value) : value_(value) {}
    Expected(T&& value) : value_(std::move(value)) {}
    template <class U, class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                                !std::is_same_v<std::decay_t<U>, Expected> &&
                                                !std::is_same_v<std::decay_t<U>, Unexpected>>>
    Expected(U&& value) : value_(std::in_place, std::forward<U>(value)) {}
    Expected(Unexpected why) : error_(std::move(why.reason)) {}

    bool has_value() const { return value_.has_value(); }
    explicit operator bool() const { return has_value(); }

    // The value; asking for one that is not there is a fault of the caller
    // and throws, as std::expected does.
    T& value() & { return checked(*this); }
    const T& value() const& { return checked(*this); }
    T&& value() && { return std::move(checked(*this)); }

    T& operator*() & { return assumed(); }
    const T& operator*() const& { return const_cast<Expected*>(this)->assumed(); }
    T&& operator*() && { return std::move(assumed()); }
    T* operator->() { return &assumed(); }
    const T* operator->() const { return &const_cast<Expected*>(this)->assumed(); }

    template <class U>
    T value_or(U&& fallback) const& {
        return has_value() ? *value_ : static_cast<T>(std::forward<U>(fallback));
    }
    template <class U>
    T value_or(U&& fallback) && {
        return has_value() ? std::move(*value_) : static_cast<T>(std::forward<U>(fallback));
    }

    // Why there is no value; meaningful only when there is none.
    const std::string& error() const { return error_; }

    template <class U>
    friend bool operator==(const Expected& e, const U& v) {
        return e.has_value() && *e.value_ == v;
    }

private:
    template <class Self>
    static auto& checked(Self& self) {
        if (!self.value_) throw std::logic_error("no value where one was expected: " + self.error_);
        return *self.value_;
    }
    T& assumed() {
        assert(value_.has_value());
        return *value_;
    }

    std::optional<T> value_;
    std::string error_;
};

// The value, or nothing for a caller that keeps no reason (one that hands it
// on as an optional).
template <class T>
std::optional<T> valueIfAny(Expected<T> e) {
    if (!e) return std::nullopt;
    return std::move(*e);
}

}  // namespace platform
