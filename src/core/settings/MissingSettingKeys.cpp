#include <mutex>

#include "core/settings/LauncherSettings.h"
#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

// Keys that "Settings.xml" lacked, in the order they were asked for. Nothing
// acts on them; they help tell an operator's typo from a missing value.
struct MissingKeys {
    std::mutex mutex;
    std::vector<std::string> keys;
};

MissingKeys& Missing() {
    static MissingKeys missing;
    return missing;
}

}  // namespace

void ErrorFun(const std::string& key) {
    TRACE_FUNCTION();
    MissingKeys& missing = Missing();
    std::lock_guard lock(missing.mutex);
    missing.keys.push_back(key);
}

std::vector<std::string> MissingSettingKeys() {
    TRACE_FUNCTION();
    MissingKeys& missing = Missing();
    std::lock_guard lock(missing.mutex);
    return missing.keys;
}

void ClearMissingSettingKeys() {
    TRACE_FUNCTION();
    MissingKeys& missing = Missing();
    std::lock_guard lock(missing.mutex);
    missing.keys.clear();
}

}  // namespace launcher
