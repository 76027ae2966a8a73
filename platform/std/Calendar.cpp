/*
 * Converts between seconds since 1970-01-01 and calendar fields, without time zones or leap
 * seconds, by counting days in years that begin in March. It also holds the calendar that
 * ActiveCalendar hands out, which is the system one while none is set.
 */
#include "platform/Calendar.h"

namespace plat {

namespace {
// Borrowed, not owned: a calendar set here must stay alive until it is replaced or cleared with
// null.
Calendar* g_active = nullptr;

// Days from 1970-01-01 to a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // January and February count to the year before, which puts the leap day last. 1970-01-01
    // becomes day 306 of 1969 and comes out as 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y = yoe + era * 400 + (m <= 2);
}
}  // namespace

Calendar& ActiveCalendar() { return g_active ? *g_active : SystemCalendar(); }
void SetActiveCalendar(Calendar* calendar) { g_active = calendar; }

LocalDateTime FakeCalendar::FromSeconds(int64_t seconds) {
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Division rounds towards zero, so times before 1970 borrow a day: -1 gives day 0, rest -1,
    // then day -1, rest 86399.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    int64_t y, m, d;
    CivilFromDays(days, y, m, d);
    return LocalDateTime{static_cast<int32_t>(y), static_cast<int32_t>(m), static_cast<int32_t>(d),
                         static_cast<int32_t>(rest / 3600), static_cast<int32_t>(rest / 60 % 60),
                         static_cast<int32_t>(rest % 60)};
}

int64_t FakeCalendar::ToSeconds(const LocalDateTime& t) {
    return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

}  // namespace plat
