// DOS date and time: the fields' places in the 32-bit value, both ways, and what the format
// cannot hold (odd seconds, the years around it).
#include <gtest/gtest.h>

#include "core/dos_time.h"

#include <array>

namespace tarnwick {
namespace {

TEST(DosTime, PacksEachFieldInItsBits) {
    const struct {
        TCalendarTime time;
        std::uint32_t dos;
        const char* label;
    } cases[] = {
        {{1980, 1, 1, 0, 0, 0}, 0x00210000u, "the format's first second"},
        {{2107, 12, 31, 23, 59, 58}, 0xFF9FBF7Du, "its last"},
        {{2024, 2, 29, 13, 45, 30},
         (44u << 25) | (2u << 21) | (29u << 16) | (13u << 11) | (45u << 5) | 15u,
         "a leap day"},
        {{2024, 5, 17, 9, 5, 2}, 0x58B148A1u, "single digits"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dosDateTimeOf(c.time), c.dos) << c.label;
        const TCalendarTime back = calendarTimeOfDos(c.dos);
        EXPECT_EQ((std::array{back.year, back.month, back.day, back.hour, back.minute, back.second}),
                  (std::array{c.time.year, c.time.month, c.time.day, c.time.hour, c.time.minute, c.time.second}))
            << c.label;
    }
}

TEST(DosTime, KeepsTwoSecondSteps) {
    // An odd second, and the leap second a clock may show, go down to the even one before them.
    EXPECT_EQ(dosDateTimeOf({2000, 6, 1, 12, 0, 59}), dosDateTimeOf({2000, 6, 1, 12, 0, 58}));
    EXPECT_EQ(calendarTimeOfDos(dosDateTimeOf({2000, 6, 1, 12, 0, 60})).second, 60);
    EXPECT_EQ(unixTimeOfDos(0x0021, 0x0001), 315532802); // 1980-01-01 00:00:02 UTC
    EXPECT_EQ(dosDateTime(315532801), 0x00210000u);
}

} // namespace
} // namespace tarnwick
