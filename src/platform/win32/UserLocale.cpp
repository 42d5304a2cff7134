#include "platform/UserLocale.h"

#include <windows.h>

namespace launcher::platform {

// The language the player chose for Windows' own texts.
bool UserLocaleIsRussian() { return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_RUSSIAN; }

}  // namespace launcher::platform
