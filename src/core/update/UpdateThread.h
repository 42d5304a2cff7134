#pragma once
// The update worker: one straight sequence of stages (launcher check and
// self-update, pack checks and patching, client check, prerequisites), then
// an idle wait on the stop event while the torrent session keeps seeding.
// It never touches a window; it publishes through updateStatus() and asks the
// player through ShowMessageDialog().

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/release/ReleaseManifest.h"
#include "core/release/ReleaseTrust.h"
#include "core/settings/LauncherSettings.h"
#include "core/status/Progress.h"
#include "core/update/Prerequisite.h"
#include "core/update/StageTimings.h"

namespace launcher {

class TorrentSession;

// The server's word on one pack.
enum class PackVerdict {
    kCurrent,   // up to date: only its own files stay in the temporary folder
    kPatch,     // outdated, and a patch for this version can be fetched
    kWhole,     // corrupted, or outdated with no patch: the pack comes whole
    kNoAnswer,  // no connection (the state says why) or no verdict: left as it is
};

// What a worker needs besides the settings values.
struct WorkerOptions {
    // The running launcher: its version is asked about and its folder holds
    // the settings file that a self-update removes.
    std::filesystem::path launcherExecutable;
    // Base64 DER Ed25519 keys, separated by commas, that release manifests
    // may be signed with (besides the successors earlier releases named).
    std::string updatePublicKey;
    // The major release format this launcher reads.
    int releaseFormatMajor = kReleaseFormatMajor;
    // Runtime packages the game needs; none on this platform by default.
    std::vector<Prerequisite> prerequisites;
    // The reachability probe (PingHost); tests put their own answer here.
    std::function<int(const std::string& host)> ping;
    // Seconds since 1970 for the release's expiry; the system clock when empty.
    std::function<std::int64_t()> now;
    // Free bytes of the file system a folder lies on; std::filesystem::space
    // when empty (tests give their own answer).
    std::function<std::optional<std::uint64_t>(const std::filesystem::path& folder)> freeSpace;
    // The player's download limit in bytes per second (command line); when
    // set it takes the place of the settings file's "DownloadSpeed".
    std::optional<int> downloadRateLimit;
    // Check every pack whole against the SHA-256 its release lists, in
    // place of the sampled checksum, and fetch whole the packs that differ.
    bool verifyAllPacks = false;
    // Each stage's start and duration written to the log.
    bool reportTimings = false;
};

WorkerOptions DefaultWorkerOptions();

// Torrent files list the piece hashes of a pack; even a pack of many GiB
// needs far less than this.
inline constexpr std::uint64_t kMaxTorrentFileBytes = std::uint64_t{8} << 20;

class CUpdateThread {
public:
    CUpdateThread(LauncherSettings settings, WorkerOptions options);
    ~CUpdateThread();
    CUpdateThread(const CUpdateThread&) = delete;
    CUpdateThread& operator=(const CUpdateThread&) = delete;

    // The worker thread's body.
    void Run();

    // The signed release manifest of the current update server, fetched and
    // checked first in every run. False when the server could not be reached
    // (the state says failed or cancelled); a refused manifest raises. A
    // release in a newer major format gives way to the one the publisher
    // keeps for this launcher's format, which can only update the launcher.
    bool LoadRelease();

    // Update-server protocol. The answer text, or nullopt when the server
    // could not be reached (the state is then UPDATE_FAILED or UPDATE_CANCELED).
    std::optional<std::string> AskServer(const std::string& url);
    // 0 when outdated: the signed release lists a newer updater, or a client
    // other than the installed one; the answer cannot change that (a
    // contradiction is logged). Without an answer the launcher counts as
    // current (the state tells the run to stop), and so does the client
    // unless the release says otherwise.
    int CheckLauncherVersion();
    int CheckClientVersion();
    // Where the release lists the pack's newest checksum, the pack is current
    // exactly when its own checksum equals it; otherwise the answer decides.
    PackVerdict CheckPackTopicality(const std::string& name);

    // Self-update and the client executable.
    void DownloadLauncherUpdater();
    void DownloadClientUpdater();
    void RunLauncherUpdater();
    void PrepareWorkingPlace();
    void ReleaseWorkingPlace();

    // Pack integrity and the pack loop.
    void UpdatePacks();
    void LoadCorruptedList();
    void DeleteCorruptedList();
    void CalculateClientAdler32();
    void CalcPackAdler32(const std::string& name);
    void CalcFileAdler32(const std::filesystem::path& path, std::uint32_t& adler);
    bool CheckPacksActuality();
    void DeletePack(const std::string& name, const std::vector<std::string>& keep);
    // The full check (verifyAllPacks): raises before anything changes when
    // the release lists no digest for a pack; every pack whose bytes differ
    // from its listed digest joins the corrupted set; after the passes, each
    // repaired pack is checked again and logged ("all packs intact" when none).
    void RequirePackDigests() const;
    void CheckPacksWhole();
    void ReportRepairs();

    // Torrent download and seeding.
    void DownloadUpdate();
    void UploadTorrents();

    // Patch installation.
    void ExtractUpdate();
    void InstallUpdate();
    void FinalizeUpdate();
    void ExtractResources();
    void InstallPrerequisites();

    // Inspection, for the front ends and tests.
    const std::set<std::string>& OutdatedPacks() const { return outdated_; }
    const std::set<std::string>& CorruptedPacks() const { return corrupted_; }
    const std::map<std::string, std::uint32_t>& Checksums() const { return checksums_; }
    const LauncherSettings& Settings() const { return settings_; }

private:
    // Paths built from the working folder and the folder settings.
    std::filesystem::path TempFolder() const;
    std::filesystem::path PackFolder() const;
    std::filesystem::path PackFile(const std::string& name) const;
    std::filesystem::path InTemp(const std::string& fileName) const;
    std::string ChecksumText(const std::string& name) const;
    std::string QuestionUrl(const std::string& query) const;
    std::vector<std::string> UsablePackNames() const;
    int AskAboutPackFile(const std::filesystem::path& path, int line);
    struct SignedRelease {
        std::string manifest;
        std::string signature;
    };
    // The release file `name` and its signature ("<name>.sig"), or nullopt
    // when the server could not be reached.
    std::optional<SignedRelease> FetchSignedRelease(const std::string& name);
    // Raises "LAUNCHER_TOO_OLD_MSG" (with `reason`) when the server keeps no
    // release this launcher can read.
    bool LoadLegacyRelease(const ReleaseTrust& trust, const std::string& reason);
    bool LegacyReleaseOffered(const ReleaseTrust& trust) const;
    // After the launcher check: raises "LAUNCHER_TOO_OLD_MSG" on a release
    // kept for older launchers, which lists nothing but their updater.
    void RequireCurrentFormat() const;
    // An outdated pack: patched when a patch for its checksum is published
    // (by the release where it decides, else a torrent here or the patch
    // store's word), fetched whole otherwise.
    PackVerdict PatchOrWhole(const std::string& name, bool releaseDecides);
    // Raises when a pack would be fetched again from the checksum an earlier
    // pass of this run started from: the publication does not bring it to
    // the release's newest version, and another pass would do the same.
    void NoteUpdateStart(const std::string& name);
    // One log line per contradiction and run.
    void NoteContradiction(const std::string& question, const std::string& answer, const std::string& releaseSays);
    const ReleaseFile* ListedExecutable(const std::string& fileName, ReleaseRole role) const;
    // The pack's whole-file SHA-256, counted into the checking progress;
    // nullopt when cancelled (an unreadable pack asks Retry or Exit first).
    std::optional<std::string> PackSha256(const std::string& name);
    // The server's answer, or nullopt when no connection could be opened
    // (after the probe and, without internet, the player's Retry).
    std::optional<std::string> FetchFromServer(const std::string& url, std::size_t maxBytes);
    // The release's entry for a file of the current server, in the given
    // role; raises `errorKey` with the reason when it is not listed so.
    const ReleaseFile& ListedFile(const std::string& url, ReleaseRole role, const std::string& errorKey) const;
    // Raises `errorKey` (after deleting the file) unless the file has the
    // listed size and digest.
    void CheckListedContent(const ReleaseFile& listed, const std::filesystem::path& file,
                            const std::string& errorKey) const;
    // Downloads a listed file of at most `maxBytes` and checks it; a failed
    // transfer raises `downloadKey`, a file the release does not vouch for
    // `errorKey`. Nothing of a refused file stays. `progress` (may be empty)
    // sees every chunk; when it stops the transfer, the part is deleted and
    // nothing is checked.
    void DownloadListedFile(const std::string& url, const std::filesystem::path& destination, ReleaseRole role,
                            std::uint64_t maxBytes, const std::string& downloadKey, const std::string& errorKey,
                            const ProgressCallback& progress = {});
    bool IsListedTorrent(const std::string& torrent, const std::filesystem::path& file) const;
    // Stops the pass before any pack data is fetched when the temporary
    // folder's file system cannot hold the archives, what they unpack to and
    // the rebuilt packs.
    void CheckFreeSpace() const;
    void DownloadVerifiedExecutable(const std::string& url, const std::filesystem::path& destination, int stateCode,
                                    ReleaseRole role, const std::string& sizeKey, const std::string& contentKey);

    LauncherSettings settings_;
    WorkerOptions options_;
    std::filesystem::path workingFolder_;

    // Byte counters: the launcher updater, the client executable (reused by
    // the checksum pass), extraction, patching and resources.
    std::uint64_t launcherTotal_ = 0, launcherDone_ = 0;
    std::uint64_t clientTotal_ = 0, clientDone_ = 0;
    std::int64_t extractTotal_ = 0, extractDone_ = 0;
    std::int64_t appliedSoFar_ = 0;
    std::int64_t resourcesTotal_ = 0, resourcesDone_ = 0;

    std::map<std::string, std::uint32_t> checksums_;
    std::set<std::string> outdated_;
    std::set<std::string> corrupted_;
    // Packs the full check sent to be fetched whole, with what was wrong.
    std::map<std::string, std::string> repairs_;

    std::optional<ReleaseManifest> release_;
    bool legacyRelease_ = false;
    std::set<std::string> contradictions_;
    std::map<std::string, std::set<std::uint32_t>> updateStarts_;
    std::unique_ptr<TorrentSession> torrents_;
    StageTimings timings_;
};

}  // namespace launcher
