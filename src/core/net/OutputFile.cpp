/*
 * Turns the platform file's failure results into exceptions that carry the path and the system's
 * message, so callers need not check each call.
 */
#include "core/net/OutputFile.h"

#include <string>
#include <system_error>

#include "core/net/Http.h"
#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

[[noreturn]] void ThrowFileError(const char* what, const std::filesystem::path& path, std::error_code error) {
    TRACE_FUNCTION();
    throw HttpError(std::string(what) + " \"" + path.string() + "\": " + error.message());
}

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& path) : path_(path), file_(platform::File::CreateForWriting(path)) {
    TRACE_FUNCTION();
    // Throwing here means a constructed object starts with an open file.
    if (!file_) ThrowFileError("cannot create", path_, file_.Error());
}

void OutputFile::Write(std::string_view data) {
    TRACE_FUNCTION();
    if (!file_.Write(data.data(), data.size())) ThrowFileError("cannot write", path_, file_.Error());
}

void OutputFile::Close() {
    TRACE_FUNCTION();
    // Without an open handle there is nothing to close or report.
    if (!file_) return;
    if (!file_.Close()) ThrowFileError("cannot close", path_, file_.Error());
}

}  // namespace launcher
