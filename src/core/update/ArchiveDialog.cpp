/*
 * Puts archive trouble in front of the player and turns a failed extraction into an exception. The
 * handler returned to the stages shows a dialog for each trouble and maps the button to an answer.
 * Exit also marks the run as canceled, so the stages stop through the run's state as well as
 * through the answer.
 */
#include "core/update/ArchiveDialog.h"

#include "core/locale/Localizer.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "core/update/StageError.h"
#include "core/update/StageErrorCodes.h"
#include "core/update/UpdateRun.h"

namespace launcher {
namespace fs = std::filesystem;
namespace codes = stage_codes;

namespace {

int DialogLine(ArchiveTrouble trouble) {
    switch (trouble) {
    case ArchiveTrouble::kSizeArchiveOpen: return codes::kArchiveSizeDialog;
    case ArchiveTrouble::kLibzipOpen: return codes::kArchiveLibzipDialog;
    case ArchiveTrouble::kReaderOpen: return codes::kArchiveReaderDialog;
    case ArchiveTrouble::kEntryExtract: return codes::kArchiveEntryDialog;
    }
    return codes::kArchiveEntryDialog;  // not reached: every trouble has its line
}

ArchiveAnswer AskAboutArchive(UpdateRun& run, ArchiveTrouble trouble, const fs::path& archive) {
    TRACE_FUNCTION();
    // The place shown comes from constants, not __FILE__ and __LINE__, so editing this file does
    // not change what players quote.
    const std::string message = getL("UPDATE_ERROR_MSG") +
                                FileLineText(codes::kArchiveDialogSource, DialogLine(trouble)) + "\r\n" +
                                archive.string();
    switch (run.ShowMessageDialog(getL("Error"), message)) {
    case kDialogRetry: return ArchiveAnswer::kRetry;
    case kDialogExit: run.SetState(UPDATE_CANCELED, -1); return ArchiveAnswer::kExit;
    // Any other dialog result gives up on this archive without canceling the run.
    default: return ArchiveAnswer::kGiveUp;
    }
}

}  // namespace

ArchiveTroubleHandler AskAboutArchive(UpdateRun& run) {
    // Holds `run` by reference: the handler must not outlive it.
    return [&run](ArchiveTrouble trouble, const fs::path& archive) { return AskAboutArchive(run, trouble, archive); };
}

void RaiseExtractionError(const fs::path& archive, const ExtractionOutcome& outcome, int code) {
    TRACE_FUNCTION();
    throw StageError("UPDATE_ERROR_MSG", code, archive.string() + ": " + outcome.Describe());
}

}  // namespace launcher
