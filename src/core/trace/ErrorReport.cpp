/*
 * Turns a failure into the code and text that the front end shows. RaiseError throws the key, code
 * and current trace as one exception, Record stores them under the mutex, and FormatErrorBox adds
 * the code in hex.
 */
#include "core/trace/ErrorReport.h"

#include <cstdio>

#include "core/locale/Localizer.h"
#include "core/trace/CallTrace.h"

namespace launcher {

RaisedError::RaisedError(std::string message, int code, std::string trace)
    : message_(std::move(message)), code_(code), trace_(std::move(trace)) {}

void RaiseError(const std::string& key, int line) { throw RaisedError(key, line, FormatCallTrace()); }

void ErrorReport::Record(const std::string& key, int code, const std::string& trace) {
    std::string message;
    {
        std::lock_guard lock(mutex_);
        // -1 means no error yet. A later error keeps the first code and leaves `message` empty, so
        // its report is two line breaks and its own trace.
        if (code_ == -1) {
            code_ = code;
            message = getL(key);
        }
    }
    std::string report = message + "\n\n" + trace;
    std::lock_guard lock(mutex_);
    report_ = std::move(report);
}

int ErrorReport::Code() const {
    std::lock_guard lock(mutex_);
    return code_;
}

std::string ErrorReport::Text() const {
    std::lock_guard lock(mutex_);
    return report_;
}

std::string ErrorReport::Take() {
    std::lock_guard lock(mutex_);
    std::string report;
    report.swap(report_);
    return report;
}

void ErrorReport::Clear() {
    std::lock_guard lock(mutex_);
    code_ = -1;
    report_.clear();
}

std::string FormatErrorBox(const std::string& report, int code) {
    char hex[16];
    // The cast makes a negative code print as its bit pattern: 26 gives "1a", -1 gives "ffffffff".
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(code));
    return report + "\n(Error 0x" + hex + ")";
}

}  // namespace launcher
