#pragma once
// The full check a player asks for, part of the pack check: every pack hashed
// whole against the SHA-256 its signed release lists. The sampled checksum
// cannot see bytes changed between its windows; this check can, and every
// pack that differs goes the way of a corrupted pack: it is fetched whole.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/update/PackCheckStage.h"
#include "core/update/UpdateRun.h"

namespace launcher {

class WholePackCheck {
public:
    WholePackCheck(UpdateRun& run, PackCheckStage& packs) : run_(run), packs_(packs) {}

    // A new run of passes: nothing repaired yet.
    void StartPasses() { repairs_.clear(); }
    // Raises before anything changes when the release lists no digest for a
    // pack: a check that covered only some of them would be taken for a
    // whole one.
    void RequirePackDigests() const;
    // Every pack whose bytes differ from its listed digest joins the
    // corrupted set, its temporary files deleted.
    void CheckPacksWhole();
    // After the passes, each repaired pack is checked again and logged ("all
    // packs intact" when none); one that still differs raises.
    void ReportRepairs();

private:
    // The pack's whole-file SHA-256, counted into the checking progress;
    // nullopt when cancelled (an unreadable pack asks Retry or Exit first).
    std::optional<std::string> PackSha256(const std::string& name);

    UpdateRun& run_;
    PackCheckStage& packs_;
    // Packs sent to be fetched whole, with what was wrong.
    std::map<std::string, std::string> repairs_;
    std::uint64_t hashTotal_ = 0, hashDone_ = 0;
};

}  // namespace launcher
