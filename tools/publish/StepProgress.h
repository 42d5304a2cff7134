#pragma once
// Progress of one long step of a publication ("pack data: making the delta"),
// as log lines at tenths of the work, at most one per `spacing`, and one at
// the end with the time it took. Steps on inputs below `fromBytes` say
// nothing: a publication of small packs stays a few lines long, and a step
// that is over in a moment says only that it is over.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace launcher::publish {

class StepProgress {
public:
    using Log = std::function<void(const std::string& line)>;

    StepProgress(const Log& log, std::string step, std::uint64_t total, std::uint64_t fromBytes,
                 std::chrono::milliseconds spacing = std::chrono::seconds(1));

    // `done` of `total`, in any order of calls; only forward moves are told.
    void Reached(std::uint64_t done);
    // The closing line; also when the work never reported its progress.
    void Finished();

private:
    const Log& log_;
    std::string step_;
    std::uint64_t total_;
    bool quiet_;
    std::chrono::milliseconds spacing_;
    int toldTenths_ = 0;
    bool finished_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastLine_;
};

}  // namespace launcher::publish
