#pragma once
// The error code and report that the worker leaves for the front end when a
// stage fails. Only the first error of a run sets the code and the message.

#include <stdexcept>
#include <string>

namespace launcher {

// Thrown by RaiseError. It carries nothing of its own: the report is already
// stored when it is thrown.
class LauncherError : public std::exception {
public:
    const char* what() const noexcept override { return "launcher error (see error report)"; }
};

// Thrown by ThrowIfCanceled and by stages that end on the user's request.
class UpdateCanceled : public LauncherError {
public:
    const char* what() const noexcept override { return "update canceled"; }
};

// Builds the report from `key` (a locale key, or a ready text) and the calling
// thread's trace, records `line` as the error code if none is set yet, and throws.
[[noreturn]] void RaiseError(const std::string& key, int line);

// The same report without the throw, for failures caught at a boundary that
// did not come through RaiseError (a library's exception, say).
void RecordError(const std::string& key, int line);
// The same with the trace taken earlier, where the failure was thrown.
void RecordErrorWithTrace(const std::string& key, int line, const std::string& trace);

int ErrorCode();
std::string ErrorReport();
// Returns the report and empties it, as the front end does after showing it.
std::string TakeErrorReport();

// The text the front end shows: report, "\n(Error 0x", code in lower-case hex, ")".
std::string FormatErrorBox(const std::string& report, int code);

// Forgets the code and the report: a new run's first error is its own.
void ClearErrorReport();

}  // namespace launcher
