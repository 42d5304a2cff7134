#include "platform/UserLocale.h"

#include <cstdlib>
#include <string_view>

namespace launcher::platform {
namespace {

// The locale name that decides the messages' language, as setlocale would pick it.
std::string_view UserLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

}  // namespace

bool UserLocaleIsRussian() {
    std::string_view name = UserLocaleName();
    // language[_territory][.codeset][@modifier]
    std::string_view language = name.substr(0, name.find_first_of("_.@"));
    return language == "ru";
}

}  // namespace launcher::platform
