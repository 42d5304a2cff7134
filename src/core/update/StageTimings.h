#pragma once
// Where an update spends its time. With timings asked for, every stage writes
// one log line when it ends: its name, when it began (milliseconds since the
// run began) and how long it took. Without, a stage costs a clock read.

#include <chrono>
#include <string>

namespace launcher {

class StageTimings {
public:
    using Clock = std::chrono::steady_clock;

    explicit StageTimings(bool enabled);

    // Times from its making to its end, which writes the line.
    class [[nodiscard]] Stage {
    public:
        ~Stage();
        Stage(const Stage&) = delete;
        Stage& operator=(const Stage&) = delete;

    private:
        friend class StageTimings;
        Stage(const StageTimings& owner, std::string name);

        const StageTimings& owner_;
        std::string name_;
        Clock::time_point start_;
    };

    Stage Time(std::string name) const { return Stage(*this, std::move(name)); }
    // Runs `step` as a stage and hands back what it returns.
    template <typename Step>
    decltype(auto) Timed(std::string name, Step&& step) const {
        const Stage stage = Time(std::move(name));
        return step();
    }
    // A stretch whose ends were noted elsewhere (a wait inside a loop).
    // The line reads "timing: NAME at START ms took DURATION ms".
    void Record(const std::string& name, Clock::time_point start, Clock::time_point end) const;
    bool Enabled() const { return enabled_; }

private:
    bool enabled_;
    Clock::time_point origin_;
};

}  // namespace launcher
