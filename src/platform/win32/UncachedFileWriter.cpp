#include "platform/UncachedFileWriter.h"

#include <malloc.h>
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/win32/WinError.h"

namespace launcher::platform {
namespace {

// Unbuffered transfers must start and end on the volume's sector boundaries
// in the file and in memory; 4 KiB covers the disks in use.
constexpr std::size_t kAlignment = 4096;

bool SetEnd(HANDLE file, std::uint64_t length) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    return ::SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) != 0;
}

}  // namespace

void UncachedFileWriter::FreeBuffer::operator()(char* buffer) const { ::_aligned_free(buffer); }

UncachedFileWriter::UncachedFileWriter(UniqueFd fd, std::error_code error)
    : fd_(std::move(fd)), error_(error), buffer_(static_cast<char*>(::_aligned_malloc(kPiece, kAlignment))) {}

UncachedFileWriter UncachedFileWriter::Create(const std::filesystem::path& path, unsigned /*permissions*/,
                                              bool followLinks) {
    std::error_code ec;
    if (!followLinks && std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) {
        return UncachedFileWriter(UniqueFd(), std::make_error_code(std::errc::too_many_symbolic_link_levels));
    }
    auto open = [&path](DWORD flags) {
        return UniqueFd(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | flags, nullptr));
    };
    UniqueFd fd = open(FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH);
    const bool direct = fd.valid();
    if (!fd.valid()) fd = open(0);
    if (!fd.valid()) return UncachedFileWriter(UniqueFd(), LastWindowsError());
    UncachedFileWriter writer(std::move(fd), {});
    if (!writer.buffer_) return UncachedFileWriter(UniqueFd(), std::make_error_code(std::errc::not_enough_memory));
    writer.direct_ = direct;
    return writer;
}

bool UncachedFileWriter::Fail() {
    error_ = LastWindowsError();
    return false;
}

// The same file, opened again without FILE_FLAG_NO_BUFFERING: the flag
// belongs to the handle and cannot be cleared on it.
bool UncachedFileWriter::StopDirectWrites() {
    UniqueFd cached(::ReOpenFile(fd_.get(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0));
    if (!cached.valid()) return Fail();
    fd_ = std::move(cached);
    direct_ = false;
    return true;
}

// Writes the first `length` buffered bytes at the end of the flushed data.
bool UncachedFileWriter::WriteBuffer(std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const std::uint64_t offset = flushed_ + done;
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD written = 0;
        if (!::WriteFile(fd_.get(), buffer_.get() + done, static_cast<DWORD>(length - done), &written, &at)) {
            // A volume that takes no unbuffered writes after all: the cache then.
            if (::GetLastError() == ERROR_INVALID_PARAMETER && direct_) {
                if (!StopDirectWrites()) return false;
                continue;
            }
            return Fail();
        }
        if (written == 0) return (error_ = std::make_error_code(std::errc::io_error), false);
        done += written;
    }
    // Always a whole piece unless it is the tail, which Finish writes.
    std::memmove(buffer_.get(), buffer_.get() + length, buffered_ - length);
    buffered_ -= length;
    flushed_ += length;
    return true;
}

bool UncachedFileWriter::Clear() {
    buffered_ = 0;
    flushed_ = 0;
    return SetEnd(fd_.get(), 0) || Fail();
}

bool UncachedFileWriter::Reserve(std::uint64_t length) { return SetEnd(fd_.get(), length) || Fail(); }

bool UncachedFileWriter::Finish() {
    // The tail is seldom a whole number of sectors: it goes through the cache.
    if (buffered_ > 0 && direct_ && !StopDirectWrites()) return false;
    if (buffered_ > 0 && !WriteBuffer(buffered_)) return false;
    if (!SetEnd(fd_.get(), flushed_)) return Fail();
    return true;
}

}  // namespace launcher::platform
