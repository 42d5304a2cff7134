#include "ReleaseAudit.h"

#include <fstream>
#include <optional>
#include <system_error>

#include "Manifest.h"
#include "NewsPages.h"
#include "core/protocol/ServerQuestions.h"
#include "Publisher.h"
#include "core/release/Sha256.h"
#include "core/release/SignatureVerifier.h"
#include "core/trace/CallTrace.h"
#include "platform/FileSystem.h"

namespace launcher::publish {
namespace fs = std::filesystem;

namespace {

const std::string kRefusal = ": refusing to sign";

// At most `limit` bytes and one more, so that an oversized file shows as such.
std::optional<std::string> ReadCapped(const fs::path& file, std::size_t limit) {
    TRACE_FUNCTION();
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(limit + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

std::string PublicKeyOf(const fs::path& privateKeyPem) {
    TRACE_FUNCTION();
    try {
        return PublicKeyOfPrivateKey(privateKeyPem);
    } catch (const std::exception& error) {
        throw PublishError(std::string("cannot use the signing key: ") + error.what());
    }
}

// The listed copy must be the file itself: same size, same SHA-256.
void CheckListedFile(const fs::path& out, const std::string& path, const ReleaseFile& listed) {
    TRACE_FUNCTION();
    const fs::path file = out / path;
    if (!platform::Exists(file)) throw PublishError(path + " is missing but the signed release lists it" + kRefusal);
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    const std::optional<std::string> digest = FileSha256Hex(file);
    if (ec || !digest) throw PublishError("cannot read " + file.string());
    if (size != listed.size || *digest != listed.sha256) {
        throw PublishError(path + " differs from the signed release" + kRefusal);
    }
}

// Every file the launchers take from the release's paths; a settings file is
// also read by the reference server from settings/.
void CheckListedFiles(const fs::path& out, const ReleaseManifest& release) {
    TRACE_FUNCTION();
    for (const ReleaseFile& listed : release.files) {
        CheckListedFile(out, listed.path, listed);
        if (listed.role == ReleaseRole::kSettings) CheckListedFile(out, "settings/" + listed.path, listed);
    }
}

// What the next release would list of the folder as it is, by path.
std::vector<std::string> ListableFiles(const fs::path& out, const std::vector<std::string>& executableNames) {
    TRACE_FUNCTION();
    std::vector<std::string> paths;
    std::error_code ec;
    for (const fs::directory_entry& language : fs::directory_iterator(out / "settings", ec)) {
        const std::string path = language.path().filename().string() + "/settings.xml";
        if (platform::Exists(out / "settings" / path)) paths.push_back(path);
    }
    for (const fs::directory_entry& file : fs::directory_iterator(out / "patch", ec)) {
        if (file.path().extension() == ".torrent") paths.push_back("patch/" + file.path().filename().string());
    }
    for (const std::string& name : executableNames) {
        if (platform::Exists(out / "patch" / name)) paths.push_back("patch/" + name);
    }
    // Kept news pages and pictures are listed again by the next release.
    for (const fs::directory_entry& file : fs::directory_iterator(out / kNewsFolderName, ec)) {
        const std::string name = file.path().filename().string();
        if (IsNewsFileName(name)) paths.push_back(std::string(kNewsFolderName) + "/" + name);
    }
    return paths;
}

std::string PatchTorrentPath(const std::string& pack, const std::string& checksum) {
    return "patch/" + pack + "." + checksum + ".torrent";
}

// The publication's manifest is not signed, yet the settings files list its
// packs and the server answers from it: it must say what the signed release
// says, or an append would sign what someone wrote into it.
void CheckManifestPacks(const Manifest& manifest, const ReleaseManifest& release) {
    TRACE_FUNCTION();
    if (release.packs.empty()) return;  // written before releases listed packs
    for (const PackRecord& pack : manifest.packs) {
        const ReleasePack* listed = release.FindPack(pack.name);
        if (!listed) throw PublishError(std::string(kManifestFileName) + " names the pack " + pack.name +
                                        ", which the signed release does not list" + kRefusal);
        if (listed->checksum && ChecksumHex(*listed->checksum) != pack.current) {
            throw PublishError(std::string(kManifestFileName) + " gives the pack " + pack.name + " the checksum " +
                               pack.current + ", the signed release " + ChecksumHex(*listed->checksum) + kRefusal);
        }
        for (const std::string& from : pack.patchedFrom) {
            if (!release.FindAs(PatchTorrentPath(pack.name, from), ReleaseRole::kTorrent)) {
                throw PublishError(std::string(kManifestFileName) + " names a patch of " + pack.name + " from " + from +
                                   " that the signed release does not list" + kRefusal);
            }
        }
    }
    for (const ReleasePack& listed : release.packs) {
        if (!manifest.Find(listed.name)) {
            throw PublishError(std::string(kManifestFileName) + " lacks the pack " + listed.name +
                               " of the signed release" + kRefusal);
        }
    }
}

}  // namespace

ReleaseManifest AuditedRelease(const fs::path& out, const std::vector<fs::path>& privateKeys) {
    TRACE_FUNCTION();
    const fs::path manifestPath = out / kReleaseManifestName;
    if (!platform::Exists(manifestPath)) {
        // `out` may be the staging folder, a name the operator never chose.
        throw PublishError(std::string("the publication holds no ") + kReleaseManifestName + " to sign again");
    }
    std::vector<std::string> publicKeys;
    for (const fs::path& key : privateKeys) publicKeys.push_back(PublicKeyOf(key));
    const std::optional<std::string> text = ReadCapped(manifestPath, kMaxReleaseManifestBytes);
    const std::optional<std::string> signature = ReadCapped(out / kReleaseSignatureName, kMaxReleaseSignatureBytes);
    if (!text) throw PublishError("cannot read " + manifestPath.string());
    if (!signature) throw PublishError(std::string(kReleaseSignatureName) + " is missing or unreadable" + kRefusal);
    // During a rotation the release is signed again with a further key:
    // one of the keys given must have signed what lies there.
    if (SigningKeys(*text, *signature, publicKeys).empty()) {
        throw PublishError(std::string(kReleaseManifestName) + " does not carry a valid signature by " +
                           privateKeys.front().string() + (privateKeys.size() > 1 ? " or the other keys given" : "") +
                           " (changed since it was signed, or signed with another key)" + kRefusal);
    }
    ReleaseManifest release;
    try {
        release = ParseReleaseManifest(*text);
    } catch (const ReleaseManifestError& error) {
        throw PublishError(std::string(error.what()) + " (the publication's own release cannot be read)");
    }
    CheckListedFiles(out, release);
    return release;
}

std::optional<ReleaseManifest> AuditKeptPublication(const fs::path& out, const std::vector<fs::path>& privateKeys,
                                                    const KeptExecutables& executables) {
    TRACE_FUNCTION();
    if (!platform::Exists(out / kManifestFileName) && !platform::Exists(out / kReleaseManifestName)) {
        return std::nullopt;
    }
    ReleaseManifest release = AuditedRelease(out, privateKeys);
    for (const std::string& path : ListableFiles(out, {executables.updater, executables.client})) {
        if (!release.Find(path)) throw PublishError(path + " is not in the signed release" + kRefusal);
    }
    return release;
}

void CheckManifestAgainstRelease(const Manifest& manifest, const ReleaseManifest& release) {
    TRACE_FUNCTION();
    CheckManifestPacks(manifest, release);
}

}  // namespace launcher::publish
