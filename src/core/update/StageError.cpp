#include "core/update/StageError.h"

#include "core/locale/Localizer.h"
#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

// What the report opens with: the key's text, and the reason on a line of its own.
std::string ReportMessage(const std::string& key, const std::string& reason) {
    return reason.empty() ? key : getL(key) + "\n" + reason;
}

}  // namespace

StageError::StageError(const std::string& key, int code, const std::string& reason)
    : RaisedError(ReportMessage(key, reason), code, FormatCallTrace()) {}

}  // namespace launcher
