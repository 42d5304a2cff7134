#pragma once
// VCDIFF deltas between two versions of a pack, made by the xdelta3 program:
// plain RFC 3284 (no secondary compression, no application header) with
// xdelta3's window checksum, which the launcher's decoder verifies.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace launcher::publish {

class DeltaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `given` when it is a path (it must be an executable file), else the
// program of that name on PATH. Throws DeltaError when there is none.
std::filesystem::path FindDeltaProgram(const std::string& given);

// Writes the delta old -> new to `delta`. `progress` hears, about twice a
// second, how far into the new file the program has read (it reads it from
// start to end). Throws DeltaError with the reason.
void MakeDelta(const std::filesystem::path& program, const std::filesystem::path& oldFile,
               const std::filesystem::path& newFile, const std::filesystem::path& delta,
               const std::function<void(std::uint64_t read)>& progress = {});

// Rebuilds the new file from the old one and the delta with the launcher's own
// decoder into `scratch` and compares it with `newFile`, so that no delta the
// launcher would reject or misread is ever published. Throws DeltaError.
// `progress` hears the bytes of the delta applied so far.
void VerifyDelta(const std::filesystem::path& oldFile, const std::filesystem::path& newFile,
                 const std::filesystem::path& delta, const std::filesystem::path& scratch,
                 const std::function<void(std::uint64_t applied)>& progress = {});

}  // namespace launcher::publish
