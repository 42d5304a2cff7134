// make-demo-game: writes two (or three) versions of a small game for the
// demo, the end-to-end tests and the benchmark:
//
//   OUT/v1/packs/data.so        pseudo-random bytes
//   OUT/v1/packs/audio.so
//   OUT/v1/packs/resources.so   a ZIP of files under packs/res/
//   OUT/v2/...                  the next release of each
//   OUT/v3/...                  and the one after (--versions 3)

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "DemoContent.h"
#include "ResourcesPackCheck.h"
#include "ZipWriter.h"
#include "core/trace/CallTrace.h"
#include "platform/FileSystem.h"

namespace {

namespace fs = std::filesystem;
using namespace launcher;

constexpr std::size_t kMiB = 1024 * 1024;

// The sizes and the number of versions hold unless an option replaces them; `out` has no default,
// and main refuses to go on while it is empty.
struct DemoOptions {
    fs::path out;
    std::size_t dataMiB = 40;
    std::size_t audioMiB = 8;
    int versions = 2;
};

// Folders that already exist are no error, so a second run can write over the first. Failures
// leave as exceptions, which main turns into exit code 1.
void WritePack(const fs::path& file, const std::string& bytes) {
    TRACE_FUNCTION();
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec || !platform::WriteFileAtomically(file, bytes)) throw std::runtime_error("cannot write " + file.string());
}

void WriteResourcesPack(const fs::path& file, int version) {
    TRACE_FUNCTION();
    publish::ZipWriter zip(file);
    const std::string prefix = publish::kResourcesPrefix;
    // A set drops repeated folders and sorts a parent before its children, since the parent's name
    // is the start of theirs. Only the innermost folder of a name is added below, which is enough
    // for the one-level names of ResourceFiles: "textures/stone.bin" adds "textures/" under the
    // prefix.
    std::set<std::string> folders = {"packs/", prefix};
    auto files = demo::ResourceFiles(version);
    for (const auto& [name, bytes] : files) {
        auto slash = name.rfind('/');
        if (slash != std::string::npos) folders.insert(prefix + name.substr(0, slash + 1));
    }
    for (const std::string& folder : folders) zip.AddFolder(folder);
    for (const auto& [name, bytes] : files) zip.AddBytes(prefix + name, bytes);
    zip.Commit();
}

void MakeDemoGame(const DemoOptions& options) {
    TRACE_FUNCTION();
    // Both packs live outside the loop because each release is made from the bytes of the one
    // before; seeds 1 and 2 start them, and version 3 edits them with 5 and 6.
    std::string data = demo::RandomBytes(options.dataMiB * kMiB, 1);
    std::string audio = demo::RandomBytes(options.audioMiB * kMiB, 2);
    for (int version = 1; version <= options.versions; ++version) {
        const fs::path packs = options.out / ("v" + std::to_string(version)) / "packs";
        if (version > 1) {
            // Each release edits the one before with its own seeds (3 and 4 for version 2).
            data = demo::NextVersion(data, static_cast<std::uint64_t>(2 * version - 1));
            audio = demo::NextVersion(audio, static_cast<std::uint64_t>(2 * version));
        }
        WritePack(packs / "data.so", data);
        WritePack(packs / "audio.so", audio);
        WriteResourcesPack(packs / "resources.so", version);
    }
}

bool ParseVersions(const std::string& text, int& value) {
    TRACE_FUNCTION();
    if (text != "2" && text != "3") return false;
    value = text[0] - '0';
    return true;
}

// `value` is written only on success, so a refused text leaves the default alone. The end pointer
// catches trailing characters ("40x"), and a number too large for strtoul comes back as its
// maximum, which the limit of 4096 turns away.
bool ParseMiB(const std::string& text, std::size_t& value) {
    TRACE_FUNCTION();
    char* end = nullptr;
    unsigned long parsed = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || parsed == 0 || parsed > 4096) return false;
    value = parsed;
    return true;
}

const char* const kUsage = "usage: make-demo-game OUT [--data-mib N] [--audio-mib N] [--versions 2|3]\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    DemoOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        bool sized = argument == "--data-mib" || argument == "--audio-mib";
        // The parser writes straight into the option it is given. A missing or malformed number
        // falls through to the last branch, because the folder branch excludes the option names.
        if (sized && i + 1 < arguments.size() &&
            ParseMiB(arguments[i + 1], argument == "--data-mib" ? options.dataMiB : options.audioMiB)) {
            ++i;
        } else if (argument == "--versions" && i + 1 < arguments.size() &&
                   ParseVersions(arguments[i + 1], options.versions)) {
            ++i;
        } else if (!sized && argument != "--versions" && options.out.empty() && !argument.empty() &&
                   argument[0] != '-') {
            // Only one folder is taken: a second one finds `out` filled and ends as a bad
            // argument, as does anything else that starts with a dash.
            options.out = argument;
        } else {
            std::fprintf(stderr, "make-demo-game: bad argument %s\n%s", argument.c_str(), kUsage);
            // 64 marks a wrong command line, apart from the 1 of a failed write.
            return 64;
        }
    }
    if (options.out.empty()) {
        std::fputs(kUsage, stderr);
        return 64;
    }
    try {
        MakeDemoGame(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make-demo-game: %s\n", error.what());
        return 1;
    }
    std::printf("demo game written to %s (v1 to v%d)\n", options.out.c_str(), options.versions);
    return 0;
}
