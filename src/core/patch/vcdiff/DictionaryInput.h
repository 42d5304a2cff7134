#pragma once
// The decoder's view of the dictionary (the old file). A dictionary can be far
// larger than memory, so the decoder never asks for it whole: it asks for its
// size at every window and for each stretch that a COPY needs.

#include <cstdint>

#include "core/patch/vcdiff/TargetWindow.h"

namespace launcher::vcdiff {

class DictionaryInput {
public:
    virtual ~DictionaryInput() = default;
    virtual std::uint64_t size() = 0;
    // Appends the `length` bytes at `offset` to `out`; out.Room() >= length.
    // An implementation may throw; one that appends fewer bytes makes the
    // decoder fail.
    virtual void write(TargetWindow& out, std::uint64_t offset, std::uint64_t length) = 0;
};

// Forwards to any T with size() and write(out, offset, length), held by pointer.
template <class T>
class DictionaryOver final : public DictionaryInput {
public:
    explicit DictionaryOver(T* source) : source_(source) {}
    std::uint64_t size() override { return source_->size(); }
    void write(TargetWindow& out, std::uint64_t offset, std::uint64_t length) override {
        source_->write(out, offset, length);
    }

private:
    T* source_;
};

}  // namespace launcher::vcdiff
