/*
 * Makes VCDIFF deltas by running an outside program and proves each one by decoding it again.
 * FindDeltaProgram settles which program to run, MakeDelta starts it and follows its reading
 * position through /proc, and VerifyDelta rebuilds the new file and compares it byte for byte.
 * Failures that make a delta unusable are thrown as DeltaError, while a missing reading position
 * only leaves the progress silent.
 */
#include "DeltaMaker.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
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
    // The file type is tested too, because a folder that may be entered also passes the X_OK
    // check.
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// How far `pid` has read into `file`: the offset of the descriptor it holds
// on it, from /proc. Nothing where /proc is not there.
std::optional<std::uint64_t> ReadOffset(pid_t pid, const fs::path& file) {
    TRACE_FUNCTION();
    const fs::path process = fs::path("/proc") / std::to_string(pid);
    std::error_code ec;
    for (auto entry = fs::directory_iterator(process / "fd", ec); !ec && entry != fs::directory_iterator();
         entry.increment(ec)) {
        std::error_code linkError;
        // A descriptor can be closed between the listing and this look, so a link that cannot be
        // read is passed over.
        if (fs::read_symlink(entry->path(), linkError) != file || linkError) continue;
        std::ifstream info(process / "fdinfo" / entry->path().filename());
        std::string field;
        std::uint64_t offset = 0;
        while (info >> field) {
            // The fdinfo text is read word by word; in "pos: 1048576" the word after the label is
            // the offset.
            if (field == "pos:" && info >> offset) return offset;
        }
    }
    return std::nullopt;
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
        // POSIX reads an empty PATH entry as the current folder; here it is skipped.
        if (folder.empty()) continue;
        fs::path candidate = fs::path(folder) / given;
        if (IsExecutableFile(candidate)) return candidate;
    }
    throw DeltaError("the delta program \"" + given +
                     "\" was not found on PATH; install xdelta3 (scripts/install-deps.sh) or name it with --xdelta3");
}

void MakeDelta(const fs::path& program, const fs::path& oldFile, const fs::path& newFile, const fs::path& delta,
               const std::function<void(std::uint64_t read)>& progress) {
    TRACE_FUNCTION();
    std::error_code ec;
    // The links in /proc hold resolved paths, so the new file's path must be resolved as well to
    // match. If that fails, the path stays empty and no descriptor matches it.
    const fs::path input = fs::canonical(newFile, ec);
    // -e encodes, -f replaces an existing delta, and -s names the old file as the source.
    platform::ProcessHandle process = platform::StartProcess(
        program, {"-e", "-f", "-S", "none", "-A", "-s", oldFile.string(), newFile.string(), delta.string()}, {});
    if (!process.valid()) throw DeltaError("cannot start " + program.string());
    // Half a second between looks: often enough for a line per tenth of a
    // large pack, rare enough to cost nothing.
    while (process.Wait(std::chrono::milliseconds(500)) == platform::ProcessHandle::WaitResult::kTimedOut) {
        std::optional<std::uint64_t> offset = ReadOffset(process.Pid(), input);
        if (offset && progress) progress(*offset);
    }
    std::optional<int> exitCode = process.ExitCode();
    if (!exitCode) throw DeltaError("lost track of " + program.string() + " while it made a delta");
    if (*exitCode != 0) {
        throw DeltaError(program.string() + " failed with exit code " + std::to_string(*exitCode) + " for " +
                         oldFile.string() + " -> " + newFile.string());
    }
    // An exit code of 0 is not taken as proof: the delta must also be there.
    if (!platform::FileSize(delta)) throw DeltaError(program.string() + " wrote no delta to " + delta.string());
}

void VerifyDelta(const fs::path& oldFile, const fs::path& newFile, const fs::path& delta, const fs::path& scratch,
                 const std::function<void(std::uint64_t applied)>& progress) {
    TRACE_FUNCTION();
    // The outcome is kept in flags instead of thrown at once, so that the scratch file is deleted
    // on success and on both kinds of failure.
    bool rebuilt = true;
    std::string reason;
    std::uint64_t applied = 0;
    try {
        PatchFile(oldFile, delta, scratch, [&](std::uint32_t bytes, bool&) {
            applied += bytes;
            if (progress) progress(applied);
        });
    } catch (const RaisedError& error) {
        // The report the launcher would show for it.
        rebuilt = false;
        ErrorReport report;
        report.Record(error);
        reason = report.Take();
    } catch (const std::exception& error) {
        rebuilt = false;
        reason = error.what();
    }
    // The comparison has to come before the deletion, and is skipped when decoding failed.
    bool same = rebuilt && SameFileContents(scratch, newFile);
    platform::ClearReadOnlyAndDelete(scratch);
    if (!rebuilt) throw DeltaError("the launcher's decoder refuses the delta " + delta.string() + ": " + reason);
    if (!same) throw DeltaError("the delta " + delta.string() + " does not rebuild " + newFile.string());
}

}  // namespace launcher::publish
