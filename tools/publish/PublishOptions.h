#pragma once
// What publish-update is asked to do, read from its command line.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FourPartVersion.h"

namespace launcher::publish {

struct PublishOptions {
    // "resign": only the release manifest is signed again (new expiry,
    // higher sequence number); needs --out and --signing-key.
    bool resign = false;
    std::optional<std::filesystem::path> oldFolder;  // none: a first publication, whole packs only
    std::filesystem::path newFolder;
    std::filesystem::path outFolder;
    bool append = false;
    // Settings for players on the internet (DHT, LSD, NAT-PMP and UPnP on,
    // libtorrent's listen interfaces) instead of a swarm kept on 127.0.0.1.
    bool publicSwarm = false;

    std::int32_t adlerFill = 0x100000;
    std::int32_t adlerVoid = 0xF00000;
    std::string tracker;
    std::string xdelta3 = "xdelta3";
    std::string serverUrl;  // base URL players fetch the publication from, ends in "/"
    // The servers the settings send players to, in order; empty: serverUrl.
    std::vector<std::string> updateUrls;
    std::string serverName = "Demo server";
    int expiryDays = 30;
    std::string gameFilename = "Varnel";
    std::string updaterFilename = "Update";
    std::string launcherFilename = "launcher";
    std::string resourcesPack = "resources";

    std::optional<std::filesystem::path> signingKey;
    // Every further --signing-key: the release carries a signature by each,
    // so that launchers trusting either key of a rotation accept it.
    std::vector<std::filesystem::path> additionalSigningKeys;
    // Keys (base64 DER public keys) the release names as successors of the
    // keys it is signed with, and keys it revokes.
    std::vector<std::string> successorKeys;
    std::vector<std::string> revokedKeys;
    std::optional<std::filesystem::path> updater;  // signed as patch/<updaterFilename>
    std::optional<std::filesystem::path> client;   // signed as patch/<gameFilename>
    std::optional<FourPartVersion> launcherVersion;
    std::optional<FourPartVersion> clientVersion;
    // The studio's news pages ("<lang>.html" and what they show).
    std::optional<std::filesystem::path> newsFolder;
    // A live news page instead ("{lang}" stands for the language code), and
    // whether news pages may run scripts.
    std::string liveNewsUrl;
    bool newsJavaScript = false;

    // Steps on inputs at least this large tell their progress.
    std::uint64_t progressFromBytes = 64ull << 20;
};

struct ParsedCommandLine {
    PublishOptions options;
    bool help = false;
    std::string error;  // not empty when the line could not be read
};

ParsedCommandLine ParsePublishCommandLine(const std::vector<std::string>& arguments);
std::string PublishUsage();

}  // namespace launcher::publish
