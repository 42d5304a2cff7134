#pragma once
// The target window being decoded. Its capacity is fixed to the declared
// window length before decoding starts, so every byte of the window lands in
// place once and pointers into it stay valid for the whole window.

#include <cstddef>
#include <cstring>
#include <memory>

namespace launcher::vcdiff {

class TargetWindow {
public:
    // Empties the window and makes room for `capacity` bytes. The buffer is
    // kept between windows and only grows; its bytes are never zero-filled.
    void Reset(std::size_t capacity);

    const char* data() const { return buffer_.get(); }
    char* data() { return buffer_.get(); }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    std::size_t Room() const { return capacity_ - size_; }

    // Appends n bytes; the caller has checked Room().
    void append(const char* bytes, std::size_t n) {
        std::memcpy(buffer_.get() + size_, bytes, n);
        size_ += n;
    }

    // Where the next byte goes, for callers that fill the window directly
    // (a file read); Commit(n) then counts the n bytes written there.
    char* Tail() { return buffer_.get() + size_; }
    void Commit(std::size_t n) { size_ += n; }

private:
    std::unique_ptr<char[]> buffer_;
    std::size_t allocated_ = 0;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

}  // namespace launcher::vcdiff
