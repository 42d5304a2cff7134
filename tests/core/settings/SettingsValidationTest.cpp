/*
 * Checks how CheckServerSettings repairs a LauncherSettings in place and reports what it changed
 * as log lines. A test starts from a default-constructed value, which holds the built-in settings,
 * changes one or more members, runs the check, and looks at both the members and the returned
 * lines. The tests go from single values to rules between values: folders that must not overlap,
 * file names that must differ, and packs whose files could hit the launcher's own. SetText and
 * GetText let the case tables name a setting by its key.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/settings/SettingKeys.h"
#include "core/settings/SettingsValidation.h"

namespace launcher {
namespace {

// Differs from the built-in "Launcher.exe" and "Update.exe" even when case is ignored, so the rule
// about the running program's own name stays quiet unless a case aims at it.
const char* const kRunningProgram = "launcher";

// The key must belong to a text setting, because std::get picks the TextSetting member pointer,
// through which the value is then stored. Number settings are set directly on the struct instead.
void SetText(LauncherSettings& values, const std::string& key, const std::string& value) {
    const SettingKey* entry = FindSettingKey(key);
    ASSERT_NE(entry, nullptr) << key;
    values.*std::get<TextSetting>(entry->member) = value;
}

std::string GetText(const LauncherSettings& values, const std::string& key) {
    return values.*std::get<TextSetting>(FindSettingKey(key)->member);
}

TEST(SettingsValidationTest, BuiltInValuesPassUnchanged) {
    LauncherSettings values;
    // "Varnel", "Update" and "corrupted" resemble the built-in file names but don't clash: a pack
    // name is compared with its extensions added, so "Update" would need ".exe" behind it to reach
    // "Update.exe".
    values.GamePacksNames = {"main", "resources", "Varnel", "Update", "corrupted"};
    EXPECT_EQ(CheckServerSettings(values, kRunningProgram), std::vector<std::string>{});
    EXPECT_EQ(values.GamePacksNames.size(), 5u);

    // The updater itself runs under its built-in name.
    EXPECT_EQ(CheckServerSettings(values, "update.exe"), std::vector<std::string>{});
    // The match with the running program ignores case, and a server value of "LAUNCHER" is refused
    // for it further down. The built-in name is exempt, as there is nothing left to fall back to.
    EXPECT_EQ(values.UpdaterFilename, "Update.exe");
}

TEST(SettingsValidationTest, BadValuesFallBackWithOneLineSayingWhy) {
    struct Case {
        std::string key;
        std::string value;
        std::string reason;
    };
    // Each row breaks one rule and expects the reason given first. "." lacks a final separator
    // too, but is reported as the program folder; ".//.\" counts as that folder as well, since it
    // has nothing but "." steps. Both kinds of slash separate steps, and file names match in any
    // case: "update.EXE\bin\" is reported under the built-in spelling "Update.exe". In "te\x01mp/"
    // the escape ends at "m", which is no hex digit.
    const Case cases[] = {
        {"TempFolder", "", "is empty"},
        {"TempFolder", "/tmp/", "is an absolute path"},
        {"TempFolder", "\\temp\\", "is an absolute path"},
        {"TempFolder", "C:\\temp\\", "holds ':'"},
        {"TempFolder", "temp/../../", "has a \"..\" step"},
        {"TempFolder", "..\\", "has a \"..\" step"},
        {"TempFolder", ".", "is the program folder itself"},
        {"TempFolder", "./", "is the program folder itself"},
        {"TempFolder", ".\\", "is the program folder itself"},
        {"TempFolder", ".//.\\", "is the program folder itself"},
        {"TempFolder", "temp", "does not end in a separator"},
        {"TempFolder", "te\x01mp/", "holds a control character"},
        {"PackFolder", "Settings.xml/", "starts with \"Settings.xml\", a file of the program folder"},
        {"GameFolder", "update.EXE\\bin\\", "starts with \"Update.exe\", a file of the program folder"},
        {"UpdaterFilename", "", "is empty"},
        {"UpdaterFilename", "../Update.exe", "holds a separator"},
        {"UpdaterFilename", "bin\\Update.exe", "holds a separator"},
        {"LauncherFilename", "C:Launcher.exe", "holds ':'"},
        {"GameFilename", "..", "is \".\" or \"..\""},
        {"ResumeDataFilename", ".", "is \".\" or \"..\""},
        {"CorruptedFilename", "bad\tname", "holds a control character"},
        {"UpdaterFilename", "settings.XML", "is the name of a settings file"},
        {"LauncherFilename", "SettingsUser.xml", "is the name of a settings file"},
        {"CorruptedFilename", "Settings.xml.new", "is the name of a settings file"},
        {"ZipExt", "zip", "does not start with \".\""},
        {"TorrentExt", ".", "is \".\" or \"..\""},
        {"SoExt", ".so/../x", "holds a separator"},
        {"BackupExt", "", "is empty"},
        {"ResourcesPack", "", "is empty"},
        {"ResourcesPack", ".res", "starts with \".\""},
        {"ResourcesPack", "res/x", "holds a separator"},
        {"UpdateCommand", "", "is empty"},
        {"UpdateAnswerActual", "", "is empty"},
        {"InfoUrl", "info.php?\r\nX: 1", "holds a control character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " \"" + c.value + "\"");
        LauncherSettings values;
        SetText(values, c.key, c.value);
        std::vector<std::string> lines = CheckServerSettings(values, kRunningProgram);
        // Compares with a fresh LauncherSettings, so the table needn't repeat the built-in values.
        EXPECT_EQ(GetText(values, c.key), GetText(LauncherSettings{}, c.key));
        // Must be an ASSERT: lines[0] below needs an element. A count of one also shows that the
        // bad value set off no second complaint.
        ASSERT_EQ(lines.size(), 1u);
        // Stops at the opening quote because the value itself may be logged in another form, with
        // control characters spelled out.
        EXPECT_NE(lines[0].find("Settings.xml: " + c.key + " \""), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.reason + "; the built-in value is used"), std::string::npos) << lines[0];
    }
}

TEST(SettingsValidationTest, NumbersBelowTheirMinimumFallBack) {
    LauncherSettings values;
    values.PackAdlerFillSize = 0;
    values.PackAdlerVoidSize = -1;
    // The lines come in the order of the checks, not of the assignments above: the void size is
    // reported first although it was set last.
    EXPECT_EQ(
        CheckServerSettings(values, kRunningProgram),
        (std::vector<std::string>{"Settings.xml: PackAdlerVoidSize -1 is less than 0; the built-in value is used",
                                  "Settings.xml: PackAdlerFillSize 0 is less than 1; the built-in value is used"}));
    EXPECT_EQ(values.PackAdlerVoidSize, LauncherSettings{}.PackAdlerVoidSize);
    EXPECT_EQ(values.PackAdlerFillSize, LauncherSettings{}.PackAdlerFillSize);

    // The minimums themselves, 0 and 1, are still allowed.
    values.PackAdlerVoidSize = 0;
    values.PackAdlerFillSize = 1;
    EXPECT_TRUE(CheckServerSettings(values, kRunningProgram).empty());
}

// No folder may equal another or lie inside it. When two collide, the one that still has its
// built-in value stays; if both were changed, the later of pack, game and temp gives way.
TEST(SettingsValidationTest, FoldersEndApartAndInsideTheProgramFolder) {
    struct Case {
        std::string pack, game, temp;  // from the server
        std::string wantPack, wantGame, wantTemp;
        // In the order in which the settings fall back, which the test checks too.
        std::vector<std::string> keysPutBack;
    };
    // Worked example, the row "temp\", "packs/", "packs\": game and temp collide and both were
    // changed, so temp falls back to "temp\". That now collides with pack, which falls back to
    // "packs\", and that in turn pushes game back to "game\". The built-in three don't overlap, so
    // the chain ends there. Folders are compared step by step, which is why "games\" and
    // "gamestemp\" may stand together, while "./packs/x/" lies inside "packs\".
    const Case cases[] = {
        {"packs\\", "game\\", "game/", "packs\\", "game\\", "temp\\", {"TempFolder"}},
        {"packs\\", "game\\", "Game\\sub\\", "packs\\", "game\\", "temp\\", {"TempFolder"}},
        {"packs\\", "game\\", "PACKS/", "packs\\", "game\\", "temp\\", {"TempFolder"}},
        {"packs\\", "game\\", "./packs/x/", "packs\\", "game\\", "temp\\", {"TempFolder"}},
        {"packs\\", "temp/", "temp\\", "packs\\", "game\\", "temp\\", {"GameFolder"}},
        {"packs\\", "game\\", "/tmp/", "packs\\", "game\\", "temp\\", {"TempFolder"}},
        // Both changed: the later key gives way.
        {"data/", "data/client/", "work/", "data/", "game\\", "work/", {"GameFolder"}},
        // A fallback that collides again gives way to the built-in triple.
        {"game/", "game/", "game/", "packs\\", "game\\", "temp\\", {"GameFolder", "PackFolder", "TempFolder"}},
        {"temp\\", "packs/", "packs\\", "packs\\", "game\\", "temp\\", {"TempFolder", "PackFolder", "GameFolder"}},
        // Built-in names in other places, and names that only start alike.
        {"temp\\", "packs\\", "game\\", "temp\\", "packs\\", "game\\", {}},
        {"./packs/", "games\\", "gamestemp\\", "./packs/", "games\\", "gamestemp\\", {}},
        {"data\\user/", "g\xE9\\", "t/", "data\\user/", "g\xE9\\", "t/", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pack + " | " + c.game + " | " + c.temp);
        LauncherSettings values;
        values.PackFolder = c.pack;
        values.GameFolder = c.game;
        values.TempFolder = c.temp;
        std::vector<std::string> lines = CheckServerSettings(values, kRunningProgram);
        EXPECT_EQ(values.PackFolder, c.wantPack);
        EXPECT_EQ(values.GameFolder, c.wantGame);
        EXPECT_EQ(values.TempFolder, c.wantTemp);
        // Guards keysPutBack[i] in the loop below, which runs over the lines.
        ASSERT_EQ(lines.size(), c.keysPutBack.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // rfind with position 0 tests for a prefix; the blank after the key keeps a longer key
            // from matching.
            EXPECT_EQ(lines[i].rfind("Settings.xml: " + c.keysPutBack[i] + " ", 0), 0u) << lines[i];
        }
    }
}

// One setting is changed to a value that another already holds. The changed one must fall back and
// the untouched one keep its name, whichever of the two comes first: the updater yields to the
// launcher in one row and the launcher to the updater in the next.
TEST(SettingsValidationTest, TheLaunchersFilesKeepDistinctNames) {
    struct Case {
        std::string key;
        std::string value;
        std::string line;
    };
    // File names, extensions and folder names clash in any case: ".ZIP" equals ".zip", and "Packs"
    // equals the first step of "packs\".
    const Case cases[] = {
        {"UpdaterFilename", "launcher",
         "Settings.xml: UpdaterFilename \"launcher\" is the running program's own file name; the built-in value is "
         "used"},
        {"UpdaterFilename", "LAUNCHER",
         "Settings.xml: UpdaterFilename \"LAUNCHER\" is the running program's own file name; the built-in value is "
         "used"},
        {"UpdaterFilename", "Launcher.exe",
         "Settings.xml: UpdaterFilename \"Launcher.exe\" is the same file name as LauncherFilename; the built-in "
         "value is used"},
        {"LauncherFilename", "update.exe",
         "Settings.xml: LauncherFilename \"update.exe\" is the same file name as UpdaterFilename; the built-in value "
         "is used"},
        {"GameFilename", "Launcher.exe",
         "Settings.xml: GameFilename \"Launcher.exe\" is the same file name as LauncherFilename; the built-in value "
         "is used"},
        {"CorruptedFilename", "Varnel.exe",
         "Settings.xml: CorruptedFilename \"Varnel.exe\" is the same file name as GameFilename; the built-in value "
         "is used"},
        {"UpdaterFilename", "Packs",
         "Settings.xml: UpdaterFilename \"Packs\" is the first folder of PackFolder; the built-in value is used"},
        {"PatchedExt", ".ZIP",
         "Settings.xml: PatchedExt \".ZIP\" is the same extension as ZipExt; the built-in value is used"},
        {"UpdateAnswerUpdate", "ACTUAL!",
         "Settings.xml: UpdateAnswerUpdate \"ACTUAL!\" is the same answer as UpdateAnswerActual; the built-in value "
         "is used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " \"" + c.value + "\"");
        LauncherSettings values;
        SetText(values, c.key, c.value);
        // Compares the whole list, so an extra line fails the test as surely as a wrong word.
        EXPECT_EQ(CheckServerSettings(values, kRunningProgram), std::vector<std::string>{c.line});
        EXPECT_EQ(GetText(values, c.key), GetText(LauncherSettings{}, c.key));
    }
}

// Names are compared with the other current values, not with the built-in ones, so two settings
// may trade names.
TEST(SettingsValidationTest, SwappedNamesStayWhenTheyStayDistinct) {
    LauncherSettings values;
    values.UpdaterFilename = "Launcher.exe";
    values.LauncherFilename = "Update.exe";
    EXPECT_TRUE(CheckServerSettings(values, kRunningProgram).empty());
    EXPECT_EQ(values.UpdaterFilename, "Launcher.exe");

    // UpdaterFilename is still "Launcher.exe" from above, so three settings now share that name.
    // For LauncherFilename it is the built-in value, so that one stays and the other two fall
    // back, with one line for each.
    values.LauncherFilename = "Launcher.exe";
    values.GameFilename = "Launcher.exe";
    std::vector<std::string> lines = CheckServerSettings(values, kRunningProgram);
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(values.UpdaterFilename, "Update.exe");
    EXPECT_EQ(values.LauncherFilename, "Launcher.exe");
    EXPECT_EQ(values.GameFilename, "Varnel.exe");
}

// A pack is dropped when a file name made from it could be one of the launcher's own files. There
// is no built-in value to put in its place, so the list just gets shorter.
TEST(SettingsValidationTest, PacksThatWouldReachTheLaunchersFilesAreLeftOut) {
    struct Case {
        std::string setting;  // a key changed first, "" for none
        std::string value;
        std::string pack;
        std::string reason;  // empty: the pack stays
    };
    // The pack yields here, not the setting it clashes with. Besides pack plus extension, a name
    // may carry eight hex digits in between, in either case: "list.0badf00d.patch" belongs to the
    // pack "list", while "list.0badf00.patch" has seven digits and does not.
    const Case cases[] = {
        {"", "", "main", ""},
        {"", "", "Varnel", ""},  // "Varnel.so" is no client, and the client's folder is not swept
        {"SoExt", ".xml", "SettingsUser", "would make or delete \"SettingsUser.xml\""},
        {"SoExt", ".XML", "settingsuser", "would make or delete \"SettingsUser.xml\""},
        {"TorrentExt", ".exe", "Update", "would make or delete \"Update.exe\""},
        {"PatchedExt", ".xml", "Settings", "would make or delete \"Settings.xml\""},
        {"", "", "resume", "would make or delete \"resume.data\""},  // swept from the temporary folder with the pack
        {"ZipExt", ".data", "resume", "would make or delete \"resume.data\""},
        {"GameFilename", "client.DEADBEEF.zip", "client", "would make or delete \"client.DEADBEEF.zip\""},
        {"CorruptedFilename", "list.0badf00d.patch", "list", "would make or delete \"list.0badf00d.patch\""},
        {"CorruptedFilename", "list.0badf00.patch", "list", ""},
        {"", "", ".hidden", "starts with \".\""},
        {"", "", "", "is empty"},
        {"", "", "../game/Varnel", "holds a separator"},
        {"", "", "C:pack", "holds ':'"},
        {"", "", "pa\nck", "holds a control character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting + " \"" + c.value + "\" pack \"" + c.pack + "\"");
        LauncherSettings values;
        if (!c.setting.empty()) SetText(values, c.setting, c.value);
        // The neighbours show that dropping the middle pack leaves the others in place and in
        // order.
        values.GamePacksNames = {"first", c.pack, "last"};
        std::vector<std::string> lines = CheckServerSettings(values, kRunningProgram);
        if (c.reason.empty()) {
            // The message after << is evaluated only when the expectation fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(lines.empty()) << lines.front();
            EXPECT_EQ(values.GamePacksNames, (std::vector<std::string>{"first", c.pack, "last"}));
        } else {
            EXPECT_EQ(values.GamePacksNames, (std::vector<std::string>{"first", "last"}));
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find("Settings.xml: GamePacksNames \""), std::string::npos) << lines[0];
            EXPECT_NE(lines[0].find(c.reason + "; the pack is left out"), std::string::npos) << lines[0];
        }
    }
}

// The resources pack can't be left out as a listed pack can, so its name falls back instead.
// "settingsUser" with ".xml" meets "SettingsUser.xml" because case is ignored.
TEST(SettingsValidationTest, TheResourcesPackNeverReachesTheLaunchersFiles) {
    LauncherSettings values;
    values.SoExt = ".xml";
    values.ResourcesPack = "settingsUser";
    EXPECT_EQ(CheckServerSettings(values, kRunningProgram),
              std::vector<std::string>{"Settings.xml: ResourcesPack \"settingsUser\" would make or delete "
                                       "\"SettingsUser.xml\"; the built-in value is used"});
    EXPECT_EQ(values.ResourcesPack, "resources");

    // The built-in pack name stays; the file renamed onto it gives way.
    LauncherSettings renamed;
    // "resources" plus the built-in ".so" gives this very name. The pack already has its built-in
    // value, so the changed file name is the one to fall back.
    renamed.CorruptedFilename = "resources.so";
    EXPECT_EQ(CheckServerSettings(renamed, kRunningProgram),
              std::vector<std::string>{"Settings.xml: CorruptedFilename \"resources.so\" would be made or deleted for "
                                       "the pack \"resources\"; the built-in value is used"});
    EXPECT_EQ(renamed.CorruptedFilename, "corrupted");
    EXPECT_EQ(renamed.ResourcesPack, "resources");
}

// The line break is logged as a backslash, "x" and two hex digits, so a value from the server
// can't split one log line into two.
TEST(SettingsValidationTest, ControlCharactersAreSpelledOutInTheLog) {
    LauncherSettings values;
    values.GameFilename = "x\ny";
    EXPECT_EQ(CheckServerSettings(values, kRunningProgram),
              std::vector<std::string>{"Settings.xml: GameFilename \"x\\x0Ay\" holds a control character; the "
                                       "built-in value is used"});
}

}  // namespace
}  // namespace launcher
