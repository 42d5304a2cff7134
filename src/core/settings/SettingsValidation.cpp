#include "core/settings/SettingsValidation.h"

#include <functional>
#include <optional>

#include "core/settings/PackFileNames.h"
#include "core/settings/SettingKeys.h"
#include "core/settings/SettingRules.h"
#include "core/settings/SettingsFileNames.h"
#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

const char* const kSource = "Settings.xml: ";

// Values are quoted as they came, with control characters spelled out so
// that one value stays one line of the log.
std::string Shown(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string shown = "\"";
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xF];
        } else {
            shown += c;
        }
    }
    return shown + "\"";
}

std::string& Text(LauncherSettings& values, const SettingKey& key) { return values.*std::get<TextSetting>(key.member); }

const std::string& Text(const LauncherSettings& values, const SettingKey& key) {
    return values.*std::get<TextSetting>(key.member);
}

// A file of the launcher that a folder or pack name must not reach; `key`
// is null for the fixed names of the settings files.
struct ReservedFile {
    std::string name;
    SettingPlace place;
    const SettingKey* key;
};

using KeyFilter = std::function<bool(const SettingKey&)>;
using Clash = std::function<bool(const std::string&, const std::string&)>;

class SettingsChecker {
public:
    SettingsChecker(LauncherSettings& values, std::string_view runningExecutableName)
        : values_(values), runningExecutableName_(runningExecutableName) {}

    std::vector<std::string> Run() {
        TRACE_FUNCTION();
        for (const SettingKey& key : ServerSettingKeys()) CheckValue(key);
        ResolveClashes(Keys([](const SettingKey& key) { return key.kind == SettingKind::kFolder; }), FoldersOverlap,
                       "overlaps");
        KeepProgramFilesOffFolders();
        KeepUpdaterOffTheRunningProgram();
        ResolveFileNameClashes();
        ResolveClashes(Keys([](const SettingKey& key) {
                           return key.kind == SettingKind::kExtension && key.place == SettingPlace::kTempFolder;
                       }),
                       SameName, "is the same extension as");
        ResolveClashes(Keys([](const SettingKey& key) { return key.kind == SettingKind::kAnswer; }),
                       std::equal_to<std::string>(), "is the same answer as");
        KeepResourcesPackApart();
        LeaveOutUnsafePacks();
        return std::move(lines_);
    }

private:
    static std::vector<const SettingKey*> Keys(const KeyFilter& filter) {
        std::vector<const SettingKey*> keys;
        for (const SettingKey& key : ServerSettingKeys()) {
            if (filter(key)) keys.push_back(&key);
        }
        return keys;
    }

    bool IsBuiltIn(const SettingKey& key) const { return Text(values_, key) == Text(builtIn_, key); }

    void FallBack(const SettingKey& key, const std::string& reason) {
        TRACE_FUNCTION();
        std::string value;
        if (auto number = std::get_if<NumberSetting>(&key.member)) {
            value = std::to_string(values_.**number);
            values_.** number = builtIn_.**number;
        } else {
            value = Shown(Text(values_, key));
            Text(values_, key) = Text(builtIn_, key);
        }
        lines_.push_back(kSource + std::string(key.name) + " " + value + " " + reason + "; the built-in value is used");
    }

    // Names a folder's first step must not take: the files of the program
    // folder, under their built-in names (the server's names give way later).
    std::vector<std::string> BuiltInProgramFolderFiles() const {
        std::vector<std::string> names = {kServerSettingsFileName,
                                          std::string(kServerSettingsFileName) + kDownloadSuffix};
        for (const SettingKey* key : Keys([](const SettingKey& key) {
                 return key.kind == SettingKind::kFileName && key.place == SettingPlace::kProgramFolder;
             })) {
            names.push_back(Text(builtIn_, *key));
        }
        return names;
    }

    std::string FolderRuleProblem(const std::string& folder) const {
        if (std::string problem = FolderProblem(folder); !problem.empty()) return problem;
        const std::string first = FolderSteps(folder).front();
        for (const std::string& file : BuiltInProgramFolderFiles()) {
            if (SameName(first, file)) return "starts with " + Shown(file) + ", a file of the program folder";
        }
        return {};
    }

    static std::string FileNameRuleProblem(const std::string& name) {
        if (std::string problem = PlainNameProblem(name); !problem.empty()) return problem;
        for (const char* settingsFile : {kServerSettingsFileName, kUserSettingsFileName}) {
            if (SameName(name, settingsFile)) return "is the name of a settings file";
        }
        if (SameName(name, std::string(kServerSettingsFileName) + kDownloadSuffix)) {
            return "is the name of a settings file";
        }
        return {};
    }

    std::string ValueProblem(const SettingKey& key) const {
        switch (key.kind) {
        case SettingKind::kUrl: return ControlCharacterProblem(Text(values_, key));
        case SettingKind::kFolder: return FolderRuleProblem(Text(values_, key));
        case SettingKind::kFileName: return FileNameRuleProblem(Text(values_, key));
        case SettingKind::kExtension: return ExtensionProblem(Text(values_, key));
        case SettingKind::kAnswer:
        case SettingKind::kCommand: return RequiredTextProblem(Text(values_, key));
        case SettingKind::kPackName: return PackNameProblem(Text(values_, key));
        case SettingKind::kNumber: {
            std::int32_t value = values_.*std::get<NumberSetting>(key.member);
            return value < key.minimum ? "is less than " + std::to_string(key.minimum) : "";
        }
        case SettingKind::kPackNames: return {};  // item by item, at the end
        }
        return {};
    }

    void CheckValue(const SettingKey& key) {
        TRACE_FUNCTION();
        if (std::string problem = ValueProblem(key); !problem.empty()) FallBack(key, problem);
    }

    // Puts back values until no two clash. Of a clashing pair the one the
    // server changed gives way, the later one when both were changed; the
    // built-in values never clash, so every round ends with one more of them.
    void ResolveClashes(const std::vector<const SettingKey*>& keys, const Clash& clash, const std::string& verb) {
        TRACE_FUNCTION();
        for (bool changed = true; changed;) {
            changed = false;
            for (std::size_t i = 0; i < keys.size() && !changed; ++i) {
                for (std::size_t j = i + 1; j < keys.size() && !changed; ++j) {
                    const SettingKey& first = *keys[i];
                    const SettingKey& second = *keys[j];
                    if (!clash(Text(values_, first), Text(values_, second))) continue;
                    if (!IsBuiltIn(second)) {
                        FallBack(second, verb + " " + std::string(first.name));
                        changed = true;
                    } else if (!IsBuiltIn(first)) {
                        FallBack(first, verb + " " + std::string(second.name));
                        changed = true;
                    }
                }
            }
        }
    }

    // All file names at once: the client and the corrupted-pack list share a
    // folder, and the launcher, its updater and the client must stay three files.
    void ResolveFileNameClashes() {
        ResolveClashes(Keys([](const SettingKey& key) { return key.kind == SettingKind::kFileName; }), SameName,
                       "is the same file name as");
    }

    // The updater file is deleted at every start: under a folder's name it
    // would take that folder's place in the program folder.
    void KeepProgramFilesOffFolders() {
        TRACE_FUNCTION();
        auto folders = Keys([](const SettingKey& key) { return key.kind == SettingKind::kFolder; });
        for (const SettingKey* file : Keys([](const SettingKey& key) {
                 return key.kind == SettingKind::kFileName && key.place == SettingPlace::kProgramFolder;
             })) {
            for (const SettingKey* folder : folders) {
                if (SameName(Text(values_, *file), FolderSteps(Text(values_, *folder)).front())) {
                    FallBack(*file, "is the first folder of " + std::string(folder->name));
                    break;
                }
            }
        }
    }

    // The updater file is deleted at every start and replaced by a download.
    // The updater itself runs under its built-in name, which therefore stays.
    void KeepUpdaterOffTheRunningProgram() {
        TRACE_FUNCTION();
        const SettingKey& updater = *FindSettingKey("UpdaterFilename");
        if (!runningExecutableName_.empty() && SameName(Text(values_, updater), runningExecutableName_) &&
            !IsBuiltIn(updater)) {
            FallBack(updater, "is the running program's own file name");
        }
    }

    std::vector<ReservedFile> ReservedFiles() const {
        std::vector<ReservedFile> files = {
            {kServerSettingsFileName, SettingPlace::kProgramFolder, nullptr},
            {std::string(kServerSettingsFileName) + kDownloadSuffix, SettingPlace::kProgramFolder, nullptr},
            {kUserSettingsFileName, SettingPlace::kPackFolder, nullptr},
        };
        for (const SettingKey* key : Keys([](const SettingKey& key) { return key.kind == SettingKind::kFileName; })) {
            files.push_back({Text(values_, *key), key->place, key});
        }
        return files;
    }

    std::optional<ReservedFile> FileReachedBy(const std::string& pack) const {
        for (const ReservedFile& file : ReservedFiles()) {
            if (PackReachesFile(pack, file.name, file.place, values_)) return file;
        }
        return std::nullopt;
    }

    static std::string Reaches(const ReservedFile& file) { return "would make or delete " + Shown(file.name); }

    // The built-in pack name reaches a file only when the server renamed that
    // file to "resources..."; then the file's name gives way.
    void KeepResourcesPackApart() {
        TRACE_FUNCTION();
        const SettingKey& resources = *FindSettingKey("ResourcesPack");
        if (auto file = FileReachedBy(Text(values_, resources)); file && !IsBuiltIn(resources)) {
            FallBack(resources, Reaches(*file));
        }
        bool changed = false;
        while (auto file = FileReachedBy(Text(values_, resources))) {
            if (!file->key || IsBuiltIn(*file->key)) break;  // cannot happen with the built-in names
            FallBack(*file->key, "would be made or deleted for the pack " + Shown(Text(values_, resources)));
            changed = true;
        }
        if (changed) ResolveFileNameClashes();
    }

    void LeaveOutUnsafePacks() {
        TRACE_FUNCTION();
        std::vector<std::string> kept;
        for (const std::string& pack : values_.GamePacksNames) {
            std::string problem = PackNameProblem(pack);
            if (problem.empty()) {
                if (auto file = FileReachedBy(pack)) problem = Reaches(*file);
            }
            if (problem.empty()) {
                kept.push_back(pack);
            } else {
                lines_.push_back(kSource + std::string("GamePacksNames ") + Shown(pack) + " " + problem +
                                 "; the pack is left out");
            }
        }
        values_.GamePacksNames = std::move(kept);
    }

    LauncherSettings& values_;
    const LauncherSettings builtIn_;
    std::string runningExecutableName_;
    std::vector<std::string> lines_;
};

}  // namespace

std::vector<std::string> CheckServerSettings(LauncherSettings& values, std::string_view runningExecutableName) {
    TRACE_FUNCTION();
    return SettingsChecker(values, runningExecutableName).Run();
}

}  // namespace launcher
