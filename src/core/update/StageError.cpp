#include "core/update/StageError.h"

#include "core/locale/Localizer.h"
#include "core/trace/CallTrace.h"

namespace launcher {

StageError::StageError(std::string key, int code, std::string reason)
    : key_(std::move(key)), code_(code), reason_(std::move(reason)), trace_(FormatCallTrace()) {}

void RecordStageError(const StageError& error) {
    TRACE_FUNCTION();
    const std::string text = error.Reason().empty() ? error.Key() : getL(error.Key()) + "\n" + error.Reason();
    RecordErrorWithTrace(text, error.Code(), error.Trace());
}

}  // namespace launcher
