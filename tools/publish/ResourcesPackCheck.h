#pragma once
// The resources pack is a ZIP the launcher unpacks into its program folder,
// and the existence of "packs/res" tells it the unpacking is done. A pack
// whose entries lie elsewhere would be unpacked again on every start, so the
// publisher refuses it.

#include <filesystem>
#include <string>

namespace launcher::publish {

inline constexpr const char* kResourcesPrefix = "packs/res/";

// Empty when every entry lies under "packs/res/", else the reason.
std::string ResourcesPackProblem(const std::filesystem::path& pack);

}  // namespace launcher::publish
