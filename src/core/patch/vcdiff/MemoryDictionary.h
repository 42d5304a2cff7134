/*
 * Serves dictionary stretches from bytes it does not own, so they must outlive it.
 */
#pragma once
// A dictionary held in memory, for tools and tests.

#include <string_view>

#include "core/patch/vcdiff/DictionaryInput.h"

namespace launcher::vcdiff {

class MemoryDictionary final : public DictionaryInput {
public:
    explicit MemoryDictionary(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t size() override { return bytes_.size(); }
    void write(TargetWindow& out, std::uint64_t offset, std::uint64_t length) override {
        // Subtracting keeps huge values from wrapping; a stretch past the end appends nothing,
        // which the decoder reports as a failure.
        if (offset > bytes_.size() || length > bytes_.size() - offset) return;
        out.append(bytes_.data() + offset, static_cast<std::size_t>(length));
    }

private:
    std::string_view bytes_;
};

}  // namespace launcher::vcdiff
