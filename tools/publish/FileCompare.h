#pragma once
#include <filesystem>

namespace launcher::publish {

// Byte-for-byte equality of two files; false when either cannot be read.
bool SameFileContents(const std::filesystem::path& first, const std::filesystem::path& second);

}  // namespace launcher::publish
