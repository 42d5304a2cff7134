#pragma once
// The signed release manifest of a publication (OUT/release.xml and
// OUT/release.xml.sig): every settings file, torrent and executable the
// launcher may fetch from this server, with size and SHA-256, executables
// with their role and version, and the news pages and pictures. Written after everything else, so launchers
// never see a release that lists files not yet there.
//
// The sequence number is the larger of the previous one plus one and the
// time of writing in seconds, so it grows even when an operator starts a
// publication afresh in an empty folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/release/ReleaseManifest.h"

namespace launcher::publish {

inline constexpr int kDefaultExpiryDays = 30;

struct ReleaseExecutable {
    ReleaseRole role;
    std::string fileName;  // in OUT/patch
};

struct ReleaseSigning {
    std::filesystem::path privateKeyPem;
    int expiryDays = kDefaultExpiryDays;
    std::int64_t now = 0;  // seconds since 1970
    // Further keys the release is signed with (a rotation), and the keys it
    // announces as successors or revokes.
    std::vector<std::filesystem::path> morePrivateKeys;
    std::vector<std::string> successorKeys;
    std::vector<std::string> revokedKeys;
};

// The size and SHA-256 of a pack file, read in blocks (`progress` sees each
// one), with its sampled checksum: launchers check an installed pack in full
// against the digest, and at every run against the checksum. Throws
// PublishError when the file cannot be read.
ReleasePack ListedPack(const std::string& name, const std::filesystem::path& file, std::uint32_t checksum,
                       const std::function<void(std::uint64_t read)>& progress);

// Lists OUT/settings/<lang>/settings.xml, OUT/patch/*.torrent, the given
// executables (those present), the news pages and pictures of OUT/news and
// packs, then signs and writes the release
// for the server at `serverUrl`.
// Packs the `previous` release (the checked one an append keeps, nullopt
// for a first publication) lists and this one does not give keep their
// entries: they stay published; its key announcements stay too, and its
// sequence is the one this release must pass. Refuses a previous sequence
// that runs more than a year ahead of the clock (launchers would refuse the
// next one). Throws PublishError with the reason.
void WriteRelease(const std::filesystem::path& out, const std::string& serverUrl,
                  const std::vector<ReleaseExecutable>& executables, const std::vector<ReleasePack>& packs,
                  const std::optional<ReleaseManifest>& previous, const ReleaseSigning& signing);

// The same release with a later expiry and a higher sequence number, signed
// again once its signature and files have been checked (ReleaseAudit.h);
// nothing else of the publication changes. Throws PublishError.
void ResignRelease(const std::filesystem::path& out, const ReleaseSigning& signing);

}  // namespace launcher::publish
