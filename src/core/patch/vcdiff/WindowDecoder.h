#pragma once
// Runs the instructions of one complete window body and checks the result:
// the window length, the sections used up exactly, and the checksum.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/patch/vcdiff/AddressCache.h"
#include "core/patch/vcdiff/CodeTable.h"
#include "core/patch/vcdiff/DeltaHeaders.h"
#include "core/patch/vcdiff/DictionaryInput.h"
#include "core/patch/vcdiff/TargetWindow.h"

namespace launcher::vcdiff {

class WindowDecoder {
public:
    // `body` holds header.BodyLength() bytes. A segment from the dictionary
    // is read through `dictionary`; one from earlier target data (VCD_TARGET)
    // comes from `targetHistory`. On false, `error` says why.
    bool Decode(const WindowHeader& header, const std::uint8_t* body, DictionaryInput* dictionary,
                std::string_view targetHistory, TargetWindow& window, std::string& error);

private:
    bool Execute(const HalfInstruction& half);
    bool Copy(std::uint32_t size, std::uint8_t mode);
    bool CopyFromSegment(std::uint64_t address, std::uint64_t length);
    void CopyInsideWindow(std::size_t from, std::size_t length);
    bool CheckWholeWindow();
    bool Fail(std::string text);

    // Set for the duration of Decode.
    const WindowHeader* header_ = nullptr;
    DictionaryInput* dictionary_ = nullptr;
    std::string_view targetHistory_;
    TargetWindow* window_ = nullptr;
    std::string* error_ = nullptr;
    ByteCursor data_{};
    ByteCursor instructions_{};
    ByteCursor addresses_{};
    // Both point at instructions_ when the window is interleaved.
    ByteCursor* dataSource_ = &data_;
    ByteCursor* addressSource_ = &addresses_;
    AddressCache cache_;
};

}  // namespace launcher::vcdiff
