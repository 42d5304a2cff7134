#pragma once
// The demo game's content: the same bytes on every machine and every run, so
// that a demo or a test that fails can be repeated exactly.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace launcher::demo {

// `size` pseudo-random bytes from `seed`.
std::string RandomBytes(std::size_t size, std::uint64_t seed);

// What a new release does to a pack: scattered overwrites (one always at the
// start, inside the first checksum window), an insertion and a removal in
// the middle, and a few new bytes at the end.
std::string NextVersion(const std::string& pack, std::uint64_t seed);

// The resources pack's files, by entry name under "packs/res/", of version 1,
// 2 or 3: version 2 changes one file, edits another, adds one and drops one;
// version 3 edits the added one and changes the text again.
std::map<std::string, std::string> ResourceFiles(int version);

}  // namespace launcher::demo
