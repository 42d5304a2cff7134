/*
 * Turns the command line into a ParsedCommandLine without touching any file. Options that take a
 * value are looked up in a table from option name to setter; a setter checks the value, stores it
 * in PublishOptions and returns an error text, empty on success. Flags, help and the leading
 * "resign" word are handled in the parser itself. The first error ends parsing, and what must be
 * given together is checked only after the last argument, so most options can come in any order.
 */
#include "PublishOptions.h"

#include <functional>
#include <map>

#include "core/release/ReleaseManifest.h"
#include "core/trace/CallTrace.h"

namespace launcher::publish {
namespace {

// Base 0 lets the prefix choose the base, so "0x100000" and "1048576" give the same size.
// Comparing `used` with the length refuses trailing text: "12k" stops after 2 of 3 characters. The
// range is tested on the long long, before the cast could cut the value.
std::optional<std::int32_t> ParseSize(const std::string& text) {
    TRACE_FUNCTION();
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used, 0);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (used != text.size() || value <= 0 || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// A file name the launcher joins to its folders as it is.
bool IsPlainFileName(const std::string& name) {
    // Both kinds of slash are refused whatever the platform. The dot names are matched whole, so
    // "a..b" is still a file name.
    TRACE_FUNCTION();
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\ \t") == std::string::npos;
}

// rfind with position 0 is a prefix test. It also guards back(), which must not be called on an
// empty string: without a scheme the && stops before it. The closing slash lets file paths be
// appended directly.
bool IsBaseUrl(const std::string& url) {
    bool scheme = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    return scheme && url.back() == '/' && url.find_first_of(" \t\r\n\"<>&") == std::string::npos;
}

using Setter = std::function<std::string(PublishOptions&, const std::string&)>;

// The helpers below each build a Setter for one kind of value from a pointer to the PublishOptions
// member it fills, so that an option of a known kind needs just a line in the table. `what` is
// kept as a bare pointer inside setters that live as long as the program, so pass string literals.
const std::map<std::string, Setter>& ValueOptions() {
    TRACE_FUNCTION();
    auto fileName = [](std::string PublishOptions::*member, const char* what) {
        return Setter([member, what](PublishOptions& options, const std::string& value) -> std::string {
            if (!IsPlainFileName(value)) return std::string(what) + " must be a plain file name";
            options.*member = value;
            return {};
        });
    };
    auto size = [](std::int32_t PublishOptions::*member, const char* what) {
        return Setter([member, what](PublishOptions& options, const std::string& value) -> std::string {
            // ParseSize has already refused zero, negative numbers and anything above INT32_MAX,
            // so the value fits the member as it is.
            auto parsed = ParseSize(value);
            if (!parsed) return std::string(what) + " must be a positive number (decimal or 0x hexadecimal)";
            options.*member = *parsed;
            return {};
        });
    };
    auto version = [](std::optional<FourPartVersion> PublishOptions::*member, const char* what) {
        return Setter([member, what](PublishOptions& options, const std::string& value) -> std::string {
            auto parsed = FourPartVersion::Parse(value);
            if (!parsed) return std::string(what) + " must be four numbers 0..65535 joined by dots";
            options.*member = *parsed;
            return {};
        });
    };
    // `member` is auto so that one helper serves members of different types, as long as a path can
    // be assigned to them. Whether the path exists is not looked at here.
    auto path = [](auto member) {
        return Setter([member](PublishOptions& options, const std::string& value) -> std::string {
            options.*member = std::filesystem::path(value);
            return {};
        });
    };
    // Takes the value unchecked, an empty one included.
    auto text = [](std::string PublishOptions::*member) {
        return Setter([member](PublishOptions& options, const std::string& value) -> std::string {
            options.*member = value;
            return {};
        });
    };
    // A repeated --server-url replaces the earlier one, while --update-url below collects every
    // value.
    auto serverUrl = Setter([](PublishOptions& options, const std::string& value) -> std::string {
        if (!IsBaseUrl(value)) return "--server-url must be an http:// or https:// URL ending in /";
        options.serverUrl = value;
        return {};
    });
    // The first key given becomes the main one and each later one joins the additional keys, so
    // the order on the command line matters here. The final check for a missing key needs to look
    // at `signingKey` only.
    auto signingKey = Setter([](PublishOptions& options, const std::string& value) -> std::string {
        if (options.signingKey) {
            options.additionalSigningKeys.emplace_back(value);
        } else {
            options.signingKey = std::filesystem::path(value);
        }
        return {};
    });
    // Each use adds a key to the list. The option's name is passed in because --successor-key and
    // --revoke-key share this setter and its message.
    auto publicKey = [](std::vector<std::string> PublishOptions::*member, std::string option) {
        return Setter([member, option](PublishOptions& options, const std::string& value) -> std::string {
            if (!IsPublicKeyText(value)) return option + " takes a public key as base64 DER";
            (options.*member).push_back(value);
            return {};
        });
    };
    // The list keeps the order of the command line, which is the order of preference the usage
    // text promises.
    auto updateUrl = Setter([](PublishOptions& options, const std::string& value) -> std::string {
        if (!IsBaseUrl(value)) return "--update-url must be an http:// or https:// URL ending in /";
        options.updateUrls.push_back(value);
        return {};
    });
    auto days = Setter([](PublishOptions& options, const std::string& value) -> std::string {
        auto parsed = ParseSize(value);
        // ParseSize supplies the lower bound of 1, so only the upper one is tested here.
        if (!parsed || *parsed > 3650) return "--expires-days must be a number of days from 1 to 3650";
        options.expiryDays = *parsed;
        return {};
    });
    auto liveNews = Setter([](PublishOptions& options, const std::string& value) -> std::string {
        // What the launcher's news view takes as a live page.
        const bool https = value.rfind("https://", 0) == 0 && value.size() > 8;
        const bool loopback = value.rfind("http://127.0.0.1:", 0) == 0 || value.rfind("http://127.0.0.1/", 0) == 0;
        // Braces are not among the refused characters, so an address with the {lang} placeholder
        // gets through.
        if ((!https && !loopback) || value.find_first_of(" \t\"'<>&") != std::string::npos) {
            return "--live-news must be an https:// URL (http:// only to 127.0.0.1)";
        }
        options.liveNewsUrl = value;
        return {};
    });
    // Built once, on the first call, and shared by all later ones. The names repeated as second
    // arguments appear in error messages, so keep them equal to the key. A new option also needs
    // its lines in PublishUsage.
    static const std::map<std::string, Setter> options = {
        {"--server-url", serverUrl},
        {"--update-url", updateUrl},
        {"--expires-days", days},
        {"--old", path(&PublishOptions::oldFolder)},
        {"--new", path(&PublishOptions::newFolder)},
        {"--out", path(&PublishOptions::outFolder)},
        {"--adler-fill", size(&PublishOptions::adlerFill, "--adler-fill")},
        {"--adler-void", size(&PublishOptions::adlerVoid, "--adler-void")},
        {"--tracker", text(&PublishOptions::tracker)},
        {"--xdelta3", text(&PublishOptions::xdelta3)},
        {"--server-name", text(&PublishOptions::serverName)},
        {"--game-filename", fileName(&PublishOptions::gameFilename, "--game-filename")},
        {"--updater-filename", fileName(&PublishOptions::updaterFilename, "--updater-filename")},
        {"--launcher-filename", fileName(&PublishOptions::launcherFilename, "--launcher-filename")},
        {"--resources-pack", text(&PublishOptions::resourcesPack)},
        {"--signing-key", signingKey},
        {"--successor-key", publicKey(&PublishOptions::successorKeys, "--successor-key")},
        {"--revoke-key", publicKey(&PublishOptions::revokedKeys, "--revoke-key")},
        {"--updater", path(&PublishOptions::updater)},
        {"--client", path(&PublishOptions::client)},
        {"--news", path(&PublishOptions::newsFolder)},
        {"--live-news", liveNews},
        {"--launcher-version", version(&PublishOptions::launcherVersion, "--launcher-version")},
        {"--client-version", version(&PublishOptions::clientVersion, "--client-version")},
    };
    return options;
}

}  // namespace

// The result is usable only when `error` is empty and `help` is false; otherwise `options` holds
// just what was read up to that point.
ParsedCommandLine ParsePublishCommandLine(const std::vector<std::string>& arguments) {
    TRACE_FUNCTION();
    ParsedCommandLine parsed;
    bool haveNew = false, haveOut = false;
    std::size_t first = 0;
    // "resign" counts only as the very first argument. Further on it is an unknown argument,
    // unless it stands as the value of an option.
    if (!arguments.empty() && arguments[0] == "resign") {
        parsed.options.resign = true;
        first = 1;
    }
    for (std::size_t i = first; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Returns before the check for required options, so help can be asked for with nothing
        // else given.
        if (argument == "--help" || argument == "-h") {
            parsed.help = true;
            return parsed;
        }
        if (argument == "--append") {
            parsed.options.append = true;
            continue;
        }
        if (argument == "--public-swarm") {
            parsed.options.publicSwarm = true;
            continue;
        }
        if (argument == "--news-javascript") {
            parsed.options.newsJavaScript = true;
            continue;
        }
        auto option = ValueOptions().find(argument);
        if (option == ValueOptions().end()) {
            parsed.error = "unknown argument " + argument;
            return parsed;
        }
        // Checked before the setter runs, because the call below reads the element after this one.
        if (i + 1 >= arguments.size()) {
            parsed.error = argument + " needs a value";
            return parsed;
        }
        // The increment consumes the value, so the loop goes on with the next option. `argument`
        // is a reference to the earlier element and still names the option in the lines that
        // follow.
        parsed.error = option->second(parsed.options, arguments[++i]);
        if (!parsed.error.empty()) return parsed;
        // --new and --out are remembered by name as they pass, and the |= keeps them set once
        // seen.
        haveNew |= argument == "--new";
        haveOut |= argument == "--out";
    }
    // Signing again works on a publication that already exists, so neither a new version nor a
    // server URL is demanded. Options for publishing are still accepted and stored in this mode.
    if (parsed.options.resign) {
        if (!haveOut || !parsed.options.signingKey) parsed.error = "resign needs --out and --signing-key";
    } else if (!haveNew || !haveOut || parsed.options.serverUrl.empty() || !parsed.options.signingKey) {
        parsed.error = "--new, --out, --server-url and --signing-key are required";
    }
    return parsed;
}

// One string joined from adjacent literals, with each line break written out. The defaults are
// typed in by hand: 0x100000 and 0xF00000 repeat kDefaultAdlerFill and kDefaultAdlerVoid from
// Manifest.h, so a change there has to be made here as well.
std::string PublishUsage() {
    TRACE_FUNCTION();
    return "usage: publish-update --new DIR --out DIR --server-url URL --signing-key PEM [--old DIR] [options]\n"
           "       publish-update resign --out DIR --signing-key PEM [--expires-days N] [key options]\n"
           "\n"
           "Publishes a game version for the update server. DIR folders hold packs/<name>.so\n"
           "for every pack (and optionally game/<game file name>, the client). Everything the\n"
           "launcher fetches is listed in OUT/release.xml, signed with the key; launchers refuse\n"
           "a release past its expiry, so sign it again (resign) before it runs out. resign and\n"
           "--append first check the release's signature and every file it lists.\n"
           "\n"
           "  --server-url URL        base URL the players fetch this publication from (ends in /)\n"
           "  --update-url URL        an update server the settings send players to, first choice\n"
           "                          first (repeat it; default: --server-url); name another\n"
           "                          server to move the players there\n"
           "  --signing-key PEM       Ed25519 private key that signs the release (mode 600); give it\n"
           "                          again for each further key the release is signed with\n"
           "  --successor-key KEY     name KEY (base64 DER public key) as the successor of the\n"
           "                          signing keys: launchers trust it from then on (key options)\n"
           "  --revoke-key KEY        launchers never trust KEY again (key options)\n"
           "  --expires-days N        days the signed release stays valid (default 30)\n"
           "  --old DIR               the previous version: a delta is published for every changed pack\n"
           "  --append                add to the publication already in --out (older patches stay)\n"
           "  --adler-fill SIZE       sampled checksum window (default 0x100000)\n"
           "  --adler-void SIZE       gap between checksum windows (default 0xF00000)\n"
           "  --tracker URL           announce URL put into the torrents (default: none)\n"
           "  --public-swarm          torrent settings for players on the internet; without it the\n"
           "                          settings keep the swarm on 127.0.0.1 (tests, demos)\n"
           "  --xdelta3 PROGRAM       the xdelta3 program (default: xdelta3 on PATH)\n"
           "  --server-name NAME      display name of the update server (default \"Demo server\")\n"
           "  --game-filename NAME    client executable name (default Varnel)\n"
           "  --updater-filename NAME launcher updater name (default Update)\n"
           "  --launcher-filename NAME launcher executable name (default launcher)\n"
           "  --resources-pack NAME   pack unpacked into the program folder (default resources)\n"
           "  --updater FILE          launcher updater to publish (must carry a version)\n"
           "  --client FILE           client to publish, carrying a version (default:\n"
           "                          NEW/game/<game file name> if present)\n"
           "  --news DIR              news pages to publish: <lang>.html for each language and the\n"
           "                          pictures they show (.html, png, jpg, jpeg, gif, svg, webp only;\n"
           "                          default: a page of our own per language)\n"
           "  --live-news URL         show this https page as news instead ({lang}: the language code);\n"
           "                          it loads only from its own origin\n"
           "  --news-javascript       let news pages run scripts (off by default)\n"
           "  --launcher-version V    current launcher version (default: the updater's own)\n"
           "  --client-version V      current client version (default: the client's own)\n";
}

}  // namespace launcher::publish
