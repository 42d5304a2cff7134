#pragma once
// Turns the raw fields of a central directory entry into the values of
// ZipEntryInfo: name encoding, attribute bits and times.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace launcher {

struct ZipEntryInfo;

// The stored name up to its first NUL: UTF-8 when the entry's UTF-8 flag is
// set (invalid sequences replaced), else DOS code page 437.
std::string DecodeEntryName(std::string_view stored, std::uint16_t flags);

// Windows attribute bits from the external attributes (MS-DOS bits in the low
// byte, a Unix mode in the high 16 bits when the archive was made on Unix).
std::uint32_t AttributesFromExternal(std::uint32_t externalAttributes);

// MS-DOS date and time taken as UTC; 0 for a date or time that cannot exist.
std::uint64_t FileTimeFromDos(std::uint16_t dosDate, std::uint16_t dosTime);
// Seconds since 1970 (UTC) as a Windows file time.
std::uint64_t FileTimeFromUnix(std::int64_t seconds);

// Sets the three times from the DOS fields, then lets an extended-timestamp
// ("UT") block in `extra` replace the ones it carries. Malformed blocks are
// ignored field by field; nothing outside `extra` is ever read.
void FillEntryTimes(ZipEntryInfo& info, std::uint16_t dosDate, std::uint16_t dosTime,
                    std::span<const std::uint8_t> extra);

}  // namespace launcher
