#pragma once
// Where the decoder puts the target. The decoder hands over whole checked
// windows (one append per window), announcing each window's length first
// through ReserveAdditionalBytes so that a file can be preallocated.

#include <cstddef>
#include <cstdint>

namespace launcher::vcdiff {

class OutputInterface {
public:
    virtual ~OutputInterface() = default;
    virtual void append(const char* data, std::size_t n) = 0;
    virtual void clear() = 0;
    virtual void push_back(char byte) = 0;
    virtual void ReserveAdditionalBytes(std::size_t n) = 0;
    virtual std::uint64_t size() const = 0;
};

// Forwards to any T with append, clear, push_back, reserve and size, held by
// pointer; ReserveAdditionalBytes(n) asks T to reserve size() + n.
template <class T>
class OutputOver final : public OutputInterface {
public:
    explicit OutputOver(T* target) : target_(target) {}
    void append(const char* data, std::size_t n) override { target_->append(data, n); }
    void clear() override { target_->clear(); }
    void push_back(char byte) override { target_->push_back(byte); }
    void ReserveAdditionalBytes(std::size_t n) override { target_->reserve(target_->size() + n); }
    std::uint64_t size() const override { return target_->size(); }

private:
    T* target_;
};

}  // namespace launcher::vcdiff
