#pragma once
// The pack check: the corrupted list, the sampled checksums, and the server's
// word on every pack, which sort the packs into the run's outdated and
// corrupted sets for the next pass.

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/status/UserQuestion.h"
#include "core/update/UpdateRun.h"

namespace launcher {

// The server's word on one pack.
enum class PackVerdict {
    kCurrent,   // up to date: only its own files stay in the temporary folder
    kPatch,     // outdated, and a patch for this version can be fetched
    kWhole,     // corrupted, or outdated with no patch: the pack comes whole
    kNoAnswer,  // no connection (the state says why) or no verdict: left as it is
};

class PackCheckStage {
public:
    explicit PackCheckStage(UpdateRun& run) : run_(run) {}

    // A new run of passes: no pack has been updated from any checksum yet.
    void StartPasses() { updateStarts_.clear(); }

    // The packs the game folder's corrupted list names join the corrupted set.
    void LoadCorruptedList();
    void DeleteCorruptedList();
    // The sampled checksum of every pack; a missing pack is corrupted, an
    // unreadable one asks Retry or Exit.
    void CalculateClientAdler32();
    void CalcPackAdler32(const std::string& name);
    void CalcFileAdler32(const std::filesystem::path& path, std::uint32_t& adler);
    // Asks about every pack not known corrupted; true when all are current.
    bool CheckPacksActuality();
    // Where the release lists the pack's newest checksum, the pack is current
    // exactly when its own checksum equals it; otherwise the answer decides.
    PackVerdict CheckPackTopicality(const std::string& name);
    // Deletes the pack's files in the temporary folder but those whose names
    // contain one of `keep`; a torrent among them stops seeding first.
    void DeletePack(const std::string& name, const std::vector<std::string>& keep);
    // Retry or Exit about a pack file that cannot be read; `code` is the
    // line the dialog names.
    DialogResult AskAboutPackFile(const std::filesystem::path& path, int code);

private:
    // An outdated pack: patched when a patch for its checksum is published
    // (by the release where it decides, else a torrent here or the patch
    // store's word), fetched whole otherwise.
    PackVerdict PatchOrWhole(const std::string& name, bool releaseDecides);
    // The temporary folder's files by the pack they belong to (their name
    // up to the first dot).
    std::map<std::string, std::vector<std::filesystem::path>> TempFilesByPack() const;
    // Deletes those of `files` whose names contain none of `keep`.
    void DeleteFiles(const std::vector<std::filesystem::path>& files, const std::vector<std::string>& keep);
    // Raises when a pack would be fetched again from the checksum an earlier
    // pass of this run started from: the publication does not bring it to
    // the release's newest version, and another pass would do the same.
    void NoteUpdateStart(const std::string& name);

    UpdateRun& run_;
    std::map<std::string, std::set<std::uint32_t>> updateStarts_;
    // The bytes of the checksum pass, for the progress.
    std::uint64_t checkTotal_ = 0, checkDone_ = 0;
};

}  // namespace launcher
