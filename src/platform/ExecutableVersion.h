#pragma once
// The four 16-bit parts of an executable's file version: from a Windows
// executable's version resource (the game client may be a Windows program run
// under a compatibility layer) or from the version note our own ELF
// executables carry. A file with neither reads 0.0.0.0.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace launcher::platform {

struct FileVersion {
    std::array<std::uint16_t, 4> parts{};  // major, minor, revision, tag
    bool IsZero() const { return parts == std::array<std::uint16_t, 4>{}; }
    std::string ToString() const;  // "%u.%u.%u.%u"
};

FileVersion ReadExecutableVersion(const std::filesystem::path& path);

}  // namespace launcher::platform
