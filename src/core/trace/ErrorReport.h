#pragma once
// How a failure travels to the error report the front end shows, and the
// report itself. RaiseError throws; whoever runs the work (the update run's
// top-level catch) records what reaches it into the run's own ErrorReport.
// Only the first error of a run sets the code and the message.

#include <mutex>
#include <stdexcept>
#include <string>

namespace launcher {

// The base of every failure that ends a run on purpose.
class LauncherError : public std::exception {
public:
    const char* what() const noexcept override { return "launcher error (see error report)"; }
};

// Thrown by ThrowIfCanceled and by stages that end on the user's request.
class UpdateCanceled : public LauncherError {
public:
    const char* what() const noexcept override { return "update canceled"; }
};

// A failure with what its report needs: the message (a locale key, or a ready
// text), the code the player sees, and the calling thread's trace where it
// was thrown.
class RaisedError : public LauncherError {
public:
    RaisedError(std::string message, int code, std::string trace);

    const std::string& Message() const { return message_; }
    int Code() const { return code_; }
    const std::string& Trace() const { return trace_; }

private:
    std::string message_;
    int code_;
    std::string trace_;
};

// Throws a RaisedError carrying `key` (a locale key, or a ready text), `line`
// as its code, and the calling thread's trace. Writes nothing anywhere.
[[noreturn]] void RaiseError(const std::string& key, int line);

// One run's error code and report, read by the front end. Thread-safe.
class ErrorReport {
public:
    // The report becomes the message (the first error's only; looked up when
    // it is a locale key) followed by `trace`; `code` is kept when none is yet.
    void Record(const std::string& key, int code, const std::string& trace);
    void Record(const RaisedError& error) { Record(error.Message(), error.Code(), error.Trace()); }

    int Code() const;
    std::string Text() const;
    // Returns the report and empties it, as the front end does after showing it.
    std::string Take();
    // Forgets the code and the report: a new run's first error is its own.
    void Clear();

private:
    mutable std::mutex mutex_;
    int code_ = -1;
    std::string report_;
};

// Runs `step`; a RaisedError it throws becomes `report`'s on its way out.
template <typename Step>
decltype(auto) ReportingErrors(ErrorReport& report, Step&& step) {
    try {
        return step();
    } catch (const RaisedError& error) {
        report.Record(error);
        throw;
    }
}

// The text the front end shows: report, "\n(Error 0x", code in lower-case hex, ")".
std::string FormatErrorBox(const std::string& report, int code);

}  // namespace launcher
