#pragma once
// A stage's failure on its way to the run's error report. A stage throws it
// where it fails; CUpdateThread::Run turns it into the report, in one place,
// through ReportingStageErrors. The call trace is taken where it is thrown,
// so the report lists the calls that were in progress at the failure.

#include <string>
#include <utility>

#include "core/trace/ErrorReport.h"

namespace launcher {

class StageError : public RaisedError {
public:
    // `key`: a locale key, or a ready text. `reason`, when given, follows the
    // key's text on a line of its own. `code`: what the player sees as the
    // error code (StageErrorCodes.h).
    StageError(const std::string& key, int code, const std::string& reason = {});
};

// Runs `step`; a stage's error, or one the libraries below it raised, becomes
// `report`'s on its way out: the first error of a run sets the code and the
// message.
template <typename Step>
decltype(auto) ReportingStageErrors(ErrorReport& report, Step&& step) {
    return ReportingErrors(report, std::forward<Step>(step));
}

}  // namespace launcher
