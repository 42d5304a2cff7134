/*
 * Converts the raw name, attribute and time fields of a ZIP central directory record into the form
 * ZipEntryInfo keeps. ZipReader::Describe calls the name, attribute and time functions once per
 * entry it reads. Both time formats meet in FileTimeFromUnix: DOS fields are checked and turned
 * into seconds since 1970 first, extended timestamps already are such seconds. Nothing is kept
 * between calls, and bad input yields a fallback value instead of an error.
 */
#include "core/patch/archive/ZipEntryFields.h"

#include "core/locale/Utf8.h"
#include "core/patch/archive/Cp437.h"
#include "core/patch/archive/ZipEntryInfo.h"
#include "core/patch/archive/ZipRecords.h"
#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

constexpr std::uint32_t kDosFolder = 0x10;
constexpr std::uint32_t kDosReadOnly = 0x01;
constexpr std::uint32_t kDosCopiedBits = kFileAttributeArchive | kFileAttributeHidden | kFileAttributeSystem;
constexpr std::uint32_t kUnixFolder = 0x40000000;      // S_IFDIR in the high half
constexpr std::uint32_t kUnixOwnerWrite = 0x00800000;  // S_IWUSR in the high half

constexpr std::uint64_t kSecondsFrom1601To1970 = 11644473600ULL;
constexpr std::uint64_t kTicksPerSecond = 10000000ULL;

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    TRACE_FUNCTION();
    // Years are counted from March so that the leap day falls at the end. 1970-01-01 becomes day
    // 306 of year 1969: era 4, day 135080 of that era, and 4 * 146097 + 135080 - 719468 = 0.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

unsigned DaysInMonth(unsigned year, unsigned month) {
    TRACE_FUNCTION();
    static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month must be 1 to 12, or the table is read out of bounds; FileTimeFromDos tests the
    // month before it calls this.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::string DecodeEntryName(std::string_view stored, std::uint16_t flags) {
    TRACE_FUNCTION();
    // Names end at a NUL as the C strings they become in a path would.
    stored = stored.substr(0, stored.find('\0'));
    if ((flags & zip_records::kFlagUtf8Name) != 0) return SanitizeUtf8(stored);
    return Cp437ToUtf8(stored);
}

std::uint32_t AttributesFromExternal(std::uint32_t external) {
    TRACE_FUNCTION();
    const std::uint32_t dos = external & 0xFF;
    const std::uint32_t unixMode = external >> 16;
    // The normal bit is set on every entry, next to whatever else applies. A Unix mode of 0644
    // (0x81A40000) gives 0x80, and 0444 (0x81240000) lacks the owner's write bit and gives 0x81.
    std::uint32_t attributes = kFileAttributeNormal | (dos & kDosCopiedBits);
    if ((dos & kDosFolder) != 0 || (external & kUnixFolder) != 0) attributes |= kFileAttributeFolder;
    // Archives made on DOS or Windows leave the Unix half empty; only a real
    // Unix mode can say that the owner may not write.
    bool unixReadOnly = unixMode != 0 && (external & kUnixOwnerWrite) == 0;
    if ((dos & kDosReadOnly) != 0 || unixReadOnly) attributes |= kFileAttributeReadOnly;
    return attributes;
}

std::uint64_t FileTimeFromDos(std::uint16_t dosDate, std::uint16_t dosTime) {
    TRACE_FUNCTION();
    // The date packs 7 bits of year, 4 of month and 5 of day: 0x5821 is 44, 1, 1, so 2024-01-01.
    const unsigned year = 1980u + (dosDate >> 9);
    const unsigned month = (dosDate >> 5) & 0x0F;
    const unsigned day = dosDate & 0x1F;
    const unsigned hour = dosTime >> 11;
    const unsigned minute = (dosTime >> 5) & 0x3F;
    // DOS keeps seconds in steps of two, so odd seconds are lost, and stored values 30 and 31 give
    // 60 and 62, which the check below refuses.
    const unsigned second = (dosTime & 0x1F) * 2u;
    // An all-zero date has month 0 and ends here as "no valid time". The order matters, since
    // DaysInMonth needs a month already known to be valid.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59) {
        return 0;
    }
    std::int64_t seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return FileTimeFromUnix(seconds);
}

std::uint64_t FileTimeFromUnix(std::int64_t seconds) {
    TRACE_FUNCTION();
    // The sum must not be negative, so seconds may not lie before 1601. DOS dates start in 1980
    // and signed 32-bit seconds in 1901, so both callers here stay above that.
    return static_cast<std::uint64_t>(seconds + static_cast<std::int64_t>(kSecondsFrom1601To1970)) * kTicksPerSecond;
}

void FillEntryTimes(ZipEntryInfo& info, std::uint16_t dosDate, std::uint16_t dosTime,
                    std::span<const std::uint8_t> extra) {
    TRACE_FUNCTION();
    const std::uint64_t dos = FileTimeFromDos(dosDate, dosTime);
    info.lastWriteTime = info.lastAccessTime = info.creationTime = dos;

    std::size_t at = 0;
    // `at` never passes extra.size(), because each block's length is checked before it is stepped
    // over; the unsigned subtraction therefore cannot wrap.
    while (extra.size() - at >= 4) {
        const std::uint16_t tag = zip_records::ReadU16(extra.data() + at);
        const std::size_t length = zip_records::ReadU16(extra.data() + at + 2);
        const std::size_t body = at + 4;
        if (length > extra.size() - body) return;
        if (tag == zip_records::kExtendedTimestampTag && length >= 1) {
            const std::uint8_t present = extra[body];
            // The central copy of the block often carries the flags of all three
            // times but the value of the first only; read what is there.
            std::size_t field = body + 1;
            std::uint64_t* targets[3] = {&info.lastWriteTime, &info.lastAccessTime, &info.creationTime};
            for (int bit = 0; bit < 3; ++bit) {
                if ((present & (1u << bit)) == 0) continue;
                // With flags 0x07 and length 5, the write time uses up the block; the access time
                // would need four bytes more, so it and the creation time keep the DOS value.
                if (field + 4 > body + length) break;
                // The value is signed, so 0xFFFFFFFF is one second before 1970, not a date in
                // 2106.
                auto seconds = static_cast<std::int32_t>(zip_records::ReadU32(extra.data() + field));
                *targets[bit] = FileTimeFromUnix(seconds);
                field += 4;
            }
        }
        at = body + length;
    }
}

}  // namespace launcher
