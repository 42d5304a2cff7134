#pragma once
// What a publisher checks before it signs a release again. Anyone who can
// write the publication folder but holds no key could otherwise swap a file,
// edit its line in release.xml and wait for the next resign or append to sign
// the swap. So the release must still carry the signature of the key about
// to sign it, and every file it lists must still have its listed size and
// SHA-256. Pack entries describe packs that are not in the folder and cannot
// be checked here; the torrents' piece hashes vouch for the archives in seed/.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Manifest.h"
#include "core/release/ReleaseManifest.h"

namespace launcher::publish {

// The release of `out`, once its signature verifies under the public half of
// `privateKeyPem` and every file it lists matches. Throws PublishError naming
// the file that differs ("... differs from the signed release: refusing to
// sign"), or why the release cannot be checked.
ReleaseManifest AuditedRelease(const std::filesystem::path& out, const std::vector<std::filesystem::path>& privateKeys);

// The executables' names in patch/, as the settings files give them.
struct KeptExecutables {
    std::string updater;
    std::string client;
};

// Before an append signs what it keeps of the live publication: the audit
// above, and no settings file, torrent, executable or news file that the
// next release would list unless the signed one lists it already. The
// release so checked, from the one read of its bytes that was checked: the
// next release takes its keys, packs and sequence from it and nothing else.
// Nothing (nullopt) when `out` holds no publication yet. Throws PublishError.
std::optional<ReleaseManifest> AuditKeptPublication(const std::filesystem::path& out,
                                                    const std::vector<std::filesystem::path>& privateKeys,
                                                    const KeptExecutables& executables);

// The kept manifest.xml says what the checked release says of the packs:
// the same packs at the same checksums, and only patches the release lists.
// (Its executable versions feed the server's unsigned answers alone, which
// the release overrules.) Throws PublishError naming the difference.
void CheckManifestAgainstRelease(const Manifest& manifest, const ReleaseManifest& release);

}  // namespace launcher::publish
