#pragma once
// Streaming VCDIFF decoder (RFC 3284 with the default code table).
//
// Beyond the RFC it reads the extended version 'S' (interleaved sections and
// a varint Adler-32 window checksum started from 0) and, under version 0,
// the 4-byte big-endian standard Adler-32 window checksum (Win_Indicator
// 0x04) that common encoders add. Secondary compression, application headers
// and custom code tables are refused.
//
// The delta may arrive in pieces of any size, split anywhere. Memory is one
// window: its body and its target bytes. A window reaches the output only
// once it is complete and checked. With VCD_TARGET allowed the decoder must
// also keep the target decoded so far, since such windows copy from it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/patch/vcdiff/DeltaHeaders.h"
#include "core/patch/vcdiff/DictionaryInput.h"
#include "core/patch/vcdiff/OutputInterface.h"
#include "core/patch/vcdiff/TargetWindow.h"
#include "core/patch/vcdiff/WindowDecoder.h"

namespace launcher::vcdiff {

class VCDiffStreamingDecoder {
public:
    static constexpr std::uint64_t kDefaultMaximumSize = 64 * 1024 * 1024;

    // Takes effect at the next StartDecoding; default false.
    void SetAllowVcdTarget(bool allow);
    // Sum of the declared lengths of all windows; checked before each window.
    bool SetMaximumTargetFileSize(std::uint64_t bytes);
    // Refuses more than 0x7FFFFFFF, the largest window length a delta can declare.
    bool SetMaximumTargetWindowSize(std::uint64_t bytes);

    // Starts a new delta. The dictionary must outlive the decoding; null
    // means an empty dictionary.
    void StartDecoding(DictionaryInput* dictionary);
    // False when the delta is wrong; every later call then fails as well.
    // Exceptions from the dictionary or the output pass through and leave
    // the decoder failed.
    bool DecodeChunk(const char* data, std::size_t length, OutputInterface* out);
    // True when the delta ended between windows (or was empty).
    bool FinishDecoding();

    const std::string& LastError() const { return lastError_; }

private:
    enum class Stage { kIdle, kFileHeader, kWindowHeader, kWindowBody, kFailed };

    bool ReadHeaderBytes(ByteCursor& input, OutputInterface* out);
    ReadStatus ParseHeader(ByteCursor& header, OutputInterface* out);
    bool ReadWindowBody(ByteCursor& input, OutputInterface* out);
    bool FinishWindow(const std::uint8_t* body, OutputInterface* out);
    void StartWindowHeader();
    bool Fail(std::string text);

    bool allowVcdTarget_ = false;
    bool allowVcdTargetThisDelta_ = false;
    std::uint64_t maxFileSize_ = kDefaultMaximumSize;
    std::uint64_t maxWindowSize_ = kDefaultMaximumSize;

    Stage stage_ = Stage::kIdle;
    DictionaryInput* dictionary_ = nullptr;
    std::uint8_t version_ = kVersionStandard;
    std::uint64_t declaredSoFar_ = 0;
    std::uint64_t decodedSoFar_ = 0;
    // The dictionary's size is asked once at the start of every window.
    bool dictionarySizeKnown_ = false;
    std::uint64_t dictionarySize_ = 0;

    // Header bytes that arrived without the rest of their header.
    std::vector<std::uint8_t> staging_;
    WindowHeader window_;
    std::vector<std::uint8_t> body_;
    TargetWindow target_;
    WindowDecoder windowDecoder_;
    std::string targetHistory_;  // only with VCD_TARGET allowed

    std::string lastError_;
};

}  // namespace launcher::vcdiff
