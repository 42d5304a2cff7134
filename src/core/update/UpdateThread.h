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
#include <set>
#include <string>
#include <vector>

#include "core/settings/LauncherSettings.h"
#include "core/update/Prerequisite.h"

namespace launcher {

class TorrentSession;

// What a worker needs besides the settings values.
struct WorkerOptions {
    // The running launcher: its version is asked about and its folder holds
    // the settings file that a self-update removes.
    std::filesystem::path launcherExecutable;
    // Base64 DER Ed25519 key that downloaded executables must be signed with.
    std::string updatePublicKey;
    // Runtime packages the game needs; none on this platform by default.
    std::vector<Prerequisite> prerequisites;
    // The reachability probe (PingHost); tests put their own answer here.
    std::function<int(const std::string& host)> ping;
};

WorkerOptions DefaultWorkerOptions();

class CUpdateThread {
public:
    CUpdateThread(LauncherSettings settings, WorkerOptions options);
    ~CUpdateThread();
    CUpdateThread(const CUpdateThread&) = delete;
    CUpdateThread& operator=(const CUpdateThread&) = delete;

    // The worker thread's body.
    void Run();

    // Update-server protocol.
    std::string AskServer(const std::string& url);
    int CheckLauncherVersion();
    int CheckClientVersion();
    int CheckPackTopicality(const std::string& name);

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
    void DownloadVerifiedExecutable(const std::string& url, const std::filesystem::path& destination,
                                    int stateCode, const std::string& sizeKey, const std::string& contentKey);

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

    std::unique_ptr<TorrentSession> torrents_;
};

}  // namespace launcher
