#pragma once
// What the releases a launcher accepted said about signing keys: successors
// to trust beside the built-in keys, and keys never to trust again, built in
// or not. Kept in the program folder, one line each: "successor <base64>" or
// "revoked <base64>". A missing or unreadable file counts as empty and a
// malformed line is skipped: the worst a damaged file can do is forget a
// successor (the launcher then needs a release signed by a key it was built
// with) or a revocation.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace launcher {

inline constexpr const char* kTrustedKeysFileName = "TrustedKeys.txt";

struct KeyRecord {
    std::set<std::string> successors;
    std::set<std::string> revoked;

    bool operator==(const KeyRecord&) const = default;
};

KeyRecord LoadKeyRecord(const std::filesystem::path& file);
bool SaveKeyRecord(const std::filesystem::path& file, const KeyRecord& record);

// The built-in keys and the successors, less every revoked one.
std::vector<std::string> ActiveKeys(const std::vector<std::string>& builtIn, const KeyRecord& record);

// The record after a release named `successors` and `revoked`.
KeyRecord WithChanges(KeyRecord record, const std::vector<std::string>& successors,
                      const std::vector<std::string>& revoked);

}  // namespace launcher
