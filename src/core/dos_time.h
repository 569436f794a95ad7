// The MS-DOS date and time that ZIP records (and FAT) keep: one 32-bit value, the date in the high
// half (years since 1980 in 7 bits, month, day) and the time in the low half (hour, minute,
// second halved, so two-second steps), in whatever zone the caller's clock is. Packed and unpacked
// here only, for the archive component's platform seam and for the packager.
#pragma once

#include <cstdint>

namespace tarnwick {

struct TCalendarTime {
    int year = 1980; // the full year: 1980 to 2107
    int month = 1;   // 1 to 12
    int day = 1;     // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0; // stored halved: an odd second is rounded down
};

// The fields are taken as they are; a year before 1980 or another field out of range gives a
// value that stands for some other time.
constexpr std::uint32_t dosDateTimeOf(const TCalendarTime& t) {
    return (static_cast<std::uint32_t>(t.year - 1980) << 25) | (static_cast<std::uint32_t>(t.month) << 21) |
           (static_cast<std::uint32_t>(t.day) << 16) | (static_cast<std::uint32_t>(t.hour) << 11) |
           (static_cast<std::uint32_t>(t.minute) << 5) | static_cast<std::uint32_t>(t.second / 2);
}

constexpr TCalendarTime calendarTimeOfDos(std::uint32_t dosDateTime) {
    TCalendarTime t;
    t.year = 1980 + static_cast<int>((dosDateTime >> 25) & 0x7F);
    t.month = static_cast<int>((dosDateTime >> 21) & 0x0F);
    t.day = static_cast<int>((dosDateTime >> 16) & 0x1F);
    t.hour = static_cast<int>((dosDateTime >> 11) & 0x1F);
    t.minute = static_cast<int>((dosDateTime >> 5) & 0x3F);
    t.second = static_cast<int>(dosDateTime & 0x1F) * 2;
    return t;
}

// The DOS date and time of a Unix time read as UTC, kept within 1980-01-01 00:00:00 to
// 2107-12-31 23:59:58; and back, for a date and time the format can hold.
std::uint32_t dosDateTime(std::int64_t unixSeconds);
std::int64_t unixTimeOfDos(std::uint16_t date, std::uint16_t time);

} // namespace tarnwick
