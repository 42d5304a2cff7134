#pragma once
// What a worker needs besides the settings values.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/net/Http.h"
#include "core/release/ReleaseManifest.h"
#include "core/torrent/StallGuard.h"
#include "core/update/Prerequisite.h"

namespace launcher {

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
    // The limits of the run's HTTP requests (tests shorten them). The run
    // adds its own record of servers that passed one (UpdateRun::RequestLimits).
    HttpTimeouts httpTimeouts;
    // Servers that passed a limit before the run began (the start's settings
    // download): the run does not wait on them again, unless the player
    // chooses Retry.
    std::vector<std::string> slowServers;
    // How long the pack download may bring nothing before the update server
    // counts as unreachable (tests shorten it).
    std::chrono::milliseconds downloadStallLimit = kDownloadStallLimit;
};

WorkerOptions DefaultWorkerOptions();

}  // namespace launcher
