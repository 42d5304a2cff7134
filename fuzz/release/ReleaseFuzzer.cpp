// Arbitrary bytes as release.xml. The parser must refuse them with its own
// error or return a manifest that its formatting writes and reads back the
// same. A manifest it accepts is then signed with the build's development
// key and goes through the whole trust check, as a server's would: accepted
// once, recorded, and accepted again as the same publication.

#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "core/release/ReleaseManifest.h"
#include "core/release/ReleaseTrust.h"
#include "core/release/SignatureVerifier.h"
#include "core/release/TrustedKeys.h"

namespace {

using namespace launcher;
using fuzz::Check;

std::string FormatOrAbort(const ReleaseManifest& manifest) {
    try {
        return FormatReleaseManifest(manifest);
    } catch (const ReleaseManifestError&) {
        Check(false, "a parsed manifest cannot be formatted");
    }
    return {};
}

void CheckReadsBack(const ReleaseManifest& manifest) {
    const std::string formatted = FormatOrAbort(manifest);
    try {
        Check(FormatOrAbort(ParseReleaseManifest(formatted)) == formatted, "the formatted manifest reads back other");
    } catch (const ReleaseManifestError&) {
        Check(false, "the formatted manifest is refused");
    }
}

void CheckTrusted(const std::string& text, const ReleaseManifest& manifest) {
    static const fuzz::ScratchFolder folder("release-fuzz");
    static const std::string publicKey = BuiltInUpdatePublicKey();
    if (publicKey.empty()) return;  // a build that trusts no key refuses everything
    const std::string signature = SignBytes(text, LAUNCHER_DEV_SIGNING_KEY);
    ReleaseTrust trust{publicKey, folder / "ReleaseSequences.txt", [&manifest] { return manifest.expires - 1; }};
    std::filesystem::remove(trust.sequenceFile);
    std::filesystem::remove(folder / kTrustedKeysFileName);
    if (SequenceTooFarAhead(manifest.sequence, manifest.expires - 1)) {
        try {
            AcceptRelease(manifest.server, text, signature, trust);
            Check(false, "a sequence thrown more than a year ahead was accepted");
        } catch (const ReleaseRefused&) {}
        Check(!std::filesystem::exists(trust.sequenceFile), "a refused manifest raised a floor");
        return;
    }
    for (int run = 0; run < 2; ++run) {
        try {
            const ReleaseManifest accepted = AcceptRelease(manifest.server, text, signature, trust);
            Check(FormatOrAbort(accepted) == FormatOrAbort(manifest), "the trust check read another manifest");
        } catch (const ReleaseRefused&) {
            Check(false, "a signed, current manifest was refused");
        }
    }
    trust.now = [&manifest] { return manifest.expires; };
    try {
        AcceptRelease(manifest.server, text, signature, trust);
        Check(false, "an expired manifest was accepted");
    } catch (const ReleaseRefused&) {}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(fuzz::AsText(data, size));
    fuzz::CheckXmlLimitsHold(text);
    ReleaseManifest manifest;
    try {
        manifest = ParseReleaseManifest(text);
    } catch (const ReleaseManifestError& error) {
        Check(std::string(error.what()).rfind("release.xml: ", 0) == 0, "an error that names no file");
        return 0;
    }
    CheckReadsBack(manifest);
    CheckTrusted(text, manifest);
    return 0;
}
