/*
 * Sets TZ for the process and makes the C library re-read it with tzset; the destructor restores
 * the earlier state.
 */
#include "TimeZoneScope.h"

#include <QtGlobal>

#include <ctime>

TimeZoneScope::TimeZoneScope(const QByteArray &zone)
    : m_old(qgetenv("TZ")), m_hadZone(qEnvironmentVariableIsSet("TZ"))
{
    qputenv("TZ", zone);
    tzset();
}

TimeZoneScope::~TimeZoneScope()
{
    // m_hadZone tells an unset TZ apart from one set to an empty value, which qgetenv alone
    // cannot.
    if (m_hadZone)
        qputenv("TZ", m_old);
    else
        qunsetenv("TZ");
    tzset();
}
