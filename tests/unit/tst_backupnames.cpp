// Backup file names: the desktop's wall-clock time of the backup, in digits, whatever the
// locale and the time zone.

#include "DatabaseBackup.h"
#include "LocaleZone.h"
#include "TestFolder.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Each row pins a locale and a time zone through a LocaleZone held over the check; the expected
// names depend only on the wall-clock fields handed in.
class TestBackupNames : public QObject
{
    Q_OBJECT

private slots:
    void nameOfLocalTime_data()
    {
        LocaleZone::addColumns();
        LocaleZone::addRows("local time");
    }
    void nameOfLocalTime()
    {
        QFETCH(QByteArray, locale);
        QFETCH(QByteArray, zone);
        const LocaleZone settings(locale, zone);
        // The name is the local date and time as a four-digit year and two digits each for month,
        // day, hour, minute and second, then _bak.mdb: 2026-03-09 14:30:05 gives 20260309143005.
        QCOMPARE(DatabaseBackup::backupFileName(QDateTime(QDate(2026, 3, 9), QTime(14, 30, 5))),
                 u"20260309143005_bak.mdb"_s);
        // Midnight is written 000000: a 24-hour clock with leading zeros.
        QCOMPARE(DatabaseBackup::backupFileName(QDateTime(QDate(2026, 12, 31), QTime(0, 0, 0))),
                 u"20261231000000_bak.mdb"_s);
    }

    // A time handed over in UTC is named after the desktop's clock.
    void nameOfUtcInstant_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QTime>("utcTime");
        QTest::addColumn<QString>("name");
        QTest::newRow("UTC") << QByteArray("UTC") << QTime(6, 30, 5) << u"20260309063005_bak.mdb"_s;
        QTest::newRow("Shanghai") << QByteArray("Asia/Shanghai") << QTime(6, 30, 5) << u"20260309143005_bak.mdb"_s;
        // Shanghai is eight hours ahead of UTC, so 23:30:05 UTC on 9 March becomes 07:30:05 on 10
        // March and the date in the name rolls over.
        QTest::newRow("Shanghai, next day") << QByteArray("Asia/Shanghai") << QTime(23, 30, 5)
                                            << u"20260310073005_bak.mdb"_s;
    }
    void nameOfUtcInstant()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QTime, utcTime);
        QFETCH(QString, name);
        const LocaleZone settings("zh_CN.UTF-8", zone);
        QCOMPARE(DatabaseBackup::backupFileName(QDateTime(QDate(2026, 3, 9), utcTime, Qt::UTC)), name);
    }

    void folderIsUnderProgramFolder()
    {
        TestFolder folder(false);
        // The expected folder is db/ under the path the TestFolder reports, ending in a slash.
        QCOMPARE(DatabaseBackup::backupFolder(), folder.path() + u"db/"_s);
    }
};

QTEST_GUILESS_MAIN(TestBackupNames)
#include "tst_backupnames.moc"
