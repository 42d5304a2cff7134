/*
 * Decides which entry names may be written: AcceptedEntry runs a filter on the name with forward
 * slashes, and OnlyBelow builds such a filter from a folder prefix.
 */
#include "core/patch/archive/EntryFilter.h"

#include <algorithm>

#include "core/trace/CallTrace.h"
#include "core/trace/Log.h"

namespace launcher {
namespace {

std::string WithSlashes(std::string name) {
    TRACE_FUNCTION();
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

}  // namespace

bool AcceptedEntry(const EntryFilter& accept, const std::string& name) {
    TRACE_FUNCTION();
    if (!accept || accept(WithSlashes(name))) return true;
    LogLine("Entry outside the folder this archive may fill, skipped: " + name);
    return false;
}

EntryFilter OnlyBelow(std::string prefix) {
    TRACE_FUNCTION();
    prefix = WithSlashes(std::move(prefix));
    return [prefix](const std::string& name) {
        // With prefix "packs/res/", the name "packs/res/a.txt" passes here; "packs/res/" itself is
        // not longer than the prefix and passes as a folder below.
        bool below = name.size() > prefix.size() && name.rfind(prefix, 0) == 0;
        // The folder entries on the way down ("packs/", "packs/res/") only make folders.
        bool folderOnTheWay = !name.empty() && name.back() == '/' && prefix.rfind(name, 0) == 0;
        return below || folderOnTheWay;
    };
}

}  // namespace launcher
