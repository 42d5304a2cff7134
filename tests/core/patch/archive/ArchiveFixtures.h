#pragma once
// Real archives for the archive tests: made by the Info-ZIP program and by
// libzip, plus byte-level surgery on their headers to make damaged ones.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace launcher::testing {

namespace fs = std::filesystem;

// Runs `zip <arguments>` inside `folder`; false when it fails.
bool RunZip(const fs::path& folder, const std::string& arguments);

struct LibzipEntry {
    std::string name;  // raw bytes as libzip takes them
    std::string data;
    bool deflate = true;
};
// Writes an archive with libzip; names are stored as given (libzip marks
// valid non-ASCII UTF-8 names with the UTF-8 flag). False on failure.
bool MakeLibzipArchive(const fs::path& archive, const std::vector<LibzipEntry>& entries);

// Where the records of an archive without comment lie.
struct ZipLayout {
    std::uint64_t endRecord = 0;
    std::vector<std::uint64_t> centralHeaders;
    std::vector<std::uint64_t> localHeaders;
    std::vector<std::uint64_t> dataStarts;
};
ZipLayout ReadLayout(const std::string& bytes);

void PutU16(std::string& bytes, std::uint64_t at, std::uint16_t value);
void PutU32(std::string& bytes, std::uint64_t at, std::uint32_t value);
std::uint16_t GetU16(const std::string& bytes, std::uint64_t at);
std::uint32_t GetU32(const std::string& bytes, std::uint64_t at);

// Deterministic bytes that deflate does not shrink.
std::string NoiseBytes(std::size_t length, std::uint32_t seed);

// Every regular file below `root`, as generic paths relative to it, sorted.
std::vector<std::string> ListFiles(const fs::path& root);

}  // namespace launcher::testing
