#pragma once
// A signed release on the in-process HTTP server: files served under a base
// path and listed, with their digests, in "<base>release.xml", signed with
// the build's development key (or another key, to see it refused).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/release/ReleaseManifest.h"
#include "support/TestHttpServer.h"

namespace launcher::testing {

inline constexpr const char* kFarExpiry = "2099-12-31T00:00:00Z";

class TestRelease {
public:
    // `base` is the URL path the release belongs to, e.g. "/" or "/test/";
    // `name` the release's file name there (the signature's is name + ".sig").
    explicit TestRelease(TestHttpServer& server, std::string base = "/", const std::string& name = "release.xml");

    // The format the release is written in (the launcher's own by default).
    void SetFormat(int major, int minor) { manifest_.format = {major, minor}; }

    // Serves `bytes` at base + `path` and lists them. Executables are listed
    // with the version they carry.
    void Add(ReleaseRole role, const std::string& path, const std::string& bytes);
    // Lists `bytes` without serving them (the test serves something else).
    void List(ReleaseRole role, const std::string& path, const std::string& bytes);
    // Lists a file of the disk, served by the test (a web seed folder, say).
    void ListFile(ReleaseRole role, const std::string& path, const std::filesystem::path& file);

    // Lists the size and SHA-256 of pack `name` at the release's newest
    // version, and its sampled checksum when given.
    void ListPack(const std::string& name, const std::string& bytes,
                  std::optional<std::uint32_t> checksum = std::nullopt);

    // The archive and unpacked sizes a torrent entry announces.
    void SetSpaceNeeds(const std::string& path, std::uint64_t archiveBytes, std::uint64_t unpackedBytes);

    // Signs and serves the release as it stands; may be called again.
    void Publish(std::uint64_t sequence = 1, const std::string& expires = kFarExpiry,
                 const std::filesystem::path& key = LAUNCHER_DEV_SIGNING_KEY);

    const ReleaseManifest& Manifest() const { return manifest_; }

private:
    TestHttpServer& server_;
    std::string base_;
    ReleaseManifest manifest_;
    std::shared_ptr<std::string> text_ = std::make_shared<std::string>();
    std::shared_ptr<std::string> signature_ = std::make_shared<std::string>();
};

}  // namespace launcher::testing
