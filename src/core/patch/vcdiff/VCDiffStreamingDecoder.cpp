/*
 * Turns a delta that arrives in arbitrary pieces into decoded windows, as a state machine driven
 * by `stage_`. StartDecoding opens it, DecodeChunk loops over the bytes and sends them to header
 * parsing or body collection, and FinishDecoding tells whether the delta stopped at a window
 * boundary. A parsed header fills `window_`, whose lengths decide how many body bytes to gather
 * before FinishWindow decodes and outputs them. Incomplete headers wait in `staging_` and
 * incomplete bodies in `body_`, so the caller may reuse its buffer after each call. A failure
 * sticks: later chunks are refused until a new StartDecoding.
 */
#include "core/patch/vcdiff/VCDiffStreamingDecoder.h"

#include <algorithm>
#include <exception>

#include "core/trace/CallTrace.h"

namespace launcher::vcdiff {
namespace {

// A header longer than this is junk (real ones are a few dozen bytes), and
// refusing it keeps the staging buffer small.
constexpr std::size_t kMaxHeaderBytes = 4096;

}  // namespace

void VCDiffStreamingDecoder::SetAllowVcdTarget(bool allow) {
    TRACE_FUNCTION();
    allowVcdTarget_ = allow;
}

// StartDecoding resets neither this limit nor the window limit, and both are read afresh for every
// window header, so a change in mid-delta counts from the next header parsed.
bool VCDiffStreamingDecoder::SetMaximumTargetFileSize(std::uint64_t bytes) {
    TRACE_FUNCTION();
    maxFileSize_ = bytes;
    return true;
}

bool VCDiffStreamingDecoder::SetMaximumTargetWindowSize(std::uint64_t bytes) {
    TRACE_FUNCTION();
    if (bytes > kMaxVarint32) return false;
    maxWindowSize_ = bytes;
    return true;
}

void VCDiffStreamingDecoder::StartDecoding(DictionaryInput* dictionary) {
    TRACE_FUNCTION();
    dictionary_ = dictionary;
    // Fixed for the whole delta: if the setting could change midway, `targetHistory_` would lack
    // the windows decoded before the change.
    allowVcdTargetThisDelta_ = allowVcdTarget_;
    stage_ = Stage::kFileHeader;
    version_ = kVersionStandard;
    declaredSoFar_ = 0;
    decodedSoFar_ = 0;
    staging_.clear();
    body_.clear();
    targetHistory_.clear();
    lastError_.clear();
}

bool VCDiffStreamingDecoder::DecodeChunk(const char* data, std::size_t length, OutputInterface* out) {
    TRACE_FUNCTION();
    if (stage_ == Stage::kIdle) {
        lastError_ = "DecodeChunk() called without StartDecoding()";
        return false;
    }
    if (stage_ == Stage::kFailed) return false;

    // Whatever a dictionary or output throws leaves a window half done.
    struct FailOnUnwind {
        VCDiffStreamingDecoder& decoder;
        // Compared by count, not with zero, because DecodeChunk may itself be called while another
        // exception is unwinding; only a new one marks the decoder failed.
        int exceptionsBefore = std::uncaught_exceptions();
        ~FailOnUnwind() {
            if (std::uncaught_exceptions() > exceptionsBefore) {
                decoder.stage_ = Stage::kFailed;
                decoder.lastError_ = "Decoding stopped by an exception";
            }
        }
    } failOnUnwind{*this};

    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    ByteCursor input{bytes, bytes + length};
    while (!input.empty()) {
        const bool ok = stage_ == Stage::kWindowBody ? ReadWindowBody(input, out) : ReadHeaderBytes(input, out);
        if (!ok) {
            stage_ = Stage::kFailed;
            return false;
        }
    }
    return true;
}

bool VCDiffStreamingDecoder::FinishDecoding() {
    TRACE_FUNCTION();
    bool complete = false;
    switch (stage_) {
    case Stage::kIdle: lastError_ = "FinishDecoding() called without StartDecoding()"; break;
    case Stage::kFailed: break;
    case Stage::kFileHeader:
        complete = staging_.empty();  // an empty delta is an empty target
        if (!complete) lastError_ = "FinishDecoding() called before parsing entire delta file header";
        break;
    case Stage::kWindowHeader:
    case Stage::kWindowBody:
        complete = stage_ == Stage::kWindowHeader && staging_.empty();
        if (!complete) lastError_ = "FinishDecoding() called before parsing entire delta file window";
        break;
    }
    // Whatever the outcome, the decoder is idle again and its buffers are emptied, but
    // `lastError_` is kept so the caller can still read the reason.
    stage_ = Stage::kIdle;
    staging_.clear();
    body_.clear();
    targetHistory_.clear();
    targetHistory_.shrink_to_fit();
    return complete;
}

bool VCDiffStreamingDecoder::ReadHeaderBytes(ByteCursor& input, OutputInterface* out) {
    TRACE_FUNCTION();
    // A header is taken only when it fits in kMaxHeaderBytes, however the
    // delta is split.
    if (staging_.empty()) {
        const std::size_t visible = std::min(input.Remaining(), kMaxHeaderBytes);
        ByteCursor header{input.position, input.position + visible};
        switch (ParseHeader(header, out)) {
        case ReadStatus::kOk: input.position = header.position; return true;
        case ReadStatus::kInvalid: return false;
        case ReadStatus::kNeedMore:
            if (visible == kMaxHeaderBytes) return Fail("Header too long");
            staging_.assign(input.position, input.end);
            input.position = input.end;
            return true;
        }
    }
    // Earlier bytes of this header wait in staging_: add what is there and retry.
    const std::size_t staged = staging_.size();
    // `staged` is below kMaxHeaderBytes here, since both paths that leave bytes staged fail at
    // that size, so the subtraction cannot wrap.
    const std::size_t take = std::min(input.Remaining(), kMaxHeaderBytes - staged);
    staging_.insert(staging_.end(), input.position, input.position + take);
    ByteCursor header{staging_.data(), staging_.data() + staging_.size()};
    switch (ParseHeader(header, out)) {
    case ReadStatus::kOk:
        // The cursor ran over `staging_`, so only the part beyond the previously staged bytes is
        // taken from the input. With 3 bytes of the 5-byte file header staged, the cursor ends at
        // 5 and the input moves by 2; the rest belongs to the body. This must be worked out before
        // `staging_` is cleared.
        input.position += static_cast<std::size_t>(header.position - staging_.data()) - staged;
        staging_.clear();
        return true;
    case ReadStatus::kInvalid: return false;
    case ReadStatus::kNeedMore: break;
    }
    input.position += take;
    if (staging_.size() >= kMaxHeaderBytes) return Fail("Header too long");
    return true;
}

ReadStatus VCDiffStreamingDecoder::ParseHeader(ByteCursor& header, OutputInterface* out) {
    TRACE_FUNCTION();
    std::string error;
    if (stage_ == Stage::kFileHeader) {
        const ReadStatus status = ParseFileHeader(header, version_, error);
        if (status == ReadStatus::kOk) StartWindowHeader();
        if (status == ReadStatus::kInvalid) Fail(std::move(error));
        return status;
    }
    // A header split over several chunks is parsed again from its start each time; the remembered
    // size keeps those retries from asking the dictionary again.
    if (!dictionarySizeKnown_) {
        dictionarySize_ = dictionary_ != nullptr ? dictionary_->size() : 0;
        dictionarySizeKnown_ = true;
    }
    WindowLimits limits;
    limits.version = version_;
    limits.allowVcdTarget = allowVcdTargetThisDelta_;
    limits.dictionarySize = dictionarySize_;
    limits.decodedTargetSize = decodedSoFar_;
    limits.maxWindowSize = maxWindowSize_;
    limits.maxFileSize = maxFileSize_;
    limits.declaredSoFar = declaredSoFar_;
    const ReadStatus status = ParseWindowHeader(header, limits, window_, error);
    if (status == ReadStatus::kInvalid) {
        Fail(std::move(error));
        return status;
    }
    if (status == ReadStatus::kNeedMore) return status;

    // Reached only with a complete header, so retries neither count a window twice nor reserve its
    // space twice.
    declaredSoFar_ += window_.targetLength;
    if (out != nullptr && window_.targetLength > 0) out->ReserveAdditionalBytes(window_.targetLength);
    body_.clear();
    stage_ = Stage::kWindowBody;
    static const std::uint8_t kEmptyBody[1] = {0};
    // A window without a body is finished at once: DecodeChunk loops only while input remains, so
    // if this header ended the delta nothing would complete the window. The one-byte array merely
    // gives Decode a valid pointer.
    if (window_.BodyLength() == 0 && !FinishWindow(kEmptyBody, out)) return ReadStatus::kInvalid;
    return ReadStatus::kOk;
}

bool VCDiffStreamingDecoder::ReadWindowBody(ByteCursor& input, OutputInterface* out) {
    TRACE_FUNCTION();
    const std::uint64_t needed = window_.BodyLength() - body_.size();
    // Decoding in place needs the body in one stretch, so once a part sits in `body_` the rest is
    // gathered there too. A 100-byte body arriving as 60 and 40 bytes is copied; one arriving
    // whole is not.
    if (body_.empty() && input.Remaining() >= needed) {
        // The whole body is in this piece: decode it where it lies.
        const std::uint8_t* body = input.position;
        input.position += needed;
        return FinishWindow(body, out);
    }
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(needed, input.Remaining()));
    body_.insert(body_.end(), input.position, input.position + take);
    input.position += take;
    if (body_.size() < window_.BodyLength()) return true;
    return FinishWindow(body_.data(), out);
}

bool VCDiffStreamingDecoder::FinishWindow(const std::uint8_t* body, OutputInterface* out) {
    TRACE_FUNCTION();
    std::string error;
    if (!windowDecoder_.Decode(window_, body, dictionary_, targetHistory_, target_, error)) {
        return Fail(std::move(error));
    }
    if (out != nullptr && target_.size() > 0) out->append(target_.data(), target_.size());
    // Added only after Decode has returned, because Decode works on a view of this string and
    // growing it may move its bytes. `body_` is likewise cleared only now, as `body` may point
    // into it.
    if (allowVcdTargetThisDelta_) targetHistory_.append(target_.data(), target_.size());
    decodedSoFar_ += target_.size();
    body_.clear();
    StartWindowHeader();
    return true;
}

void VCDiffStreamingDecoder::StartWindowHeader() {
    TRACE_FUNCTION();
    stage_ = Stage::kWindowHeader;
    dictionarySizeKnown_ = false;
}

bool VCDiffStreamingDecoder::Fail(std::string text) {
    TRACE_FUNCTION();
    lastError_ = std::move(text);
    stage_ = Stage::kFailed;
    return false;
}

}  // namespace launcher::vcdiff
