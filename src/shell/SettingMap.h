#pragma once
#include <string>
#include <utility>
#include <vector>

// The player's settings: integers by key. The map iterates its newest key
// first, so the defaults, stored as "e", "sound", "textSpeed", are walked as
// "textSpeed", "sound", "e" - the order the settings file is written in and
// the order in which loading applies them. A key stored later by a board
// comes first.
class SettingMap {
public:
    using Entry = std::pair<std::string, int>;

    // Stores the value; an existing key keeps its place.
    void set(const std::string& key, int value);
    // The value under the key, 0 when no one stored it.
    int get(const std::string& key) const;
    bool has(const std::string& key) const;
    void clear() { entries_.clear(); }

    std::vector<std::string> keys() const;
    std::size_t size() const { return entries_.size(); }
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;  // iteration order
};
