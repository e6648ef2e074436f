#pragma once
// Runs a scope of a test in another time zone (the TZ variable of the process) and puts the
// zone that was set before back at its end.

#include <QByteArray>

class TimeZoneScope
{
public:
    explicit TimeZoneScope(const QByteArray &zone);
    ~TimeZoneScope();
    TimeZoneScope(const TimeZoneScope &) = delete;
    TimeZoneScope &operator=(const TimeZoneScope &) = delete;

private:
    QByteArray m_old;
    bool m_hadZone = false;
};
