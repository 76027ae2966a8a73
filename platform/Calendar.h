// Local date and time, for names that carry the moment they were made.
// Tests swap in a FakeCalendar.
#pragma once

#include <cstdint>

namespace plat {

struct LocalDateTime {
    int32_t year;    // e.g. 2026
    int32_t month;   // 1..12
    int32_t day;     // 1..31
    int32_t hour;    // 0..23
    int32_t minute;  // 0..59
    int32_t second;  // 0..60
};

class Calendar {
public:
    virtual ~Calendar() = default;
    virtual LocalDateTime Now() = 0;
};

// The system's local time.
Calendar& SystemCalendar();

// The calendar that game code reads; nullptr restores the system one.
Calendar& ActiveCalendar();
void SetActiveCalendar(Calendar* calendar);

inline LocalDateTime LocalNow() { return ActiveCalendar().Now(); }

// A calendar that moves only when told; time is counted in seconds from
// 1970-01-01 00:00:00, with no time zone.
class FakeCalendar final : public Calendar {
public:
    explicit FakeCalendar(int64_t seconds = 0) : seconds_(seconds) {}
    LocalDateTime Now() override { return FromSeconds(seconds_); }
    void Set(int64_t seconds) { seconds_ = seconds; }
    void Advance(int64_t seconds) { seconds_ += seconds; }
    int64_t Seconds() const { return seconds_; }

    static LocalDateTime FromSeconds(int64_t seconds);
    static int64_t ToSeconds(const LocalDateTime& t);

private:
    int64_t seconds_;
};

}  // namespace plat
