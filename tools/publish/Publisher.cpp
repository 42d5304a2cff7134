/*
 * Builds a publication of the game in a staging folder and puts it in the live folder's place only
 * once the signed release is written. Checks that need no packs come first; then each pack is
 * checksummed, digested, zipped and given a torrent, plus a verified delta when the older folder
 * holds a different copy. The manifest is the state shared along the way: pack and executable
 * steps fill it in, and settings, static answers and the saved manifest are written from it
 * afterwards. The release comes last, because it signs what the earlier steps produced. Signing
 * again skips all pack work and touches just the staged release.
 */
#include "Publisher.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <system_error>

#include "DeltaMaker.h"
#include "FileCompare.h"
#include "Manifest.h"
#include "NewsPages.h"
#include "PublicationSummary.h"
#include "ReleaseAudit.h"
#include "ReleaseWriter.h"
#include "ResourcesPackCheck.h"
#include "SettingsFile.h"
#include "SigningKeyFile.h"
#include "StagedPublication.h"
#include "StaticAnswers.h"
#include "StepProgress.h"
#include "TorrentMaker.h"
#include "ZipWriter.h"
#include "core/protocol/SampledAdler32.h"
#include "core/protocol/ServerQuestions.h"
#include "core/trace/CallTrace.h"
#include "platform/ExecutableVersion.h"
#include "platform/FileSystem.h"

namespace launcher::publish {
namespace fs = std::filesystem;

namespace {

// Includes the dot because it is compared with path::extension(), which returns ".so" and not
// "so"; PackPath appends it to the bare pack name.
constexpr const char* kPackExtension = ".so";
constexpr const char* kTrackerWhitelistName = "tracker-whitelist.txt";

// Folders of one publication, all derived from its root. In PublishInto the root is the staging
// folder, so nothing built through a Layout lands in the live folder before the commit. The work
// folder lies inside the root and has to be gone by then, or it would be published too.
struct Layout {
    fs::path out, seed, patch, settings, work;

    explicit Layout(const fs::path& folder)
        : out(folder),
          seed(folder / "seed"),
          patch(folder / "patch"),
          settings(folder / "settings"),
          work(folder / ".work") {}
};

// Scratch files of one run; gone however the run ends.
class WorkFolder {
public:
    // Clears the path before creating it, so that files left there by an earlier run cannot mix
    // with this run's deltas.
    explicit WorkFolder(fs::path path) : path_(std::move(path)) {
        TRACE_FUNCTION();
        platform::RemoveTreeSilently(path_);
        std::error_code ec;
        fs::create_directories(path_, ec);
        if (ec) throw PublishError("cannot create " + path_.string() + ": " + ec.message());
    }
    // Also runs while an exception unwinds, which is why it uses the silent removal: throwing here
    // would end the program.
    ~WorkFolder() { platform::RemoveTreeSilently(path_); }
    // A copy would remove the folder in its own destructor while the original still works in it.
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

private:
    fs::path path_;
};

// A folder that already exists is no error for create_directories, so this also serves for
// appending, where seed/ and patch/ may be there already.
void CreateFolder(const fs::path& folder) {
    TRACE_FUNCTION();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw PublishError("cannot create " + folder.string() + ": " + ec.message());
}

// A path that exists but is a file yields false, so callers refuse it just as they refuse a folder
// with something in it.
bool IsEmptyOrMissing(const fs::path& folder) {
    TRACE_FUNCTION();
    std::error_code ec;
    return !fs::exists(folder, ec) || (fs::is_directory(folder, ec) && fs::is_empty(folder, ec));
}

// Computes the sampled checksum with the manifest's window and gap rather than the command line's,
// so every pack of one publication is measured alike. With the default sizes a window of 0x100000
// bytes (1 MiB) goes with a gap of 0xF00000 (15 MiB), so a change that lies wholly in a gap does
// not alter the value. The empty callback means this step reports no progress.
std::uint32_t PackChecksumValue(const fs::path& pack, const Manifest& manifest) {
    TRACE_FUNCTION();
    SampledAdler32Result result = SampledAdler32(pack, 0, manifest.adlerFill, manifest.adlerVoid,
                                                 platform::VolumeBlockSize(pack), [](std::uint32_t, bool&) {});
    if (!result.ok) throw PublishError("cannot read " + pack.string());
    return result.adler;
}

// The hex form is what the manifest stores and what delta archive names carry; old and new packs
// have to go through the same conversion, since Publish compares them as strings.
std::string PackChecksum(const fs::path& pack, const Manifest& manifest) {
    return ChecksumHex(PackChecksumValue(pack, manifest));
}

fs::path PackPath(const fs::path& gameFolder, const std::string& name) {
    TRACE_FUNCTION();
    return gameFolder / "packs" / (name + kPackExtension);
}

// The packs of a game folder: packs/<name>.so, in name order.
std::vector<std::string> PackNamesIn(const fs::path& gameFolder) {
    TRACE_FUNCTION();
    fs::path packs = gameFolder / "packs";
    std::error_code ec;
    if (!fs::is_directory(packs, ec)) throw PublishError(packs.string() + " is not a folder");
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(packs, ec)) {
        // Other files and subfolders are skipped silently, whereas a .so file with an unusable
        // name stops the run: its name would go into archive names, torrents and the manifest.
        if (!entry.is_regular_file() || entry.path().extension() != kPackExtension) continue;
        std::string name = entry.path().stem().string();
        if (!IsValidPackName(name)) throw PublishError("pack file " + entry.path().string() + " has an unusable name");
        names.push_back(name);
    }
    // When the folder cannot be opened, the iterator starts at its end and the loop runs zero
    // times. Testing ec before names.empty() reports that as a listing failure and not as a folder
    // without packs.
    if (ec) throw PublishError("cannot list " + packs.string() + ": " + ec.message());
    if (names.empty()) throw PublishError(packs.string() + " holds no <name>" + kPackExtension + " packs");
    // Directory order is unspecified; sorting makes the order of work and of the log the same on
    // every run.
    std::sort(names.begin(), names.end());
    return names;
}

// `folder` is read; `shownAs` is the folder the operator named.
Manifest StartingManifest(const PublishOptions& options, const fs::path& folder, const fs::path& shownAs) {
    TRACE_FUNCTION();
    fs::path manifestPath = folder / kManifestFileName;
    Manifest fresh;
    fresh.adlerFill = options.adlerFill;
    fresh.adlerVoid = options.adlerVoid;
    // Without --append the publication starts from nothing, and a folder with content is refused
    // so that an existing publication is not replaced by accident.
    if (!options.append) {
        if (!IsEmptyOrMissing(folder)) {
            throw PublishError(shownAs.string() +
                               " is not empty: choose an empty folder, or --append to add to its publication");
        }
        return fresh;
    }
    // Appending to an empty or missing folder is allowed and starts a fresh manifest. Files
    // without a manifest are refused, since nothing tells which packs and checksums they belong
    // to.
    if (!platform::Exists(manifestPath)) {
        if (!IsEmptyOrMissing(folder)) {
            throw PublishError(shownAs.string() + " holds files but no " + kManifestFileName + " to append to");
        }
        return fresh;
    }
    Manifest manifest = LoadManifest(manifestPath);
    // Checksums taken with different windows cannot be compared: the same unchanged pack could get
    // a new value and look like another version. The sizes in the message are decimal, so the
    // default window 0x100000 shows as 1048576.
    if (manifest.adlerFill != options.adlerFill || manifest.adlerVoid != options.adlerVoid) {
        throw PublishError("the publication's checksums use window " + std::to_string(manifest.adlerFill) +
                           " and gap " + std::to_string(manifest.adlerVoid) +
                           "; append with the same --adler-fill and --adler-void");
    }
    return manifest;
}

// Works through the packs one at a time, writing archives and torrents to the staging folder and
// updating the caller's manifest as it goes. Totals and digests pile up inside and must be copied
// out before the object goes.
class PackPublisher {
public:
    PackPublisher(const PublishOptions& options, const Layout& layout, Manifest& manifest, const PublishLog& log)
        : options_(options),
          layout_(layout),
          manifest_(manifest),
          log_(log),
          webSeed_(std::string(kSeedPlaceholder) + "seed/") {
        // The delta program is looked up only when there is an older folder, so a first
        // publication does not need it. With one, the lookup happens before the first pack is
        // worked on.
        if (options_.oldFolder) deltaProgram_ = FindDeltaProgram(options_.xdelta3);
    }

    // Publishes the whole pack first, then decides between unchanged, indistinguishable and delta
    // by comparing with the older copy. The record's current checksum is set only at the end,
    // after the previous one has been used for the warning.
    void Publish(const std::string& name) {
        TRACE_FUNCTION();
        fs::path newPack = PackPath(options_.newFolder, name);
        if (name == options_.resourcesPack) {
            std::string problem = ResourcesPackProblem(newPack);
            if (!problem.empty()) throw PublishError("resources pack " + problem);
        }
        // Kept both as a number, for the release's pack list, and as hex, for the manifest and for
        // comparison with the old checksum.
        const std::uint32_t newValue = PackChecksumValue(newPack, manifest_);
        const std::string newSum = ChecksumHex(newValue);
        StepProgress digesting(log_, "pack " + name + ": SHA-256 of the whole pack",
                               platform::FileSize(newPack).value_or(0), options_.progressFromBytes);
        packDigests_.push_back(
            ListedPack(name, newPack, newValue, [&](std::uint64_t read) { digesting.Reached(read); }));
        digesting.Finished();
        // The reference points into the manifest and is used until the end of the method; no step
        // in between may add a pack to the manifest, as that could move the record.
        PackRecord& record = manifest_.FindOrAdd(name);
        // Copied because record.current is overwritten below. It is empty for a pack that was not
        // published before, which suppresses the warning about a mismatch.
        std::string previous = record.current;
        ++totals_.packs;

        std::uint64_t wholeBytes = PublishArchive(name, name + ".zip", name + ".patched", newPack, "the whole pack");
        std::string summary = "pack " + name + ": " + newSum + ", whole archive " + ByteCountText(wholeBytes);

        std::optional<fs::path> oldPack;
        if (options_.oldFolder && platform::Exists(PackPath(*options_.oldFolder, name))) {
            oldPack = PackPath(*options_.oldFolder, name);
        }
        // Counts a first publication as well as a pack that is new in this version, where the old
        // folder exists but lacks the file.
        if (!oldPack) ++totals_.withoutOlder;
        if (oldPack) {
            std::string oldSum = PackChecksum(*oldPack, manifest_);
            // Whole contents are compared because equal sampled checksums do not prove equal
            // files. The old checksum is computed even for unchanged packs, as the warning below
            // needs it.
            if (SameFileContents(*oldPack, newPack)) {
                summary += ", unchanged";
                ++totals_.unchanged;
            } else if (oldSum == newSum) {
                // Clients identify a version by this checksum, so two different files sharing one
                // cannot be published as old and new. The whole archive is already written by now,
                // but only to the staging folder, which is then not committed.
                throw PublishError("pack " + name + " changed only between the checksum windows (checksum " + newSum +
                                   " both times): the launcher could not tell the versions apart; choose other "
                                   "--adler-fill/--adler-void sizes");
            } else {
                std::uint64_t deltaBytes = PublishDelta(name, oldSum, *oldPack, newPack);
                // Adds to the set and leaves sources from earlier publications in it; one checksum
                // occurs at most once, even if the same step is published twice.
                record.patchedFrom.insert(oldSum);
                summary += ", delta from " + oldSum + " " + ByteCountText(deltaBytes);
                ++totals_.withDelta;
                totals_.deltaArchiveBytes += deltaBytes;
                // Summed only for packs that got a delta, so that both byte totals cover the same
                // packs and can be compared.
                totals_.wholeArchiveBytes += wholeBytes;
            }
            // Example: the manifest says version B, but the old folder holds A. The delta made
            // here starts at A, so installs at B find none leading to the new pack. This is only a
            // warning, since the whole archive still serves them.
            if (!previous.empty() && previous != oldSum) {
                log_("warning: pack " + name + " was published as " + previous + " but the old folder holds " + oldSum +
                     "; installs at " + previous + " will fetch the whole pack");
            }
        }
        record.current = newSum;
        // Matters when a publication returns to an earlier version. If A went to B and B now goes
        // back to A, patchedFrom holds A and B; erasing A leaves B, so the current version is not
        // listed as a source of itself.
        record.patchedFrom.erase(newSum);
        log_(summary);
    }

    PublicationTotals& totals() { return totals_; }
    const std::vector<ReleasePack>& packDigests() const { return packDigests_; }

private:
    // Zips `source` into seed/ and makes its torrent; the archive's size.
    std::uint64_t PublishArchive(const std::string& pack, const std::string& archiveName, const std::string& entryName,
                                 const fs::path& source, const std::string& what) {
        TRACE_FUNCTION();
        fs::path archive = layout_.seed / archiveName;
        // A size that cannot be read counts as 0 and only affects progress reports and totals
        // here; opening the file is left to the zip step.
        const std::uint64_t sourceBytes = platform::FileSize(source).value_or(0);
        StepProgress zipping(log_, "pack " + pack + ": zipping " + what, sourceBytes, options_.progressFromBytes);
        // The zip writer reports a share of the work, which is scaled to bytes because
        // StepProgress counts in bytes: 0.25 of a 400 MB source is reported as 100 MB.
        WriteSingleEntryZip(archive, entryName, source, [&](double share) {
            zipping.Reached(static_cast<std::uint64_t>(share * static_cast<double>(sourceBytes)));
        });
        zipping.Finished();
        const std::uint64_t archiveBytes = platform::FileSize(archive).value_or(0);
        // stem() strips only the last extension, so the checksum in a delta's name survives:
        // "map.1A2B3C4D.zip" gives "map.1A2B3C4D.torrent", next to "map.torrent" for the whole
        // pack.
        fs::path torrent = layout_.patch / (fs::path(archiveName).stem().string() + ".torrent");
        StepProgress hashing(log_, "pack " + pack + ": hashing the archive of " + what, archiveBytes,
                             options_.progressFromBytes);
        // Must follow the zip step, as the torrent is hashed from the finished archive; rewriting
        // the archive later would make the torrent wrong.
        MakeTorrent(archive, torrent, webSeed_, options_.tracker,
                    [&](std::uint64_t hashed) { hashing.Reached(hashed); });
        hashing.Finished();
        return archiveBytes;
    }

    // The delta's archive size.
    std::uint64_t PublishDelta(const std::string& name, const std::string& oldSum, const fs::path& oldPack,
                               const fs::path& newPack) {
        TRACE_FUNCTION();
        // Named after the version the delta starts from, not the one it leads to, so deltas from
        // different old versions of a pack can lie side by side in seed/.
        std::string stem = name + "." + oldSum;
        fs::path delta = layout_.work / (stem + ".patch");
        StepProgress making(log_, "pack " + name + ": making the delta from " + oldSum,
                            platform::FileSize(newPack).value_or(0), options_.progressFromBytes);
        MakeDelta(deltaProgram_, oldPack, newPack, delta, [&](std::uint64_t read) { making.Reached(read); });
        making.Finished();
        // A delta is small next to its pack, so its check speaks up on the pack's size.
        const bool largePack = platform::FileSize(newPack).value_or(0) >= options_.progressFromBytes;
        // The threshold is 0 or UINT64_MAX in place of the usual one. With the default of 64 MiB,
        // a 3 MiB delta of a 2 GiB pack would be checked without a word although rebuilding the
        // pack takes long; 0 lets it report, and UINT64_MAX keeps small packs quiet.
        StepProgress checking(log_, "pack " + name + ": checking the delta", platform::FileSize(delta).value_or(0),
                              largePack ? 0 : UINT64_MAX);
        // Rebuilds the new pack from the old one and the delta in the work folder. It comes before
        // zipping, so a delta that fails the check gets neither an archive nor a torrent.
        VerifyDelta(oldPack, newPack, delta, layout_.work / (name + ".rebuilt"),
                    [&](std::uint64_t applied) { checking.Reached(applied); });
        checking.Finished();
        std::uint64_t archiveBytes = PublishArchive(name, stem + ".zip", stem + ".patch", delta, "the delta");
        // Deleted right after zipping rather than with the work folder, so the deltas of many
        // packs do not add up on disk.
        platform::ClearReadOnlyAndDelete(delta);
        return archiveBytes;
    }

    // The references are not owned: options, layout, manifest and log have to outlive this object,
    // as they do in PublishInto.
    const PublishOptions& options_;
    const Layout& layout_;
    Manifest& manifest_;
    const PublishLog& log_;
    // Starts with a placeholder and not with options.serverUrl, so the torrents do not depend on
    // the server address given for this run.
    std::string webSeed_;
    // Stays empty without an old folder; PublishDelta is reached only when there is one.
    fs::path deltaProgram_;
    PublicationTotals totals_;
    std::vector<ReleasePack> packDigests_;
};

// A file to copy, the name it gets in patch/, and the version the manifest will announce for it.
struct ExecutableToPublish {
    fs::path source;
    std::string name;
    FourPartVersion version;
};

// Either may be absent: the matching file in patch/ is then left alone, while its version in the
// manifest can still be set from the command line.
struct Executables {
    std::optional<ExecutableToPublish> updater;
    std::optional<ExecutableToPublish> client;
};

// 0.0.0.0 is what a file without a version reads as: listed with it, an
// updater is never newer than any launcher and a client never current.
void RefuseZeroVersion(const std::optional<FourPartVersion>& given, const char* option) {
    TRACE_FUNCTION();
    if (given && *given == FourPartVersion{}) {
        throw PublishError(std::string(option) +
                           " 0.0.0.0 is no version (it is what a file without one reads as); give the real one");
    }
}

// The release lists the version read from the file, whatever is given, so
// the file must carry one.
FourPartVersion ExecutableVersion(const fs::path& file, const std::optional<FourPartVersion>& given,
                                  const std::string& why) {
    TRACE_FUNCTION();
    const platform::FileVersion carried = platform::ReadExecutableVersion(file);
    if (carried.IsZero()) {
        throw PublishError(file.string() + " carries no version: " + why + " (a file without one reads as 0.0.0.0)");
    }
    return given ? *given : FourPartVersion{carried.parts};
}

// Everything about the executables and the key that can be wrong is found
// before any pack is worked on.
Executables ResolveExecutables(const PublishOptions& options) {
    TRACE_FUNCTION();
    CheckSigningKeyFiles(options);
    RefuseZeroVersion(options.launcherVersion, "--launcher-version");
    RefuseZeroVersion(options.clientVersion, "--client-version");
    std::optional<fs::path> client = options.client;
    fs::path bundled = options.newFolder / "game" / options.gameFilename;
    // An explicit --client wins; otherwise the new game folder's own executable is taken, with the
    // default name game/Varnel. If neither exists, no client is published and that is no error.
    if (!client && platform::Exists(bundled)) client = bundled;
    Executables executables;
    if (options.updater) {
        executables.updater = ExecutableToPublish{
            *options.updater, options.updaterFilename,
            ExecutableVersion(*options.updater, options.launcherVersion,
                              "launchers take an updater only when its own version is newer than theirs")};
    }
    if (client) {
        executables.client = ExecutableToPublish{
            *client, options.gameFilename,
            ExecutableVersion(*client, options.clientVersion,
                              "launchers would take the client as outdated and download it again on every start")};
    }
    return executables;
}

// Copies the executable into the patch store; the release lists its digest.
void PublishExecutable(const ExecutableToPublish& executable, const Layout& layout) {
    TRACE_FUNCTION();
    fs::path target = layout.patch / executable.name;
    // Copied to the work folder first and then moved over the target, so patch/ does not hold a
    // half-written executable if the copy fails.
    fs::path partial = layout.work / executable.name;
    std::error_code ec;
    fs::copy_file(executable.source, partial, fs::copy_options::overwrite_existing, ec);
    if (ec) throw PublishError("cannot copy " + executable.source.string() + ": " + ec.message());
    fs::permissions(partial, fs::perms(0755), ec);
    if (!platform::ReplaceFileDurably(partial, target)) throw PublishError("cannot write " + target.string());
}

// Has to run while the work folder exists and before the manifest is saved, since it copies
// through the one and sets versions in the other. With neither a file nor a version option, the
// manifest keeps the version it had.
void PublishExecutables(const Executables& executables, const PublishOptions& options, const Layout& layout,
                        Manifest& manifest, const PublishLog& log) {
    TRACE_FUNCTION();
    if (executables.updater) {
        PublishExecutable(*executables.updater, layout);
        manifest.launcherVersion = executables.updater->version;
        log("launcher updater " + executables.updater->name + ", version " + manifest.launcherVersion.ToString());
    } else if (options.launcherVersion) {
        manifest.launcherVersion = *options.launcherVersion;
    }
    if (executables.client) {
        PublishExecutable(*executables.client, layout);
        manifest.clientVersion = executables.client->version;
        log("client " + executables.client->name + ", version " + manifest.clientVersion.ToString());
    } else if (options.clientVersion) {
        manifest.clientVersion = *options.clientVersion;
    }
}

void WriteSettingsFiles(const PublishOptions& options, const Layout& layout, const Manifest& manifest) {
    TRACE_FUNCTION();
    SettingsFileValues values;
    values.serverUrl = options.serverUrl;
    values.updateUrls = options.updateUrls;
    values.serverName = options.serverName;
    // Taken from the manifest and not from this run's names, so packs that stay published from
    // earlier runs remain in the settings.
    for (const PackRecord& pack : manifest.packs) values.packNames.push_back(pack.name);
    values.adlerFill = manifest.adlerFill;
    values.adlerVoid = manifest.adlerVoid;
    values.gameFilename = options.gameFilename;
    values.updaterFilename = options.updaterFilename;
    values.launcherFilename = options.launcherFilename;
    values.resourcesPack = options.resourcesPack;
    values.publicSwarm = options.publicSwarm;
    values.liveNewsUrl = options.liveNewsUrl;
    values.newsJavaScript = options.newsJavaScript;
    for (const std::string& code : PublishedLanguageCodes()) {
        const std::string text = SettingsFileText(values, code);
        // settings/<lang>/ is what the update server reads; <lang>/ is the
        // same file where a static web server finds it under its URL.
        for (const fs::path& folder : {layout.settings / code, layout.out / code}) {
            CreateFolder(folder);
            if (!platform::WriteFileAtomically(folder / "settings.xml", text)) {
                throw PublishError("cannot write " + (folder / "settings.xml").string());
            }
        }
    }
}

// The info-hashes of every published torrent, one a line: the whitelist of a
// tracker that serves only this publication's swarms.
void WriteTrackerWhitelist(const Layout& layout) {
    TRACE_FUNCTION();
    std::string lines;
    std::error_code ec;
    std::vector<fs::path> torrents;
    // Lists the folder instead of the torrents made in this run, so those kept by --append are
    // whitelisted too. It therefore has to run after the last pack.
    for (const fs::directory_entry& entry : fs::directory_iterator(layout.patch, ec)) {
        if (entry.path().extension() == ".torrent") torrents.push_back(entry.path());
    }
    if (ec) throw PublishError("cannot list " + layout.patch.string() + ": " + ec.message());
    // Sorted so that the same torrents give the same file, whatever order the folder lists them
    // in.
    std::sort(torrents.begin(), torrents.end());
    for (const fs::path& torrent : torrents) {
        // One torrent may contribute several lines, as AnnouncedInfoHashes returns a list.
        for (const std::string& hash : AnnouncedInfoHashes(torrent)) lines += hash + "\n";
    }
    if (!platform::WriteFileAtomically(layout.out / kTrackerWhitelistName, lines)) {
        throw PublishError("cannot write " + (layout.out / kTrackerWhitelistName).string());
    }
}

// Feeds only the summary line. If the walk fails, it ends there and the sum so far is returned, so
// a publication is not given up over a statistic.
std::uint64_t BytesBelow(const fs::path& folder) {
    TRACE_FUNCTION();
    std::uint64_t bytes = 0;
    std::error_code ec;
    for (auto entry = fs::recursive_directory_iterator(folder, ec); !ec && entry != fs::recursive_directory_iterator();
         entry.increment(ec)) {
        if (entry->is_regular_file()) bytes += entry->file_size();
    }
    return bytes;
}

// Needs signingKey to be set, as it is dereferenced unchecked; CheckSigningKeyFiles runs earlier
// on the way here. The main key comes first, then the additional ones in the order given.
std::vector<fs::path> AllSigningKeys(const PublishOptions& options) {
    std::vector<fs::path> keys{*options.signingKey};
    keys.insert(keys.end(), options.additionalSigningKeys.begin(), options.additionalSigningKeys.end());
    return keys;
}

// Takes the time when called, in seconds since the epoch. PublishInto calls it after all pack
// work, so hours spent on deltas are not taken off the release's validity.
ReleaseSigning Signing(const PublishOptions& options) {
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return ReleaseSigning{*options.signingKey,           options.expiryDays,    now.count(),
                          options.additionalSigningKeys, options.successorKeys, options.revokedKeys};
}

}  // namespace

namespace {

void PublishInto(const PublishOptions& options, const PublishLog& log, StagedPublication& staged,
                 const std::vector<std::string>& names, const Executables& executables) {
    TRACE_FUNCTION();
    // Everything kept is read from the staging folder's own copies, once
    // checked: nothing read after the check can change what is signed.
    std::optional<ReleaseManifest> kept;
    if (options.append) {
        staged.KeepLivePublication();
        kept = AuditKeptPublication(staged.folder(), AllSigningKeys(options),
                                    {options.updaterFilename, options.gameFilename});
    }
    // When appending, the manifest is read from the staged copy. Otherwise it is the live folder
    // that must be empty or missing. Messages name the live folder in both cases, as that is the
    // one the operator knows.
    Manifest manifest =
        StartingManifest(options, options.append ? staged.folder() : staged.live(), staged.live());
    // Only with --append: the manifest is compared with the audited release before any of its
    // entries are built upon.
    if (kept) CheckManifestAgainstRelease(manifest, *kept);
    Layout layout(staged.folder());
    CreateFolder(layout.seed);
    CreateFolder(layout.patch);
    PublicationTotals totals;
    std::vector<ReleasePack> packDigests;
    {
        // The block ends the work folder's life before sizes are counted and the publication is
        // committed, so scratch files are neither counted nor published.
        WorkFolder work(layout.work);
        PackPublisher packs(options, layout, manifest, log);
        for (const std::string& name : names) packs.Publish(name);
        // Copied out because the publisher is destroyed at the end of this block, while the
        // release and the summary need both later.
        totals = packs.totals();
        packDigests = packs.packDigests();
        // Can only find something with --append, since a fresh manifest holds just this run's
        // packs. Dropping a pack from the new folder does not withdraw it.
        for (const PackRecord& record : manifest.packs) {
            if (std::find(names.begin(), names.end(), record.name) == names.end()) {
                log("warning: pack " + record.name + " is not in " + options.newFolder.string() +
                    "; it stays published");
            }
        }
        // Looks in the manifest after the packs are done, so a resources pack kept from an earlier
        // publication also counts.
        if (!manifest.Find(options.resourcesPack)) {
            log("warning: no resources pack \"" + options.resourcesPack +
                "\" is published; launchers without packs/res will fail to unpack it");
        }
        PublishExecutables(executables, options, layout, manifest, log);
    }
    WriteSettingsFiles(options, layout, manifest);
    WriteNewsPages(layout.out, options.newsFolder, PublishedLanguageCodes(), options.serverName, log);
    SaveManifest(manifest, layout.out / kManifestFileName);
    WriteStaticAnswers(manifest, layout.out);
    WriteTrackerWhitelist(layout);
    // Runs after every other file is in place. The digests cover only the packs of this run; the
    // audited earlier release is passed along for what was kept and is empty without --append.
    WriteRelease(layout.out, options.serverUrl,
                 {{ReleaseRole::kUpdater, options.updaterFilename}, {ReleaseRole::kClient, options.gameFilename}},
                 packDigests, kept, Signing(options));
    totals.publicationBytes = BytesBelow(layout.out);
    // The first step that changes the live folder; any exception before it leaves the live
    // publication as it was.
    staged.Commit();
    log(SummaryLine(totals));
}

// The reason, and that the live publication is as it was: whoever publishes
// needs to know whether players are affected.
[[noreturn]] void ThrowUnchanged(const std::exception& error, const fs::path& live) {
    throw PublishError(std::string(error.what()) + "\n" + live.string() + " is unchanged");
}

}  // namespace

// Checks options, pack names and executables before the staging folder is set up, so a wrong
// argument fails quickly, without hours of pack work. Errors from these early checks carry their
// own message only; those from the build also say that the live folder is unchanged.
void Publish(const PublishOptions& options, const PublishLog& log) {
    TRACE_FUNCTION();
    if (!IsValidPackName(options.resourcesPack)) throw PublishError("--resources-pack is not a usable pack name");
    if (options.serverUrl.empty() || options.serverUrl.back() != '/') {
        throw PublishError("--server-url must name the base URL players fetch the publication from, ending in /");
    }
    if (options.oldFolder && !platform::IsFolder(*options.oldFolder)) {
        throw PublishError(options.oldFolder->string() + " is not a folder");
    }
    std::vector<std::string> names = PackNamesIn(options.newFolder);
    Executables executables = ResolveExecutables(options);
    StagedPublication staged(options.outFolder);
    try {
        // Catching std::exception also covers filesystem and library errors, so callers get a
        // PublishError for them as well.
        PublishInto(options, log, staged, names, executables);
    } catch (const std::exception& error) {
        ThrowUnchanged(error, staged.live());
    }
    log("published " + std::to_string(names.size()) + " packs to " + staged.live().string() + " for " +
        options.serverUrl);
}

// Works on a staged copy of the live publication, so a failure while signing leaves the old
// release in force. Packs, torrents, settings and manifest are carried over as they are, and no
// game folder is needed.
void Resign(const PublishOptions& options, const PublishLog& log) {
    TRACE_FUNCTION();
    CheckSigningKeyFiles(options);
    StagedPublication staged(options.outFolder);
    try {
        staged.KeepLivePublication();
        ResignRelease(staged.folder(), Signing(options));
        staged.Commit();
    } catch (const std::exception& error) {
        ThrowUnchanged(error, staged.live());
    }
    log("signed the release in " + staged.live().string() + " again, valid for " + std::to_string(options.expiryDays) +
        " days");
}

}  // namespace launcher::publish
