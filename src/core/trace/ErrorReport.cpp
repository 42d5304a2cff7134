#include "core/trace/ErrorReport.h"

#include <cstdio>
#include <mutex>

#include "core/locale/Localizer.h"
#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

struct ErrorState {
    std::mutex mutex;
    int code = -1;
    std::string report;
};

ErrorState& State() {
    static ErrorState state;
    return state;
}

}  // namespace

void RaiseError(const std::string& key, int line) {
    RecordError(key, line);
    throw LauncherError();
}

void RecordError(const std::string& key, int line) { RecordErrorWithTrace(key, line, FormatCallTrace()); }

void RecordErrorWithTrace(const std::string& key, int line, const std::string& trace) {
    std::string message;
    ErrorState& state = State();
    {
        std::lock_guard lock(state.mutex);
        if (state.code == -1) {
            state.code = line;
            message = getL(key);
        }
    }
    std::string report = message + "\n\n" + trace;
    {
        std::lock_guard lock(state.mutex);
        state.report = std::move(report);
    }
}

int ErrorCode() {
    std::lock_guard lock(State().mutex);
    return State().code;
}

std::string ErrorReport() {
    std::lock_guard lock(State().mutex);
    return State().report;
}

std::string TakeErrorReport() {
    std::lock_guard lock(State().mutex);
    std::string report;
    report.swap(State().report);
    return report;
}

std::string FormatErrorBox(const std::string& report, int code) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(code));
    return report + "\n(Error 0x" + hex + ")";
}

void ClearErrorReport() {
    std::lock_guard lock(State().mutex);
    State().code = -1;
    State().report.clear();
}

}  // namespace launcher
