#pragma once
// What the publisher's tests share: the options of a small publication signed
// with the development key.

#include <cstdint>
#include <filesystem>
#include <string>

#include "PublishOptions.h"

namespace launcher::testing {

// Checksum windows small enough for packs of a few KiB.
inline constexpr std::int32_t kTestAdlerFill = 0x1000;
inline constexpr std::int32_t kTestAdlerVoid = 0x3000;
inline constexpr const char* kTestServerUrl = "http://127.0.0.1:9/";

// From `folder`/`from` (no older version when empty) to `folder`/`to`, into `out`.
publish::PublishOptions SmallPublicationOptions(const std::filesystem::path& folder, const std::string& from,
                                                const std::string& to, const std::filesystem::path& out);

}  // namespace launcher::testing
