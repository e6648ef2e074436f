/*
 * Switches the locale and time zone at three levels (environment, C library and QLocale's default)
 * for a LocaleZone's lifetime, and puts them back in the destructor. The static helpers give a
 * data-driven test one row per setting.
 */
#include "LocaleZone.h"

#include <QTest>

#include <clocale>
#include <ctime>

LocaleZone::LocaleZone(const QByteArray &locale, const QByteArray &zone)
    : m_oldLocale(qgetenv("LC_ALL"))
    , m_oldZone(qgetenv("TZ"))
    , m_hadZone(qEnvironmentVariableIsSet("TZ"))
{
    qputenv("LC_ALL", locale);
    std::setlocale(LC_ALL, locale.constData());
    // QLocale takes the name before the first dot, so "zh_CN.UTF-8" gives "zh_CN". m_oldDefault
    // was default-constructed before this body ran, so it still holds the earlier default.
    QLocale::setDefault(QLocale(QString::fromLatin1(locale.left(locale.indexOf('.')))));
    qputenv("TZ", zone);
    // tzset makes the C library read TZ again.
    tzset();
}

LocaleZone::~LocaleZone()
{
    qputenv("LC_ALL", m_oldLocale);
    // An LC_ALL that was unset reads back empty and falls back to "C.UTF-8".
    std::setlocale(LC_ALL, m_oldLocale.isEmpty() ? "C.UTF-8" : m_oldLocale.constData());
    QLocale::setDefault(m_oldDefault);
    // A TZ that was unset before is removed, not set to an empty value.
    if (m_hadZone)
        qputenv("TZ", m_oldZone);
    else
        qunsetenv("TZ");
    tzset();
}

void LocaleZone::addColumns()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QByteArray>("zone");
}

void LocaleZone::addRows(const char *caseName)
{
    const struct
    {
        const char *label;
        const char *locale;
        const char *zone;
    } settings[] = {
        {"C, UTC", "C.UTF-8", "UTC"},
        {"en_US, Shanghai", "en_US.UTF-8", "Asia/Shanghai"},
        {"zh_CN, Shanghai", "zh_CN.UTF-8", "Asia/Shanghai"},
    };
    for (const auto &s : settings)
        QTest::addRow("%s (%s)", caseName, s.label) << QByteArray(s.locale) << QByteArray(s.zone);
}
