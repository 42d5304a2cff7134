/*
 * Reads the four-part file version from an executable's version resource; when any step fails, the
 * result is a default-constructed FileVersion.
 */
#include "platform/ExecutableVersion.h"

#include <windows.h>

#include <vector>

namespace launcher::platform {

// The fixed part of the version resource, read by the system's own reader.
FileVersion ReadExecutableVersion(const std::filesystem::path& path) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<unsigned char> block(size);
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return {};
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    // On success `fixed` points into `block`, so `block` must outlive its use.
    if (!::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || fixed == nullptr ||
        fixedSize < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != 0xfeef04bd) {
        return {};
    }
    FileVersion version;
    // Each 32-bit half holds two parts, high word first: 0x00010002 and 0x00030004 give 1, 2, 3,
    // 4.
    version.parts = {HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                     LOWORD(fixed->dwFileVersionLS)};
    return version;
}

}  // namespace launcher::platform
