#pragma once
// The keys of the server's "Settings.xml" that become process-wide values, in
// the order they are read: what each one is, where its built-in value lives
// and where the file or folder it names ends up. Loading and checking the
// values both walk this one table.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/settings/LauncherSettings.h"

namespace launcher {

enum class SettingKind {
    kUrl,        // appended to the update server's address
    kFolder,     // relative to the program folder, ends in a separator
    kFileName,   // one plain name inside a folder
    kExtension,  // ".x", appended to a pack name
    kNumber,     // hexadecimal in the file
    kAnswer,     // a server answer the launcher compares with
    kCommand,    // the command line of the updater mode
    kPackName,   // one pack, a plain name the update stages build file names from
    kPackNames,  // the list of packs
};

// Where a name lands: the containment checks compare only names that can
// meet in one folder, and keep every folder inside the program folder.
enum class SettingPlace {
    kNowhere,        // no file: an address, a number, an answer
    kProgramFolder,  // the folder settings themselves, the launcher and its updater
    kPackFolder,     // packs and the player's settings
    kGameFolder,     // the client and the corrupted-pack list
    kTempFolder,     // downloads, archives, rebuilt packs, torrent resume data
};

using TextSetting = std::string LauncherSettings::*;
using NumberSetting = std::int32_t LauncherSettings::*;
using ListSetting = std::vector<std::string> LauncherSettings::*;

struct SettingKey {
    std::string_view name;  // spelled as in the file
    std::variant<TextSetting, NumberSetting, ListSetting> member;
    SettingKind kind;
    SettingPlace place;
    std::int32_t minimum = 0;  // numbers only
};

std::span<const SettingKey> ServerSettingKeys();

// The entry of `name`; nullptr for a key the table does not hold.
const SettingKey* FindSettingKey(std::string_view name);

}  // namespace launcher
