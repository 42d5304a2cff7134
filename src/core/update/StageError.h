#pragma once
// A stage's failure on its way to the run's error report. A stage throws it
// where it fails; CUpdateThread::Run turns it into the report, in one place,
// through ReportingStageErrors. The call trace is taken where it is thrown,
// so the report lists the calls that were in progress at the failure.

#include <string>

#include "core/trace/ErrorReport.h"

namespace launcher {

class StageError : public LauncherError {
public:
    // `key`: a locale key, or a ready text. `reason`, when given, follows the
    // key's text on a line of its own. `code`: what the player sees as the
    // error code (StageErrorCodes.h).
    StageError(std::string key, int code, std::string reason = {});

    const std::string& Key() const { return key_; }
    int Code() const { return code_; }
    const std::string& Reason() const { return reason_; }
    // The calls in progress where it was thrown, as the report lists them.
    const std::string& Trace() const { return trace_; }

private:
    std::string key_;
    int code_;
    std::string reason_;
    std::string trace_;
};

// Records `error` as the run's report: the first error of a run sets the
// code and the message, as RaiseError does.
void RecordStageError(const StageError& error);

// Runs `step`; a StageError it throws becomes the run's report on its way out.
template <typename Step>
decltype(auto) ReportingStageErrors(Step&& step) {
    try {
        return step();
    } catch (const StageError& error) {
        RecordStageError(error);
        throw;
    }
}

}  // namespace launcher
