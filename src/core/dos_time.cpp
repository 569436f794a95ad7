/*
 * Converts between Unix seconds read as UTC and the packed DOS date and time by way of the
 * calendar fields, so the bit layout itself is packed and unpacked only by the header's
 * dosDateTimeOf and calendarTimeOfDos.
 */
#include "core/dos_time.h"

#include <algorithm>
#include <chrono>

namespace tarnwick {

std::uint32_t dosDateTime(std::int64_t unixSeconds) {
    using namespace std::chrono;
    constexpr std::int64_t kEarliest = 315532800; // 1980-01-01 00:00:00 UTC
    constexpr std::int64_t kLatest = 4354819198;  // 2107-12-31 23:59:58 UTC
    // Clamped first so the year always fits the 7-bit field of years since 1980; any time before
    // 1980 becomes 1980-01-01 00:00:00.
    unixSeconds = std::clamp(unixSeconds, kEarliest, kLatest);
    const sys_days day = floor<days>(sys_seconds(seconds(unixSeconds)));
    const year_month_day ymd(day);
    // Seconds into the day, 0 to 86399: 315536461 is 315532800 + 3661, so hour 1, minute 1, second
    // 1, which the format stores as second 0.
    const std::int64_t secondsOfDay = unixSeconds - duration_cast<seconds>(day.time_since_epoch()).count();
    return dosDateTimeOf({static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                          static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(secondsOfDay / 3600),
                          static_cast<int>(secondsOfDay / 60 % 60), static_cast<int>(secondsOfDay % 60)});
}

std::int64_t unixTimeOfDos(std::uint16_t date, std::uint16_t time) {
    using namespace std::chrono;
    const TCalendarTime t = calendarTimeOfDos(static_cast<std::uint32_t>(date) << 16 | time);
    const sys_days d(year_month_day{year(t.year), month(static_cast<unsigned>(t.month)),
                                    day(static_cast<unsigned>(t.day))});
    return duration_cast<seconds>(d.time_since_epoch()).count() + t.hour * 3600 + t.minute * 60 + t.second;
}

} // namespace tarnwick
