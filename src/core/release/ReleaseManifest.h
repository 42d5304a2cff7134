#pragma once
// The signed release manifest: what one publication on one update server
// vouches for. The launcher trusts a downloaded settings file, torrent,
// launcher updater or client only when the manifest of the server it came
// from lists it with the same digest (and, for executables, in the same role
// and version). Data inside packs is then vouched for by the torrents' piece
// hashes.
//
//   <Release format="1.0" sequence="1765800000" expires="2027-01-14T18:00:00Z"
//            server="https://update.example.com/">
//     <File role="settings" path="en/settings.xml" size="4711" sha256="..."/>
//     <File role="torrent" path="patch/data.torrent" size="2400" sha256="..."
//           archive="52428900" unpacked="52428800"/>
//     <File role="updater" path="patch/launcher" size="..." sha256="..." version="1.2.0.0"/>
//     <File role="client" path="patch/Varnel" size="..." sha256="..." version="1.0.3.0"/>
//     <File role="news" path="news/en.html" size="..." sha256="..."/>
//     <Pack name="data" size="52428800" sha256="..." checksum="1A2B3C4D"/>
//     <Successor key="MCowBQYDK2VwAyEA..."/>
//     <Revoked key="MCowBQYDK2VwAyEA..."/>
//   </Release>
//
// `format` is MAJOR.MINOR (1.0 when absent). Within the major version this
// launcher reads, elements, attributes and roles it does not know are
// ignored (they are signed, so ignoring them is safe; they are for newer
// launchers); a newer major version is refused as a whole, with
// ReleaseFormatTooNew, and the launcher looks for the release of its own
// major version that the publisher keeps beside it
// ("release-v<MAJOR>.xml"), which lists at least the updater.
//
// `server` is the base URL the publication was made for: a release fetched
// from anywhere else is not this server's. `path` is the file's URL relative
// to that base. A Pack element gives the size and SHA-256 of a pack file at
// the release's newest version, so an installation can be checked in full,
// and its sampled checksum (the "%08X" text the launcher asks the server
// about, taken with the sampling sizes of the same publication's settings),
// so that every run can tell a current pack from an outdated one without
// taking the server's word for it. Successor and Revoked name signing keys
// (base64 DER, as the launcher is built with): a launcher that accepts the
// release trusts a successor from then on, and a revoked key never again.
// The manifest
// lives at "<base>/release.xml", its detached Ed25519 signature (64 raw bytes)
// at "<base>/release.xml.sig".

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ExecutableVersion.h"

namespace launcher {

inline constexpr const char* kReleaseManifestName = "release.xml";
inline constexpr const char* kReleaseSignatureName = "release.xml.sig";
inline constexpr std::size_t kMaxReleaseManifestBytes = std::size_t{4} << 20;
inline constexpr std::size_t kMaxReleaseSignatureBytes = 1024;

// The major version of the release format this launcher reads, and the
// minor version it writes. (The news role came within 1.0: readers before it
// skip it as a role they do not know, which is all it asks of them.)
inline constexpr int kReleaseFormatMajor = 1;
inline constexpr int kReleaseFormatMinor = 0;

// "release-v<major>.xml": the release a publisher keeps for launchers that
// read only that major version (its signature beside it, + ".sig").
std::string LegacyReleaseName(int major);

class ReleaseManifestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A well-signed release in a major format newer than this launcher reads.
class ReleaseFormatTooNew : public ReleaseManifestError {
public:
    using ReleaseManifestError::ReleaseManifestError;
};

struct ReleaseFormat {
    int major = kReleaseFormatMajor;
    int minor = kReleaseFormatMinor;
};

// News: the studio's news pages and the pictures they show, which the news
// view takes only as listed.
enum class ReleaseRole { kSettings, kTorrent, kUpdater, kClient, kNews };

const char* RoleName(ReleaseRole role);

struct ReleaseFile {
    ReleaseRole role = ReleaseRole::kTorrent;
    std::string path;  // relative to the server's base URL
    std::uint64_t size = 0;
    std::string sha256;                            // 64 lower-case hex digits
    std::optional<platform::FileVersion> version;  // executables only
    // Torrents only, when the publisher gave them: the bytes of the archive
    // the torrent fetches, and of what the archive unpacks to. The worker
    // checks free space with them before it downloads anything.
    std::optional<std::uint64_t> archiveBytes;
    std::optional<std::uint64_t> unpackedBytes;
};

// A pack file as the release's newest version has it.
struct ReleasePack {
    std::string name;  // as in the settings' pack list
    std::uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits
    // The sampled Adler-32 of the newest version; releases written before
    // it was listed have none.
    std::optional<std::uint32_t> checksum;
};

// How far ahead of the clock a sequence number may run. Publishers take the
// time in seconds as the sequence, so an honest one is never much ahead; one
// thrown far forward (by whoever held a key, or wrote the publication folder
// before a resign) would otherwise become a floor no honest release reaches.
inline constexpr std::int64_t kMaxSequenceLeadSeconds = std::int64_t{365} * 86400;

// Whether `sequence` runs more than kMaxSequenceLeadSeconds ahead of `now`
// (seconds since 1970).
bool SequenceTooFarAhead(std::uint64_t sequence, std::int64_t now);

struct ReleaseManifest {
    ReleaseFormat format;
    std::uint64_t sequence = 0;  // grows with every publication
    std::int64_t expires = 0;    // seconds since 1970, UTC
    std::string server;          // the base URL it was published for, ends in "/"
    std::vector<ReleaseFile> files;
    std::vector<ReleasePack> packs;
    std::vector<std::string> successorKeys;
    std::vector<std::string> revokedKeys;

    const ReleaseFile* Find(std::string_view path) const;
    const ReleasePack* FindPack(std::string_view name) const;
    // The file listed at `path` in `role`; nullptr when there is none.
    const ReleaseFile* FindAs(std::string_view path, ReleaseRole role) const;
};

// Throws ReleaseFormatTooNew for a newer major format, and
// ReleaseManifestError with the reason for anything but a well-formed
// manifest: oversized or too deep, not XML, another root, a missing or
// malformed attribute, a server that is no http(s) base URL, a path that is
// absolute or climbs, a path listed twice, an executable without a version
// or with the version 0.0.0.0 (what a file without a version reads as); a
// pack with an unusable name or listed twice. What it does not know it
// leaves out: other elements, attributes, and files in other roles.
// `readableMajor`: the major format version the launcher reads (a build
// made to read a newer one passes its own).
ReleaseManifest ParseReleaseManifest(std::string_view text, int readableMajor = kReleaseFormatMajor);

// The file the publishing tool signs; ParseReleaseManifest reads it back equal.
std::string FormatReleaseManifest(const ReleaseManifest& manifest);

// A pack name every path can be built from: letters, digits and -._~ only,
// and not "." or "..".
bool IsSafePackName(std::string_view name);

// Base64 text of a public key: what a Successor or Revoked element can carry.
bool IsPublicKeyText(std::string_view key);

// An http:// or https:// URL ending in "/" that can stand in an XML
// attribute as it is.
bool IsReleaseServerUrl(std::string_view url);

// "a.b.c.d", each part 0..65535; nullopt otherwise.
std::optional<platform::FileVersion> ParseFourPartVersion(std::string_view text);

}  // namespace launcher
