#pragma once
// The publication's manifest: what the update server needs to answer the
// launcher's questions. Per pack, the checksum of its newest version and the
// checksums of the older versions that have a patch; the sampling sizes the
// checksums were taken with; the current launcher and client versions.
//
//   <Publication>
//     <Sampling fill="0x100000" void="0xF00000"/>
//     <Launcher version="1.0.0.0"/>
//     <Client version="1.0.0.0"/>
//     <Packs>
//       <Pack name="data" current="1A2B3C4D">
//         <PatchFrom checksum="0F0E0D0C"/>
//       </Pack>
//     </Packs>
//   </Publication>

#include <cstdint>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "FourPartVersion.h"

namespace launcher::publish {

inline constexpr const char* kManifestFileName = "manifest.xml";
inline constexpr std::int32_t kDefaultAdlerFill = 0x100000;
inline constexpr std::int32_t kDefaultAdlerVoid = 0xF00000;

class ManifestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PackRecord {
    std::string name;
    std::string current;                // checksum text of the newest version
    std::set<std::string> patchedFrom;  // checksum texts that have a delta
};

struct Manifest {
    std::int32_t adlerFill = kDefaultAdlerFill;
    std::int32_t adlerVoid = kDefaultAdlerVoid;
    FourPartVersion launcherVersion;  // 0.0.0.0: no launcher published, every launcher is current
    FourPartVersion clientVersion;
    std::vector<PackRecord> packs;  // in publication order

    const PackRecord* Find(std::string_view name) const;
    PackRecord& FindOrAdd(const std::string& name);
};

// A name every path of the launcher can be built from: not empty, no folder
// separator, no "..", no drive colon, no ";" (it separates the server's
// question fields) and no white space (settings lists keep it whole).
bool IsValidPackName(std::string_view name);
// Eight upper-case hexadecimal digits, as the launcher formats checksums.
bool IsChecksumText(std::string_view text);

// Throws ManifestError with the reason when the file is missing or malformed.
Manifest LoadManifest(const std::filesystem::path& path);
// Replaces the file in one step; throws ManifestError when it cannot.
void SaveManifest(const Manifest& manifest, const std::filesystem::path& path);

}  // namespace launcher::publish
