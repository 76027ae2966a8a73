/*
 * Reads the system clock and breaks it into local date and time through one shared object,
 * counting full years and months from 1: tm_year 124 with tm_mon 0 becomes 2024, 1.
 */
#include "platform/Calendar.h"

#include <ctime>

namespace plat {

namespace {
class LocalCalendar final : public Calendar {
public:
    LocalDateTime Now() override {
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        return LocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                             tm.tm_hour,        tm.tm_min,     tm.tm_sec};
    }
};
}  // namespace

Calendar& SystemCalendar() {
    static LocalCalendar calendar;
    return calendar;
}

}  // namespace plat
