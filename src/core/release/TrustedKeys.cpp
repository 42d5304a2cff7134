#include "core/release/TrustedKeys.h"

#include <algorithm>
#include <sstream>

#include "core/release/KeptFile.h"
#include "core/release/ReleaseManifest.h"
#include "core/trace/CallTrace.h"
#include "platform/FileSystem.h"

namespace launcher {
KeyRecord LoadKeyRecord(const std::filesystem::path& file) {
    TRACE_FUNCTION();
    KeyRecord record;
    std::istringstream lines(ReadKeptFile(file));
    for (std::string line; std::getline(lines, line);) {
        std::size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string kind = line.substr(0, space), key = line.substr(space + 1);
        if (!IsPublicKeyText(key)) continue;
        if (kind == "successor") record.successors.insert(key);
        if (kind == "revoked") record.revoked.insert(key);
    }
    return record;
}

bool SaveKeyRecord(const std::filesystem::path& file, const KeyRecord& record) {
    TRACE_FUNCTION();
    std::string text;
    for (const std::string& key : record.successors) text += "successor " + key + "\n";
    for (const std::string& key : record.revoked) text += "revoked " + key + "\n";
    return platform::WriteFileAtomically(file, text);
}

std::vector<std::string> ActiveKeys(const std::vector<std::string>& builtIn, const KeyRecord& record) {
    std::vector<std::string> keys;
    auto add = [&](const std::string& key) {
        if (!record.revoked.count(key) && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    };
    std::for_each(builtIn.begin(), builtIn.end(), add);
    std::for_each(record.successors.begin(), record.successors.end(), add);
    return keys;
}

KeyRecord WithChanges(KeyRecord record, const std::vector<std::string>& successors,
                      const std::vector<std::string>& revoked) {
    for (const std::string& key : revoked) {
        record.revoked.insert(key);
        record.successors.erase(key);
    }
    for (const std::string& key : successors) {
        if (!record.revoked.count(key)) record.successors.insert(key);
    }
    return record;
}

}  // namespace launcher
