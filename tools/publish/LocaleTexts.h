#pragma once
// The interface texts a publication carries in its settings files, in
// English and Russian. Values are UTF-8; a "\n" written as two characters is
// the line break the launcher puts in.

#include <string>
#include <vector>

namespace launcher::publish {

struct LocaleText {
    const char* key;
    const char* english;
    const char* russian;
};

struct PublishedLanguage {
    std::string name;     // ASCII: it is stored in the player's settings
    std::string urlLang;  // language of the news pages
    std::string ownName;  // UTF-8: the name the language's speakers know it by
    bool russian;         // which column of the table it takes
};

const std::vector<LocaleText>& PublishedTexts();

}  // namespace launcher::publish
