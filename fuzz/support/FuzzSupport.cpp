#include "FuzzSupport.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "core/xml/XmlLimits.h"

namespace launcher::fuzz {
namespace {

namespace fs = std::filesystem;
namespace pt = boost::property_tree;

// Attributes and comments are children of an element in the tree, but no
// nesting of the text.
int ElementDepth(const pt::ptree& node) {
    int deepest = 0;
    for (const auto& [name, child] : node) {
        if (name == "<xmlattr>" || name == "<xmlcomment>") continue;
        deepest = std::max(deepest, 1 + ElementDepth(child));
    }
    return deepest;
}

// In memory where the system offers it: a disk file system flushes a file
// rewritten through truncation when it is closed, which held the fuzzers to
// a few hundred inputs a second.
fs::path ScratchParent() {
    std::error_code ec;
    return fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

}  // namespace

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

ScratchFolder::ScratchFolder(const std::string& name)
    : path_(ScratchParent() / (name + "-" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

fs::path ScratchFolder::Write(const fs::path& name, std::string_view bytes) const {
    const fs::path file = path_ / name;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

void CheckXmlLimitsHold(std::string_view text) {
    for (int limit : {1, 3}) {
        if (!XmlLimitProblem(text, text.size(), limit).empty()) continue;
        pt::ptree tree;
        try {
            std::istringstream stream{std::string(text)};
            pt::read_xml(stream, tree);
        } catch (const pt::xml_parser_error&) {
            continue;
        }
        // An empty element one level below the limit opens nothing, and the
        // tree cannot tell "<e/>" from "<e></e>".
        Check(ElementDepth(tree) <= limit + 1, "the XML reader nested deeper than the limit scan let pass");
    }
}

}  // namespace launcher::fuzz
