// The suite runs under C and UTC, and again under en_US.UTF-8 and zh_CN.UTF-8 in the
// Asia/Shanghai zone. A locale the system lacks silently falls back to C, which would let those
// runs pass without testing anything: each run checks that it has the locale and zone it asked for.

#include <QDateTime>
#include <QLocale>
#include <QtTest>

#include <clocale>

using namespace Qt::StringLiterals;

class TestTestLocale : public QObject
{
    Q_OBJECT

private slots:
    void localeIsTheOneAskedFor()
    {
        const QString wanted = qEnvironmentVariable("BRISVANE_TEST_LOCALE", u"C"_s);
        QVERIFY2(std::setlocale(LC_ALL, "") != nullptr,
                 qPrintable(u"the locale %1 is not installed (scripts/install-deps.sh generates it)"_s
                                .arg(qEnvironmentVariable("LC_ALL"))));
        QCOMPARE(QLocale::system().name(), wanted);
    }

    void zoneIsTheOneAskedFor()
    {
        if (qEnvironmentVariable("BRISVANE_TEST_LOCALE").isEmpty())
            QSKIP("the plain run keeps the machine's zone");
        QCOMPARE(qEnvironmentVariable("TZ"), u"Asia/Shanghai"_s);
        // Shanghai kept daylight-saving time in 1948 and keeps none today.
        QCOMPARE(QDateTime(QDate(2024, 1, 15), QTime(12, 0)).offsetFromUtc(), 8 * 3600);
        QCOMPARE(QDateTime(QDate(1948, 6, 1), QTime(12, 0)).offsetFromUtc(), 9 * 3600);
    }
};

QTEST_GUILESS_MAIN(TestTestLocale)
#include "tst_testlocale.moc"
