#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

namespace callstest {

// The process's local time zone while the object lives (the tests run with a pinned zone of
// their own, which comes back afterwards).
class PinnedTimeZone {
public:
    explicit PinnedTimeZone(const char* zone) : previous_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~PinnedTimeZone() {
        qputenv("TZ", previous_);
        tzset();
    }
    PinnedTimeZone(const PinnedTimeZone&) = delete;
    PinnedTimeZone& operator=(const PinnedTimeZone&) = delete;

private:
    QByteArray previous_;
};

} // namespace callstest
