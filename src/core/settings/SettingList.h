#pragma once
// A list setting of the XML settings files: the ordered items of one list
// element ("UpdateUrls", "NewsUrl"), each with its text and the attributes of
// its element. Text is UTF-8, bytes kept as the file has them.

#include <map>
#include <string>
#include <vector>

namespace launcher {

struct SettingItem {
    std::string value;                              // the element's whole text
    std::map<std::string, std::string> attributes;  // name to value, first one wins

    bool operator==(const SettingItem&) const = default;
};

using SettingList = std::vector<SettingItem>;

}  // namespace launcher
