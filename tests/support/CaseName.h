#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Names for the cases of a parameterised test, so that a case reads as what it
// tries ("Rates/ConvertTone.X/6_kHz_at_22050_Hz") instead of a row number.

// The text as a test name: its ASCII letters and digits kept, every run of
// other characters written as one '_', at most 40 characters.
inline std::string caseName(std::string_view text) {
    std::string name;
    for (unsigned char c : text) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (alnum) {
            name += static_cast<char>(c);
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    if (name.size() > 40) name.resize(40);
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

// The row number, then the text as a test name ("4_12_7" for row 4 reading
// "12.7"), for tables of inputs that may differ only in punctuation or be
// empty.
inline std::string caseName(std::size_t row, std::string_view text) {
    const std::string name = caseName(text);
    return name.empty() ? std::to_string(row) : std::to_string(row) + "_" + name;
}
