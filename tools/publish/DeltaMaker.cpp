#include "DeltaMaker.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <sstream>

#include "FileCompare.h"
#include "core/patch/vcdiff/PatchFile.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "platform/FileSystem.h"
#include "platform/Processes.h"

namespace launcher::publish {
namespace fs = std::filesystem;

namespace {

bool IsExecutableFile(const fs::path& path) {
    TRACE_FUNCTION();
    std::error_code ec;
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

fs::path FindDeltaProgram(const std::string& given) {
    TRACE_FUNCTION();
    if (given.find('/') != std::string::npos) {
        if (IsExecutableFile(given)) return given;
        throw DeltaError("the delta program " + given + " is not an executable file");
    }
    const char* searchPath = std::getenv("PATH");
    std::istringstream folders(searchPath ? searchPath : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty()) continue;
        fs::path candidate = fs::path(folder) / given;
        if (IsExecutableFile(candidate)) return candidate;
    }
    throw DeltaError("the delta program \"" + given +
                     "\" was not found on PATH; install xdelta3 (scripts/install-deps.sh) or name it with --xdelta3");
}

void MakeDelta(const fs::path& program, const fs::path& oldFile, const fs::path& newFile, const fs::path& delta) {
    TRACE_FUNCTION();
    std::optional<int> exitCode = platform::RunProgram(
        program, {"-e", "-f", "-S", "none", "-A", "-s", oldFile.string(), newFile.string(), delta.string()}, {});
    if (!exitCode) throw DeltaError("cannot start " + program.string());
    if (*exitCode != 0) {
        throw DeltaError(program.string() + " failed with exit code " + std::to_string(*exitCode) + " for " +
                         oldFile.string() + " -> " + newFile.string());
    }
    if (!platform::FileSize(delta)) throw DeltaError(program.string() + " wrote no delta to " + delta.string());
}

void VerifyDelta(const fs::path& oldFile, const fs::path& newFile, const fs::path& delta, const fs::path& scratch) {
    TRACE_FUNCTION();
    bool rebuilt = true;
    std::string reason;
    try {
        PatchFile(oldFile, delta, scratch, [](std::uint32_t, bool&) {});
    } catch (const std::exception& error) {
        rebuilt = false;
        reason = TakeErrorReport();
        if (reason.empty()) reason = error.what();
    }
    bool same = rebuilt && SameFileContents(scratch, newFile);
    platform::ClearReadOnlyAndDelete(scratch);
    if (!rebuilt) throw DeltaError("the launcher's decoder refuses the delta " + delta.string() + ": " + reason);
    if (!same) throw DeltaError("the delta " + delta.string() + " does not rebuild " + newFile.string());
}

}  // namespace launcher::publish
