/*
 * Builds a release manifest step by step and serves it, signed, from a TestHttpServer. The
 * constructor sets up the routes for the manifest and its signature; the Add and List methods only
 * collect entries in manifest_, and clients see them after Publish has formatted and signed the
 * whole. Handlers and object share the two strings, so a later Publish changes what the same
 * routes answer. No lock guards those strings, so publish while no request for them is under way.
 */
#include "support/TestRelease.h"

#include "core/release/Sha256.h"
#include "core/release/SignatureVerifier.h"
#include "core/release/UtcTime.h"
#include "platform/ExecutableVersion.h"
#include "support/TempDir.h"

namespace launcher::testing {

TestRelease::TestRelease(TestHttpServer& server, std::string base, const std::string& name)
    : server_(server), base_(std::move(base)) {
    // Captures the shared pointer rather than this, so the route stays valid when the TestRelease
    // goes before the server. Until the first Publish it answers with an empty text.
    auto text = text_;
    server_.server().Get(base_ + name, [text](const httplib::Request&, httplib::Response& response) {
        response.set_content(*text, "application/xml");
    });
    auto signature = signature_;
    server_.server().Get(base_ + name + ".sig", [signature](const httplib::Request&, httplib::Response& response) {
        response.set_content(*signature, "application/octet-stream");
    });
}

void TestRelease::Add(ReleaseRole role, const std::string& path, const std::string& bytes) {
    server_.serveBytes(base_ + path, bytes);
    List(role, path, bytes);
}

void TestRelease::List(ReleaseRole role, const std::string& path, const std::string& bytes) {
    TempDir dir;
    // The bytes go through a real file because the size, digest and version are read from disk in
    // ListFile; the folder is gone again on return.
    WriteFile(dir / "file", bytes);
    ListFile(role, path, dir / "file");
}

void TestRelease::ListFile(ReleaseRole role, const std::string& path, const std::filesystem::path& file) {
    // Only the path given is listed, not where the file lies. A missing file throws here, and the
    // three optional values start out empty.
    ReleaseFile listed{
        role,         path,        std::filesystem::file_size(file), FileSha256Hex(file).value(), std::nullopt,
        std::nullopt, std::nullopt};
    if (role == ReleaseRole::kUpdater || role == ReleaseRole::kClient) {
        listed.version = platform::ReadExecutableVersion(file);
    }
    manifest_.files.push_back(std::move(listed));
}

void TestRelease::ListPack(const std::string& name, const std::string& bytes, std::optional<std::uint32_t> checksum) {
    manifest_.packs.push_back({name, bytes.size(), Sha256Hex(bytes), checksum});
}

void TestRelease::SetSpaceNeeds(const std::string& path, std::uint64_t archiveBytes, std::uint64_t unpackedBytes) {
    for (ReleaseFile& file : manifest_.files) {
        // A path not listed yet changes nothing, so call this after the entry was added and before
        // Publish.
        if (file.path == path) {
            file.archiveBytes = archiveBytes;
            file.unpackedBytes = unpackedBytes;
        }
    }
}

void TestRelease::Publish(std::uint64_t sequence, const std::string& expires, const std::filesystem::path& key) {
    manifest_.sequence = sequence;
    manifest_.expires = ParseUtcTime(expires).value();
    manifest_.server = server_.url(base_);
    *text_ = FormatReleaseManifest(manifest_);
    *signature_ = SignBytes(*text_, key);
}

}  // namespace launcher::testing
