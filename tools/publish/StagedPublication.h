#pragma once
// A publication is built beside its folder and put in place in one step, so
// that the folder a web server serves always holds one whole publication:
// the old one until the new one is complete, then the new one.
//
//   PARENT/OUT                 the live publication
//   PARENT/.OUT.publishing     the next one, while it is built
//   PARENT/.OUT.replaced       the previous one, for the moment it is deleted
//
// The whole folder is swapped (exchanged in one rename where the file system
// can), not its subfolders one by one: per-folder renames would let a reader
// take a release from one publication and torrents or answers from another.
// A server that opens its files per request sees the new folder from the
// next request on; a download already running keeps its open file.
//
// What the next publication keeps of the live one (--append, resign) is
// copied into a staging folder only the publisher can enter, and checked
// there: whoever can write the live folder cannot change a byte between the
// check and the signature. No writer of the publication writes into an
// existing file (each writes a new one and renames it), so the live files
// never change under a reader.

#include <filesystem>

namespace launcher::publish {

class StagedPublication {
public:
    // Claims the staging folder beside `live` (removing one a killed run
    // left). Throws PublishError when another publish-update works beside
    // `live` or `live` cannot be swapped (a mount point).
    explicit StagedPublication(const std::filesystem::path& live);
    // Without Commit(): the staging folder goes and the live one stays as it was.
    ~StagedPublication();
    StagedPublication(const StagedPublication&) = delete;
    StagedPublication& operator=(const StagedPublication&) = delete;

    const std::filesystem::path& live() const { return live_; }
    // Where the next publication is written.
    const std::filesystem::path& folder() const { return staging_; }

    // Every file of the live publication copied into the staging folder.
    // Throws PublishError, naming a symbolic link or any other entry that is
    // neither a regular file nor a folder.
    void KeepLivePublication();
    // The staging folder becomes the live one and the old one is deleted.
    // Throws PublishError, leaving the live folder as it was.
    void Commit();

private:
    std::filesystem::path live_;
    std::filesystem::path staging_;
    std::filesystem::path replaced_;
    int parentLock_ = -1;
    bool committed_ = false;
};

}  // namespace launcher::publish
