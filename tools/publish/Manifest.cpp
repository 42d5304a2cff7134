/*
 * Reads the publication's manifest from XML into a Manifest and writes it back. Loading is strict:
 * sizes, versions, pack names and checksums are checked as they are read, and the first bad one
 * throws ManifestError, so a loaded Manifest holds well-formed records with unique pack names.
 * Saving checks nothing, so a record left incomplete is written as it is and refused at the next
 * load. Packs keep their order both ways.
 */
#include "Manifest.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "core/trace/CallTrace.h"
#include "platform/FileSystem.h"

namespace launcher::publish {
namespace pt = boost::property_tree;

namespace {

// The prefix is plain text, so std::uppercase touches only the digits: 15728640 becomes 0xF00000,
// which ReadSamplingSize reads back in base 16.
std::string Hex(std::int32_t value) {
    TRACE_FUNCTION();
    std::ostringstream text;
    text << "0x" << std::uppercase << std::hex << value;
    return text.str();
}

// Base 16 is fixed, so "0x10" and "10" both mean 16. A missing attribute gives an empty text, on
// which stoll throws; trailing characters show in `used` stopping short of the text's length.
std::int32_t ReadSamplingSize(const pt::ptree& sampling, const char* attribute) {
    TRACE_FUNCTION();
    std::string text = sampling.get<std::string>(std::string("<xmlattr>.") + attribute, "");
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used, 16);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || value <= 0 || value > INT32_MAX) {
        throw ManifestError(std::string("sampling size \"") + attribute +
                            "\" is not a positive hexadecimal number: \"" + text + "\"");
    }
    return static_cast<std::int32_t>(value);
}

FourPartVersion ReadVersion(const pt::ptree& root, const char* element) {
    TRACE_FUNCTION();
    std::string text = root.get<std::string>(std::string(element) + ".<xmlattr>.version", "0.0.0.0");
    auto version = FourPartVersion::Parse(text);
    if (!version) throw ManifestError(std::string(element) + " version \"" + text + "\" is not a four-part version");
    return *version;
}

PackRecord ReadPack(const pt::ptree& pack) {
    TRACE_FUNCTION();
    PackRecord record;
    record.name = pack.get<std::string>("<xmlattr>.name", "");
    record.current = pack.get<std::string>("<xmlattr>.current", "");
    if (!IsValidPackName(record.name)) throw ManifestError("pack name \"" + record.name + "\" is not usable");
    if (!IsChecksumText(record.current)) {
        throw ManifestError("pack " + record.name + ": current checksum \"" + record.current + "\" is not HEX8");
    }
    for (const auto& [tag, child] : pack) {
        // The property tree keeps an element's attributes in a child node of its own, which this
        // test skips along with unknown elements.
        if (tag != "PatchFrom") continue;
        std::string from = child.get<std::string>("<xmlattr>.checksum", "");
        if (!IsChecksumText(from)) {
            throw ManifestError("pack " + record.name + ": patch checksum \"" + from + "\" is not HEX8");
        }
        record.patchedFrom.insert(from);
    }
    return record;
}

}  // namespace

// The pointer leads into `packs`, so adding a pack may leave it dangling; null means no such pack.
const PackRecord* Manifest::Find(std::string_view name) const {
    TRACE_FUNCTION();
    auto found = std::find_if(packs.begin(), packs.end(), [&](const PackRecord& pack) { return pack.name == name; });
    return found == packs.end() ? nullptr : &*found;
}

// The reference holds only until `packs` grows again. A new record has an empty current checksum,
// which must be filled in before saving, since ReadPack refuses it.
PackRecord& Manifest::FindOrAdd(const std::string& name) {
    TRACE_FUNCTION();
    auto found = std::find_if(packs.begin(), packs.end(), [&](const PackRecord& pack) { return pack.name == name; });
    if (found != packs.end()) return *found;
    packs.push_back(PackRecord{name, {}, {}});
    return packs.back();
}

bool IsValidPackName(std::string_view name) {
    TRACE_FUNCTION();
    if (name.empty() || name.find("..") != std::string_view::npos) return false;
    // The casts matter for bytes above 0x7F: isspace is undefined for negative values, and a
    // signed char would count as below 0x20.
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || c == '\\' || c == ':' || c == ';' || std::isspace(static_cast<unsigned char>(c)) ||
               static_cast<unsigned char>(c) < 0x20;
    });
}

// Lower case is refused, so "1a2b3c4d" fails. With one spelling per checksum, equal checksums are
// equal strings, as the set in PackRecord needs.
bool IsChecksumText(std::string_view text) {
    TRACE_FUNCTION();
    return text.size() == 8 && std::all_of(text.begin(), text.end(),
                                           [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

Manifest LoadManifest(const std::filesystem::path& path) {
    TRACE_FUNCTION();
    pt::ptree tree;
    try {
        pt::read_xml(path.string(), tree, pt::xml_parser::trim_whitespace);
    } catch (const pt::xml_parser_error& error) {
        throw ManifestError("cannot read the manifest " + path.string() + ": " + error.message());
    }
    auto root = tree.get_child_optional("Publication");
    if (!root) throw ManifestError("the manifest " + path.string() + " has no Publication element");

    Manifest manifest;
    // Without a Sampling element the defaults stay; with one, both attributes must be there.
    if (auto sampling = root->get_child_optional("Sampling")) {
        manifest.adlerFill = ReadSamplingSize(*sampling, "fill");
        manifest.adlerVoid = ReadSamplingSize(*sampling, "void");
    }
    manifest.launcherVersion = ReadVersion(*root, "Launcher");
    manifest.clientVersion = ReadVersion(*root, "Client");
    if (auto packs = root->get_child_optional("Packs")) {
        for (const auto& [tag, pack] : *packs) {
            if (tag != "Pack") continue;
            PackRecord record = ReadPack(pack);
            // Find returns the first match, so a second record of the same name could never be
            // reached.
            if (manifest.Find(record.name)) throw ManifestError("pack " + record.name + " is listed twice");
            manifest.packs.push_back(std::move(record));
        }
    }
    return manifest;
}

void SaveManifest(const Manifest& manifest, const std::filesystem::path& path) {
    TRACE_FUNCTION();
    pt::ptree root;
    root.put("Sampling.<xmlattr>.fill", Hex(manifest.adlerFill));
    root.put("Sampling.<xmlattr>.void", Hex(manifest.adlerVoid));
    root.put("Launcher.<xmlattr>.version", manifest.launcherVersion.ToString());
    root.put("Client.<xmlattr>.version", manifest.clientVersion.ToString());
    // This refers to the node inside `root`, so the packs must be added before `root` is copied
    // into `tree` below.
    pt::ptree& packs = root.put_child("Packs", pt::ptree());
    for (const PackRecord& record : manifest.packs) {
        pt::ptree pack;
        pack.put("<xmlattr>.name", record.name);
        pack.put("<xmlattr>.current", record.current);
        for (const std::string& from : record.patchedFrom) {
            pt::ptree patch;
            patch.put("<xmlattr>.checksum", from);
            pack.add_child("PatchFrom", patch);
        }
        // add_child appends, where put_child would replace the Pack written before.
        packs.add_child("Pack", pack);
    }
    pt::ptree tree;
    tree.add_child("Publication", root);

    std::ostringstream text;
    pt::write_xml(text, tree, pt::xml_writer_make_settings<std::string>(' ', 2));
    if (!platform::WriteFileAtomically(path, text.str())) {
        throw ManifestError("cannot write the manifest " + path.string());
    }
}

}  // namespace launcher::publish
