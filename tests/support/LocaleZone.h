#pragma once
// Runs part of a test under another desktop locale and time zone (LC_ALL, QLocale's default
// and TZ), restoring the ones before when it goes out of scope.

#include <QByteArray>
#include <QLocale>

class LocaleZone
{
public:
    LocaleZone(const QByteArray &locale, const QByteArray &zone);
    ~LocaleZone();
    LocaleZone(const LocaleZone &) = delete;
    LocaleZone &operator=(const LocaleZone &) = delete;

    // The columns "locale" and "zone" with the three settings the program is tested under.
    static void addColumns();
    static void addRows(const char *caseName);

private:
    QByteArray m_oldLocale;
    QByteArray m_oldZone;
    bool m_hadZone;
    QLocale m_oldDefault;
};
