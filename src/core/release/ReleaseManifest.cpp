/*
 * Turns release.xml into a ReleaseManifest and back. Parsing checks size and depth on the raw
 * text, lets Boost build a tree, settles the format version, and then reads the root's attributes
 * and its children one by one; the first problem throws, so no half-filled manifest gets out.
 * Formatting applies the same path, name, key and URL checks before writing, because it escapes
 * nothing. Signature and clock play no part in parsing: comparing the sequence and expiry with the
 * present is left to the caller.
 */
#include "core/release/ReleaseManifest.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <sstream>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "core/release/Sha256.h"
#include "core/release/UtcTime.h"
#include "core/trace/CallTrace.h"
#include "core/xml/XmlLimits.h"

namespace launcher {
namespace {

namespace pt = boost::property_tree;

// Today's manifest is flat (the root and its File and Pack elements); the
// rest leaves later minor versions room to nest what older launchers skip.
constexpr int kMaxManifestDepth = 8;

struct RoleText {
    ReleaseRole role;
    const char* name;
};
// Read in both directions, by ParseRole for text to role and by RoleName for role to text. A new
// role needs its row here, or parsing skips its files and formatting writes "?".
constexpr RoleText kRoles[] = {{ReleaseRole::kSettings, "settings"},
                               {ReleaseRole::kTorrent, "torrent"},
                               {ReleaseRole::kUpdater, "updater"},
                               {ReleaseRole::kClient, "client"},
                               {ReleaseRole::kNews, "news"}};

// Being noreturn lets callers dereference an optional right after the check that calls this.
[[noreturn]] void Fail(const std::string& reason) { throw ReleaseManifestError("release.xml: " + reason); }

// Digits only: from_chars takes no blanks and no plus sign, and no minus for an unsigned type.
std::optional<std::uint64_t> ParseDecimal(std::string_view text) {
    std::uint64_t value = 0;
    // Nineteen digits reach at most 9999999999999999999, which is below 2^64, so a value that
    // passes cannot overflow. Leading zeros count towards the limit.
    if (text.empty() || text.size() > 19) return std::nullopt;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops without an error at the first character it cannot use, so "12a" is caught
    // only by comparing the end pointer.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Boost keeps an element's attributes under a child named <xmlattr>. Only a missing attribute
// throws here; an empty one comes back as an empty string for the caller's own check to judge.
std::string Attribute(const pt::ptree& element, const char* name, const std::string& where) {
    auto value = element.get_optional<std::string>(std::string("<xmlattr>.") + name);
    if (!value) Fail(where + " has no " + name);
    return *value;
}

// An unknown role is no error at this point; ParseFile turns the nullopt into a skipped element.
std::optional<ReleaseRole> ParseRole(const std::string& text) {
    for (const RoleText& role : kRoles) {
        if (text == role.name) return role.role;
    }
    return std::nullopt;
}

void ReadSizeAndDigest(const pt::ptree& element, const std::string& where, std::uint64_t& size, std::string& sha256) {
    std::optional<std::uint64_t> decimal = ParseDecimal(Attribute(element, "size", where));
    if (!decimal) Fail(where + " has no decimal size");
    size = *decimal;
    sha256 = Attribute(element, "sha256", where);
    if (!IsSha256Hex(sha256)) Fail(where + " has no SHA-256 of 64 lower-case hex digits");
}

// The launcher's "%08X" text of a sampled checksum, and nothing else.
std::optional<std::uint32_t> ParseChecksum(std::string_view text) {
    // Exactly eight digits of four bits fill the 32-bit value, so the shifts below push no set bit
    // out.
    if (text.size() != 8) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        // Lower-case letters give -1 as well, so each checksum has one accepted spelling: 'C'
        // becomes 12, 'c' is refused.
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
}

std::string ChecksumText(std::uint32_t checksum) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text(8, '0');
    // Fills from the right, lowest four bits first: 0x1A2B puts B in the last place, then 2, A and
    // 1, and the remaining places get 0.
    for (int i = 7; i >= 0; --i, checksum >>= 4) text[static_cast<std::size_t>(i)] = kDigits[checksum & 0xF];
    return text;
}

// A relative URL path that stays below the server's base: no scheme, no
// leading slash, no "." or ".." step, no query, and nothing a URL would
// need escaped.
bool IsSafeRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.back() == '/') return false;
    for (char c : path) {
        // Neither ':' nor '%' is in the set, which rules out a scheme and also an escaped "..",
        // such as one written with %2e.
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::string_view("-._~/").find(c) != std::string_view::npos;
        if (!plain) return false;
    }
    std::size_t start = 0;
    // Each round cuts out one step between slashes. For "a/b" the steps are "a" and "b", after
    // which start is 4, past the length of 3, and the loop ends. "a//b" yields an empty step and
    // is refused.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view step = path.substr(start, end - start);
        if (step.empty() || step == "." || step == "..") return false;
        start = end + 1;
    }
    return true;
}

// nullopt for a file in a role this launcher does not know: it is for newer ones.
std::optional<ReleaseFile> ParseFile(const pt::ptree& element, std::size_t index) {
    TRACE_FUNCTION();
    std::string where = "File " + std::to_string(index + 1);
    ReleaseFile file;
    std::optional<ReleaseRole> role = ParseRole(Attribute(element, "role", where));
    // This comes before the other attributes are read, so an element in an unknown role may lack
    // or reshape them without failing the whole manifest.
    if (!role) return std::nullopt;
    file.role = *role;
    file.path = Attribute(element, "path", where);
    if (!IsSafeRelativePath(file.path)) Fail(where + " has the unusable path \"" + file.path + "\"");
    where += " (" + file.path + ")";
    ReadSizeAndDigest(element, where, file.size, file.sha256);
    // Both sizes follow the same rules, so the loop pairs each attribute name with a pointer to
    // the member it fills. An absent attribute leaves its member at nullopt.
    for (auto [name, member] :
         {std::pair{"archive", &ReleaseFile::archiveBytes}, std::pair{"unpacked", &ReleaseFile::unpackedBytes}}) {
        auto text = element.get_optional<std::string>(std::string("<xmlattr>.") + name);
        if (!text) continue;
        if (file.role != ReleaseRole::kTorrent) Fail(where + " is no torrent but carries " + name);
        file.*member = ParseDecimal(*text);
        // ParseDecimal also gives nullopt for malformed text, so without this check a bad size
        // would pass as one the publisher never gave.
        if (!(file.*member)) Fail(where + " has no decimal " + name + " size");
    }
    auto version = element.get_optional<std::string>("<xmlattr>.version");
    bool executable = file.role == ReleaseRole::kUpdater || file.role == ReleaseRole::kClient;
    if (executable) {
        if (!version) Fail(where + " is an executable without a version");
        file.version = ParseFourPartVersion(*version);
        if (!file.version) Fail(where + " has the malformed version \"" + *version + "\"");
        // Every file without a version reads as 0.0.0.0, so listing it would
        // vouch for any of them.
        if (file.version->IsZero()) Fail(where + " is listed with the version 0.0.0.0");
    } else if (version) {
        Fail(where + " is no executable but carries a version");
    }
    return file;
}

ReleasePack ParsePack(const pt::ptree& element, std::size_t index) {
    TRACE_FUNCTION();
    std::string where = "Pack " + std::to_string(index + 1);
    ReleasePack pack;
    pack.name = Attribute(element, "name", where);
    if (!IsSafePackName(pack.name)) Fail(where + " has the unusable name \"" + pack.name + "\"");
    where += " (" + pack.name + ")";
    ReadSizeAndDigest(element, where, pack.size, pack.sha256);
    // Absent is allowed and leaves the field empty; present but malformed fails the manifest.
    if (auto checksum = element.get_optional<std::string>("<xmlattr>.checksum")) {
        pack.checksum = ParseChecksum(*checksum);
        if (!pack.checksum) Fail(where + " has no checksum of 8 upper-case hex digits");
    }
    return pack;
}

pt::ptree ReadTree(std::string_view text) {
    TRACE_FUNCTION();
    // The limits are tested on the raw text, before Boost spends memory and nesting on it.
    std::string problem = XmlLimitProblem(text, kMaxReleaseManifestBytes, kMaxManifestDepth);
    if (!problem.empty()) Fail(problem);
    std::istringstream stream{std::string(text)};
    pt::ptree tree;
    try {
        pt::read_xml(stream, tree, pt::xml_parser::no_comments);
    } catch (const pt::xml_parser_error& error) {
        // Rethrown as a ReleaseManifestError, so malformed XML reaches callers as the same type as
        // a bad attribute.
        Fail(std::string("not XML: ") + error.message() + " at line " + std::to_string(error.line()));
    }
    return tree;
}

// "MAJOR.MINOR", each 0..65535; 1.0 when the attribute is absent (the
// first format carried none).
ReleaseFormat ParseFormat(const pt::ptree& root) {
    auto text = root.get_optional<std::string>("<xmlattr>.format");
    if (!text) return ReleaseFormat{1, 0};
    // Without a dot, the major part takes the whole text and the minor stays empty, so "1" is
    // malformed. With "1.2.3" the minor part is "2.3", which is no decimal, and fails too.
    std::size_t dot = text->find('.');
    std::optional<std::uint64_t> major = ParseDecimal(std::string_view(*text).substr(0, dot));
    std::optional<std::uint64_t> minor =
        dot == std::string::npos ? std::nullopt : ParseDecimal(std::string_view(*text).substr(dot + 1));
    if (!major || !minor || *major > 65535 || *minor > 65535)
        Fail("Release has the malformed format \"" + *text + "\"");
    return ReleaseFormat{static_cast<int>(*major), static_cast<int>(*minor)};
}

}  // namespace

bool SequenceTooFarAhead(std::uint64_t sequence, std::int64_t now) {
    // A clock before 1970 counts as 0 rather than turning into a huge unsigned number. The sum
    // below cannot overflow, since now is at most 2^63 - 1. With now at 1765800000 the highest
    // accepted sequence is 1797336000.
    const std::uint64_t clock = now > 0 ? static_cast<std::uint64_t>(now) : 0;
    return sequence > clock + static_cast<std::uint64_t>(kMaxSequenceLeadSeconds);
}

std::string LegacyReleaseName(int major) { return "release-v" + std::to_string(major) + ".xml"; }

const char* RoleName(ReleaseRole role) {
    for (const RoleText& text : kRoles) {
        if (text.role == role) return text.name;
    }
    return "?";
}

// The match is exact, byte for byte. The pointer leads into files and lasts only until that vector
// changes or the manifest goes away. Parsing refuses duplicate paths, so in a parsed manifest the
// first match is the only one.
const ReleaseFile* ReleaseManifest::Find(std::string_view path) const {
    for (const ReleaseFile& file : files) {
        if (file.path == path) return &file;
    }
    return nullptr;
}

// A file listed in another role gives nullptr just like one not listed, so a caller cannot take a
// torrent's entry for a client's.
const ReleaseFile* ReleaseManifest::FindAs(std::string_view path, ReleaseRole role) const {
    const ReleaseFile* file = Find(path);
    return file && file->role == role ? file : nullptr;
}

// Judges length and alphabet only; the text is not decoded here. None of the accepted characters
// needs escaping in an XML attribute.
bool IsPublicKeyText(std::string_view key) {
    if (key.size() < 16 || key.size() > 1024) return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
               c == '=';
    });
}

bool IsReleaseServerUrl(std::string_view url) {
    bool schemed = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    // The scheme test must come first: it rules out an empty view, on which back() would be
    // undefined.
    if (!schemed || url.back() != '/' || url.size() > 2048) return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up are negative; the cast makes both range
        // comparisons work on 0..255.
        auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte >= 0x7F || std::string_view("\"'<>&\\").find(c) != std::string_view::npos;
    });
}

const ReleasePack* ReleaseManifest::FindPack(std::string_view name) const {
    for (const ReleasePack& pack : packs) {
        if (pack.name == name) return &pack;
    }
    return nullptr;
}

// The worker builds paths from pack names, and the formatter writes them
// unescaped: nothing that leaves a folder, separates the server's question
// fields, or would need escaping in XML.
bool IsSafePackName(std::string_view name) {
    // Two dots are refused anywhere in the name, so "a..b" fails as well as "..".
    if (name.empty() || name.find("..") != std::string_view::npos) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F || std::string_view("/\\:;<>&\"'").find(c) != std::string_view::npos;
    });
}

std::optional<platform::FileVersion> ParseFourPartVersion(std::string_view text) {
    platform::FileVersion version;
    std::size_t start = 0;
    for (std::size_t part = 0; part < 4; ++part) {
        // The last part runs to the end of the text, so in "1.2.3.4.5" it is "4.5" and fails as a
        // decimal. Fewer than three dots fail on the next line.
        std::size_t end = part < 3 ? text.find('.', start) : text.size();
        if (end == std::string_view::npos) return std::nullopt;
        std::optional<std::uint64_t> value = ParseDecimal(text.substr(start, end - start));
        // The length test limits zero padding: "00001" passes as 1, while "000001" is refused
        // although its value fits.
        if (!value || *value > 65535 || end - start > 5) return std::nullopt;
        version.parts[part] = static_cast<std::uint16_t>(*value);
        start = end + 1;
    }
    return version;
}

// The order matters: the format is settled before any other attribute is read, so a newer major
// version that changed those still ends in ReleaseFormatTooNew. That type derives from
// ReleaseManifestError, so a caller that treats it apart must catch it first.
ReleaseManifest ParseReleaseManifest(std::string_view text, int readableMajor) {
    TRACE_FUNCTION();
    pt::ptree tree = ReadTree(text);
    if (tree.size() != 1 || tree.front().first != "Release") Fail("the root element is not Release");
    const pt::ptree& root = tree.front().second;
    ReleaseManifest manifest;
    manifest.format = ParseFormat(root);
    if (manifest.format.major > readableMajor) {
        throw ReleaseFormatTooNew("release.xml: format " + std::to_string(manifest.format.major) + "." +
                                  std::to_string(manifest.format.minor) + " needs a newer launcher (this one reads " +
                                  std::to_string(readableMajor) + ".x)");
    }
    // An older major version is a plain ReleaseManifestError, so the search for a release in this
    // launcher's own format is not set off by it.
    if (manifest.format.major < readableMajor) {
        Fail("format " + std::to_string(manifest.format.major) + " is older than any this launcher reads");
    }
    std::optional<std::uint64_t> sequence = ParseDecimal(Attribute(root, "sequence", "Release"));
    if (!sequence) Fail("Release has no decimal sequence number");
    manifest.sequence = *sequence;
    std::optional<std::int64_t> expires = ParseUtcTime(Attribute(root, "expires", "Release"));
    if (!expires) Fail("Release has no expiry of the form YYYY-MM-DDTHH:MM:SSZ");
    manifest.expires = *expires;
    manifest.server = Attribute(root, "server", "Release");
    if (!IsReleaseServerUrl(manifest.server)) Fail("Release names no http(s) base URL ending in / as its server");
    std::set<std::string> paths;
    std::set<std::string> packNames;
    for (const auto& [name, child] : root) {
        // Boost lists the root's attributes as a child of this name beside the real elements.
        if (name == "<xmlattr>") continue;
        if (name == "File") {
            std::optional<ReleaseFile> file = ParseFile(child, manifest.files.size());
            // Skipped files are neither stored nor entered in paths, so they cannot clash with a
            // file this launcher does know.
            if (!file) continue;
            // insert reports false in second when the path is already there. The set serves only
            // this check; files keeps the order of the document.
            if (!paths.insert(file->path).second) Fail(file->path + " is listed twice");
            manifest.files.push_back(std::move(*file));
        } else if (name == "Pack") {
            ReleasePack pack = ParsePack(child, manifest.packs.size());
            if (!packNames.insert(pack.name).second) Fail("pack " + pack.name + " is listed twice");
            manifest.packs.push_back(std::move(pack));
        } else if (name == "Successor" || name == "Revoked") {
            // Both elements have the same shape and differ only in the list that receives the key.
            std::string key = Attribute(child, "key", name);
            if (!IsPublicKeyText(key)) Fail(name + " has no base64 public key");
            (name == "Successor" ? manifest.successorKeys : manifest.revokedKeys).push_back(std::move(key));
        }
    }
    return manifest;
}

// The text is gathered in memory and returned only when complete, so a refused entry throws
// without leaving a partial manifest behind.
std::string FormatReleaseManifest(const ReleaseManifest& manifest) {
    TRACE_FUNCTION();
    std::ostringstream text;
    text << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    if (!IsReleaseServerUrl(manifest.server)) {
        throw ReleaseManifestError("\"" + manifest.server + "\" is no http(s) base URL ending in /");
    }
    text << "<Release format=\"" << manifest.format.major << "." << manifest.format.minor << "\" sequence=\""
         << manifest.sequence << "\" expires=\"" << FormatUtcTime(manifest.expires) << "\" server=\"" << manifest.server
         << "\">\n";
    for (const ReleaseFile& file : manifest.files) {
        // Only plain paths pass, so nothing needs escaping and the launcher
        // reads back exactly what was signed.
        if (!IsSafeRelativePath(file.path)) {
            throw ReleaseManifestError("\"" + file.path + "\" cannot be listed: use letters, digits and -._~ only");
        }
        text << "  <File role=\"" << RoleName(file.role) << "\" path=\"" << file.path << "\" size=\"" << file.size
             << "\" sha256=\"" << file.sha256 << "\"";
        // Optional fields are written only when set, so that reading them back gives nullopt again
        // and not zero.
        if (file.version) text << " version=\"" << file.version->ToString() << "\"";
        if (file.archiveBytes) text << " archive=\"" << *file.archiveBytes << "\"";
        if (file.unpackedBytes) text << " unpacked=\"" << *file.unpackedBytes << "\"";
        text << "/>\n";
    }
    for (const ReleasePack& pack : manifest.packs) {
        if (!IsSafePackName(pack.name)) throw ReleaseManifestError("pack \"" + pack.name + "\" cannot be listed");
        text << "  <Pack name=\"" << pack.name << "\" size=\"" << pack.size << "\" sha256=\"" << pack.sha256 << "\"";
        if (pack.checksum) text << " checksum=\"" << ChecksumText(*pack.checksum) << "\"";
        text << "/>\n";
    }
    // The keys go out with all successors first, then all revoked ones, each list in its own
    // order.
    for (const auto& [element, keys] :
         {std::pair{"Successor", &manifest.successorKeys}, std::pair{"Revoked", &manifest.revokedKeys}}) {
        for (const std::string& key : *keys) {
            if (!IsPublicKeyText(key)) throw ReleaseManifestError("\"" + key + "\" is no base64 public key");
            text << "  <" << element << " key=\"" << key << "\"/>\n";
        }
    }
    text << "</Release>\n";
    return text.str();
}

}  // namespace launcher
