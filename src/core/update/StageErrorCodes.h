#pragma once
// The codes the update stages leave in the error report. Players quote them
// from the error box ("(Error 0x...)") and support staff know the failures by
// them, so each keeps its value wherever the code that raises it moves. Most
// began as the source line of the failure; the values are what counts now.

namespace launcher::stage_codes {

// Release: fetching and accepting the signed release, and every download
// measured by it.
inline constexpr int kReleaseTooLarge = 35;
inline constexpr int kReleaseUntrusted = 56;
inline constexpr int kReleaseRefused = 59;
inline constexpr int kServerSettingsMissing = 66;
inline constexpr int kNoLegacyRelease = 75;
inline constexpr int kLegacyReleaseRefused = 81;
inline constexpr int kOnlyLegacyRelease = 97;
inline constexpr int kPackNotInSettings = 84;
inline constexpr int kFileNotListed = 108;
inline constexpr int kFileDiffersFromRelease = 121;
inline constexpr int kListedFileTooLarge = 131;
inline constexpr int kFileLongerThanListed = 138;

// The server's answers.
inline constexpr int kServerRequestFailed = 40;
inline constexpr int kServerStatusNotOk = 44;
inline constexpr int kPackUnsupported = 148;
inline constexpr int kPackAnswerUnknown = 151;

// Self-update and the client executable.
inline constexpr int kUpdaterNotNewer = 40;
inline constexpr int kExecutableSizeUnknown = 50;
inline constexpr int kExecutableVersionWrong = 68;
inline constexpr int kExecutableNotReplaced = 74;
inline constexpr int kUpdaterNotRunnable = 106;
inline constexpr int kUpdaterNotStarted = 108;

// Pack check: the corrupted list, checksums, verdicts and the full check.
inline constexpr int kCorruptedListUnopened = 121;
inline constexpr int kCorruptedListUnread = 131;
inline constexpr int kCorruptedListNotDeleted = 138;
inline constexpr int kPackUnreadableDialog = 168;
inline constexpr int kPackVerdictsFailed = 229;
inline constexpr int kPackUpdateStuck = 239;
inline constexpr int kPackDigestMissing = 35;
inline constexpr int kWholePackUnreadableDialog = 89;
inline constexpr int kPackStillDiffers = 112;
// The file the pack dialogs name, with the codes above as its line.
inline constexpr const char* kPackDialogSource = "core/update/PackIntegrity";

// Download.
inline constexpr int kNoFreeSpace = 68;

// Patch install.
inline constexpr int kArchiveNotExtracted = 94;
inline constexpr int kOldWholePackNotCleared = 105;
inline constexpr int kDeltaMissing = 1475;
inline constexpr int kPackFolderNotCreated = 1491;
inline constexpr int kPatchedPackNotMoved = 1499;
inline constexpr int kWholePackNotMoved = 1510;
// The archive dialogs: the file they name and the line of each trouble.
inline constexpr const char* kArchiveDialogSource = "core/update/PatchStages";
inline constexpr int kArchiveSizeDialog = 1548;
inline constexpr int kArchiveLibzipDialog = 1670;
inline constexpr int kArchiveReaderDialog = 1698;
inline constexpr int kArchiveEntryDialog = 1799;

// Resources.
inline constexpr int kResourceStagingFailed = 151;
inline constexpr int kResourcesNotExtracted = 166;
inline constexpr int kResourcesNotInstalled = 172;

// A library's or the system's own failure inside any stage.
inline constexpr int kUnexpectedFailure = 73;

}  // namespace launcher::stage_codes
