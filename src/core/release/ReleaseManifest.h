#pragma once
// The signed release manifest: what one publication on one update server
// vouches for. The launcher trusts a downloaded settings file, torrent,
// launcher updater or client only when the manifest of the server it came
// from lists it with the same digest (and, for executables, in the same role
// and version). Data inside packs is then vouched for by the torrents' piece
// hashes.
//
//   <Release sequence="1765800000" expires="2027-01-14T18:00:00Z">
//     <File role="settings" path="en/settings.xml" size="4711" sha256="..."/>
//     <File role="torrent" path="patch/data.torrent" size="2400" sha256="..."
//           archive="52428900" unpacked="52428800"/>
//     <File role="updater" path="patch/launcher" size="..." sha256="..." version="1.2.0.0"/>
//     <File role="client" path="patch/Varnel" size="..." sha256="..." version="1.0.3.0"/>
//     <Pack name="data" size="52428800" sha256="..."/>
//   </Release>
//
// `path` is the file's URL relative to the server's base URL. A Pack element
// gives the size and SHA-256 of a pack file at the release's newest version,
// so an installation can be checked in full; releases written before packs
// were listed have none. The manifest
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

class ReleaseManifestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ReleaseRole { Settings, Torrent, Updater, Client };

const char* RoleName(ReleaseRole role);

struct ReleaseFile {
    ReleaseRole role = ReleaseRole::Torrent;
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
};

struct ReleaseManifest {
    std::uint64_t sequence = 0;  // grows with every publication
    std::int64_t expires = 0;    // seconds since 1970, UTC
    std::vector<ReleaseFile> files;
    std::vector<ReleasePack> packs;

    const ReleaseFile* Find(std::string_view path) const;
    const ReleasePack* FindPack(std::string_view name) const;
};

// Throws ReleaseManifestError with the reason for anything but a well-formed
// manifest: oversized or too deep, not XML, another root, a missing or
// malformed attribute, an unknown role, a path that is absolute or climbs,
// a path listed twice, an executable without a version; a pack with an
// unusable name, listed twice, or with an unknown attribute.
ReleaseManifest ParseReleaseManifest(std::string_view text);

// The file the publishing tool signs; ParseReleaseManifest reads it back equal.
std::string FormatReleaseManifest(const ReleaseManifest& manifest);

// A pack name every path can be built from: letters, digits and -._~ only,
// and not "." or "..".
bool IsSafePackName(std::string_view name);

// "a.b.c.d", each part 0..65535; nullopt otherwise.
std::optional<platform::FileVersion> ParseFourPartVersion(std::string_view text);

}  // namespace launcher
