/*
 * Opens a ZIP read-only and reports the first entry that would unpack outside the resources
 * folder; an empty string means no problem was found.
 */
#include "ResourcesPackCheck.h"

#include <zip.h>

#include <memory>

#include "core/trace/CallTrace.h"

namespace launcher::publish {
namespace {

bool HasParentComponent(const std::string& name) {
    TRACE_FUNCTION();
    std::size_t start = 0;
    for (;;) {
        std::size_t end = name.find_first_of("/\\", start);
        // Compares whole components, split at either slash: "packs/res/../x" is caught, "a..b" is
        // not.
        if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

// Discarding closes the archive without writing anything back to it.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

}  // namespace

std::string ResourcesPackProblem(const std::filesystem::path& pack) {
    TRACE_FUNCTION();
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(pack.c_str(), ZIP_RDONLY, &error));
    if (!archive) return pack.string() + " is not a ZIP archive";
    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count <= 0) return pack.string() + " holds no entries";
    const std::string prefix = kResourcesPrefix;
    for (zip_int64_t index = 0; index < count; ++index) {
        const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
        std::string entry = name ? name : "";
        // Accepts the entries "packs/" and "packs/res/", which some archives hold for the folders
        // themselves. A name that cannot be read becomes empty and fails both tests, so the pack
        // is refused.
        bool folderOnTheWay = prefix.compare(0, entry.size(), entry) == 0 && !entry.empty() && entry.back() == '/';
        bool inside = entry.compare(0, prefix.size(), prefix) == 0 && !HasParentComponent(entry);
        if (!inside && !folderOnTheWay) {
            return pack.string() + ": entry \"" + entry + "\" does not lie under " + prefix;
        }
    }
    return {};
}

}  // namespace launcher::publish
