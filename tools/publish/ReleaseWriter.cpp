/*
 * Builds the signed list of what a publication folder offers and writes it beside its signature.
 * WriteRelease scans the folder, merges in what the previous release said of packs and keys, and
 * hands the result to SignAndWrite; ResignRelease hands over the audited release instead, without
 * a new scan. SignAndWrite sets the sequence and expiry for both. Sizes and digests are taken from
 * the files as they lie there, so the folder has to be complete before either call. The two
 * release files are written last, after the checks and the signing have passed.
 */
#include "ReleaseWriter.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "NewsPages.h"
#include "Publisher.h"
#include "ReleaseAudit.h"
#include "core/patch/archive/ZipExtraction.h"
#include "core/release/Sha256.h"
#include "core/release/SignatureVerifier.h"
#include "core/trace/CallTrace.h"
#include "platform/ExecutableVersion.h"
#include "platform/FileSystem.h"

namespace launcher::publish {
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// The optional fields start empty: the version is filled in here for the two executable roles, the
// space figures by AddSpaceNeeds for torrents. Both reads finish before the one check, so neither
// result is used when either failed.
ReleaseFile Listed(const fs::path& file, ReleaseRole role, const std::string& path) {
    TRACE_FUNCTION();
    std::error_code ec;
    std::uintmax_t size = fs::file_size(file, ec);
    std::optional<std::string> digest = FileSha256Hex(file);
    if (ec || !digest) throw PublishError("cannot read " + file.string());
    ReleaseFile listed{role, path, size, *digest, std::nullopt, std::nullopt, std::nullopt};
    if (role == ReleaseRole::kUpdater || role == ReleaseRole::kClient) {
        // Exactly what the launcher will read from the file it downloads.
        listed.version = platform::ReadExecutableVersion(file);
        // A zero version ends the whole publication instead of dropping this one entry.
        if (listed.version->IsZero()) {
            throw PublishError(file.string() +
                               " carries no version: launchers take an executable only with the version "
                               "its release lists, and every file without one reads as 0.0.0.0");
        }
    }
    return listed;
}

// What the archive a torrent fetches weighs, packed and unpacked, so that
// launchers can check their free space before they download it.
void AddSpaceNeeds(const fs::path& archive, ReleaseFile& torrent) {
    TRACE_FUNCTION();
    std::error_code ec;
    std::uintmax_t size = fs::file_size(archive, ec);
    // An archive that cannot be sized, for example because it is not in seed/, is no error: the
    // torrent is listed with both space figures empty. One that is there but cannot be read does
    // stop the publication.
    if (ec) return;
    std::int64_t unpacked = GetZippedSize(archive, {});
    // Checked while the value is still signed; cast first, a negative failure value would become
    // an enormous size.
    if (unpacked < 0) throw PublishError("cannot read the archive " + archive.string());
    torrent.archiveBytes = size;
    torrent.unpackedBytes = static_cast<std::uint64_t>(unpacked);
}

// Direct children of one kind, folders or regular files. They are sorted because a directory
// iterator promises no order, and the same folder should give the same listing each time. An
// absent folder gives an empty list, so a publication may do without patches or news.
std::vector<fs::path> SortedEntries(const fs::path& folder, bool folders) {
    TRACE_FUNCTION();
    std::vector<fs::path> entries;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        if (folders ? entry.is_directory() : entry.is_regular_file()) entries.push_back(entry.path());
    }
    // When the folder cannot be opened, the iterator equals the end at once and the loop is
    // skipped. Without this check an unreadable folder would pass for an empty one and its files
    // would silently drop out of the release.
    if (ec) throw PublishError("cannot list " + folder.string() + ": " + ec.message());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Picks files by place and name; others, such as a stray file in patch/, are left out without an
// error. What is gone from the folder is gone from the list, unlike packs, which WriteRelease
// carries over.
std::vector<ReleaseFile> ListPublication(const fs::path& out, const std::vector<ReleaseExecutable>& executables) {
    TRACE_FUNCTION();
    std::vector<ReleaseFile> files;
    for (const fs::path& language : SortedEntries(out / "settings", true)) {
        fs::path settings = language / "settings.xml";
        std::string code = language.filename().string();
        // The file measured is settings/en/settings.xml, the path listed en/settings.xml. The
        // audit compares both copies with this one entry, so they have to be identical.
        if (platform::Exists(settings))
            files.push_back(Listed(settings, ReleaseRole::kSettings, code + "/settings.xml"));
    }
    for (const fs::path& file : SortedEntries(out / "patch", false)) {
        if (file.extension() == ".torrent") {
            ReleaseFile torrent = Listed(file, ReleaseRole::kTorrent, "patch/" + file.filename().string());
            // stem() drops only the last extension: base.1A2B3C4D.torrent leads to
            // seed/base.1A2B3C4D.zip.
            AddSpaceNeeds(out / "seed" / (file.stem().string() + ".zip"), torrent);
            files.push_back(std::move(torrent));
        }
    }
    for (const ReleaseExecutable& executable : executables) {
        fs::path file = out / "patch" / executable.fileName;
        if (platform::Exists(file)) files.push_back(Listed(file, executable.role, "patch/" + executable.fileName));
    }
    // The news view shows a page or picture only as listed here.
    for (const fs::path& file : SortedEntries(out / kNewsFolderName, false)) {
        const std::string name = file.filename().string();
        if (IsNewsFileName(name)) files.push_back(Listed(file, ReleaseRole::kNews, kNewsFolderName + ("/" + name)));
    }
    return files;
}

// Never empty, which AuditedRelease relies on when its error message names the first key. The
// order here is also the order in which the signatures are joined.
std::vector<fs::path> PrivateKeysOf(const ReleaseSigning& signing) {
    std::vector<fs::path> keys{signing.privateKeyPem};
    keys.insert(keys.end(), signing.morePrivateKeys.begin(), signing.morePrivateKeys.end());
    return keys;
}

// What a release said of keys stays said in every later one, so that a
// launcher that skipped a publication still learns it.
void AnnounceKeyChanges(ReleaseManifest& manifest, const ReleaseSigning& signing) {
    // Skips a key already listed, so signing again with the same options does not lengthen the
    // lists.
    auto add = [](std::vector<std::string>& keys, const std::string& key) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    };
    for (const std::string& key : signing.revokedKeys) add(manifest.revokedKeys, key);
    for (const std::string& key : signing.successorKeys) add(manifest.successorKeys, key);
    // Runs after both lists are complete, so a revocation wins whichever release announced the
    // successor. With A as an earlier successor, revoking A and announcing B leaves A revoked and
    // B as the only successor.
    std::erase_if(manifest.successorKeys, [&](const std::string& key) {
        return std::find(manifest.revokedKeys.begin(), manifest.revokedKeys.end(), key) != manifest.revokedKeys.end();
    });
}

// The larger of the previous sequence plus one and the time in seconds, and
// never one that launchers refuse as thrown forward.
std::uint64_t NextSequence(const std::optional<std::uint64_t>& previous, std::int64_t now) {
    TRACE_FUNCTION();
    // Tests the number about to be issued, previous plus one, since that is the one launchers will
    // judge.
    if (previous && SequenceTooFarAhead(*previous + 1, now)) {
        throw PublishError("the signed release's sequence " + std::to_string(*previous) +
                           " is more than a year ahead of the clock, so launchers would refuse the next one: it was "
                           "thrown forward by whoever signed it (if the key was not yours alone, see \"A stolen key\" "
                           "in deploying.md), or this computer's clock is wrong. Publish afresh into an empty folder");
    }
    // A negative time cast to unsigned would become a huge sequence, so it counts as 0.
    const std::uint64_t clock = now > 0 ? static_cast<std::uint64_t>(now) : 0;
    // At clock 1000 a previous 100 gives 1000 and a previous 1005 gives 1006. Without a previous
    // release the result is at least 1.
    return std::max(previous ? *previous + 1 : 1, clock);
}

// Takes the manifest by value because it overwrites the sequence and expiry and extends the key
// lists. These changes have to come before the text is formatted, as the signatures cover exactly
// those bytes.
void SignAndWrite(const fs::path& out, ReleaseManifest manifest, const std::optional<std::uint64_t>& previousSequence,
                  const ReleaseSigning& signing) {
    TRACE_FUNCTION();
    if (signing.expiryDays <= 0) throw PublishError("--expires-days must be at least 1");
    manifest.sequence = NextSequence(previousSequence, signing.now);
    // The default 30 days add 30 * 86400 = 2592000 seconds. The 64-bit constant makes the product
    // 64-bit too, so a large day count does not overflow an int.
    manifest.expires = signing.now + signing.expiryDays * kSecondsPerDay;
    std::string text;
    std::string signature;
    try {
        AnnounceKeyChanges(manifest, signing);
        text = FormatReleaseManifest(manifest);
        // Each key signs the same text, and the results are joined into one signature file. The
        // next audit needs just one of its keys to match, which is what lets a rotation hand over
        // from key to key.
        for (const fs::path& key : PrivateKeysOf(signing)) signature += SignBytes(text, key);
    } catch (const std::exception& error) {
        // Nothing has been written yet, so a bad key leaves the old release and its signature as
        // they were.
        throw PublishError(std::string("cannot sign the release: ") + error.what());
    }
    // The signature goes first: a launcher that reads the old manifest with
    // the new signature in between refuses this one run and is fine on the next.
    if (!platform::WriteFileAtomically(out / kReleaseSignatureName, signature) ||
        !platform::WriteFileAtomically(out / kReleaseManifestName, text)) {
        throw PublishError("cannot write " + (out / kReleaseManifestName).string());
    }
}

}  // namespace

ReleasePack ListedPack(const std::string& name, const fs::path& file, std::uint32_t checksum,
                       const std::function<void(std::uint64_t read)>& progress) {
    TRACE_FUNCTION();
    std::uint64_t read = 0;
    // The hash reports block lengths, progress gets the running total: blocks of 4, 4 and 2 bytes
    // arrive as 4, 8 and 10. The checksum is stored as the caller gave it, not computed here.
    std::optional<std::string> digest = FileSha256Hex(file, [&](std::uint32_t bytes, bool&) {
        read += bytes;
        if (progress) progress(read);
    });
    std::error_code ec;
    std::uintmax_t size = fs::file_size(file, ec);
    if (ec || !digest) throw PublishError("cannot read " + file.string());
    return ReleasePack{name, size, *digest, checksum};
}

void WriteRelease(const fs::path& out, const std::string& serverUrl, const std::vector<ReleaseExecutable>& executables,
                  const std::vector<ReleasePack>& packs, const std::optional<ReleaseManifest>& previous,
                  const ReleaseSigning& signing) {
    TRACE_FUNCTION();
    ReleaseManifest manifest;
    manifest.server = serverUrl;
    manifest.files = ListPublication(out, executables);
    manifest.packs = packs;
    if (previous) {
        // The packs given are already in the manifest, so they win over kept ones of the same
        // name. If the previous release lists a and b and this call gives a new a, the result is
        // the new a and the old b.
        for (const ReleasePack& kept : previous->packs) {
            if (!manifest.FindPack(kept.name)) manifest.packs.push_back(kept);
        }
        // Copied before SignAndWrite, which adds this run's announcements to them.
        manifest.successorKeys = previous->successorKeys;
        manifest.revokedKeys = previous->revokedKeys;
    }
    // Makes the order independent of which packs were given and which were kept.
    std::sort(manifest.packs.begin(), manifest.packs.end(),
              [](const ReleasePack& a, const ReleasePack& b) { return a.name < b.name; });
    SignAndWrite(out, std::move(manifest), previous ? std::optional(previous->sequence) : std::nullopt, signing);
}

void ResignRelease(const fs::path& out, const ReleaseSigning& signing) {
    TRACE_FUNCTION();
    // One read of release.xml is checked, and that read is what is signed.
    ReleaseManifest audited = AuditedRelease(out, PrivateKeysOf(signing));
    // Read before audited is moved from, because the order in which a call evaluates its arguments
    // is unspecified.
    const std::uint64_t previousSequence = audited.sequence;
    SignAndWrite(out, std::move(audited), previousSequence, signing);
}

}  // namespace launcher::publish
