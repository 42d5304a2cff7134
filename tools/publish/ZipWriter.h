#pragma once
// Writes ZIP archives with libzip: entries from files or bytes, deflated, all
// stamped with one fixed time so that the same content always gives the same
// archive (and so the same torrent). The archive appears under its name only
// when Commit() succeeds; an abandoned writer leaves nothing behind.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

struct zip;

namespace launcher::publish {

class ZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ZipWriter {
public:
    explicit ZipWriter(std::filesystem::path archive);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    void AddFile(const std::string& entryName, const std::filesystem::path& source);
    void AddBytes(const std::string& entryName, std::string bytes);
    // A folder entry ("name/"); readers that create folders only from such
    // entries need them before the files inside.
    void AddFolder(const std::string& entryName);
    // Writes the archive and moves it under its name, telling `progress` the
    // share done (0 to 1) as it compresses. Throws ZipError.
    void Commit(const std::function<void(double share)>& progress = {});

private:
    void Stamp(long long index, const std::string& entryName, std::uint32_t unixMode);

    std::filesystem::path archive_;
    std::filesystem::path partial_;
    zip* handle_ = nullptr;
};

// `archive` holding the one file `source` under `entryName`.
void WriteSingleEntryZip(const std::filesystem::path& archive, const std::string& entryName,
                         const std::filesystem::path& source, const std::function<void(double share)>& progress = {});

}  // namespace launcher::publish
