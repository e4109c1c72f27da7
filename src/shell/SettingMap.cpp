/*
 * Keeps settings as a vector of key-value pairs searched linearly. set updates an existing pair in
 * place and puts a new key at the front, which fixes the iteration order.
 */
#include "shell/SettingMap.h"

#include <algorithm>

void SettingMap::set(const std::string& key, int value) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
    if (it != entries_.end()) {
        it->second = value;
        return;
    }
    // Example: storing a then b gives b, a; storing a again changes its value but leaves the order
    // b, a.
    entries_.insert(entries_.begin(), Entry{key, value});
}

int SettingMap::get(const std::string& key) const {
    for (const Entry& e : entries_)
        if (e.first == key) return e.second;
    // An absent key reads as 0, the same as a stored 0; has tells the two apart.
    return 0;
}

bool SettingMap::has(const std::string& key) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
}

std::vector<std::string> SettingMap::keys() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_) out.push_back(e.first);
    return out;
}
