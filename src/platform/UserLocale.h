#pragma once
// The user's locale as the environment names it.

namespace launcher::platform {

// True when the first non-empty of LC_ALL, LC_MESSAGES and LANG names Russian
// ("ru", "ru_RU.UTF-8", "ru_UA@euro"...).
bool UserLocaleIsRussian();

}  // namespace launcher::platform
