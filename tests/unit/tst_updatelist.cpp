// Update lists: the names a list may give, version order, damaged lists, and whether update/
// holds a complete download to hand over.

#include "UpdateList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

QByteArray listText(const QString &version, const QStringList &names)
{
    QString text = u"[Tallowmere.exe]\r\n版本号="_s + version + u"\r\n"_s;
    for (const QString &n : names)
        text += u'[' + n + u"]\r\n版本号="_s + version + u"\r\n"_s;
    QStringEncoder gbk("GBK");
    return gbk(text);
}

} // namespace

class TestUpdateList : public QObject
{
    Q_OBJECT

private slots:
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::addColumn<QString>("relative");
        QTest::newRow("plain") << u"a.dll"_s << true << u"a.dll"_s;
        QTest::newRow("backslash folder") << u"skins\\blue.qss"_s << true << u"skins/blue.qss"_s;
        QTest::newRow("Chinese name") << u"升级说明.txt"_s << true << u"升级说明.txt"_s;
        QTest::newRow("parent") << u"..\\x"_s << false << QString();
        QTest::newRow("parent inside") << u"skins/../../x"_s << false << QString();
        QTest::newRow("absolute") << u"/etc/x"_s << false << QString();
        QTest::newRow("drive letter") << u"C:\\x"_s << false << QString();
        QTest::newRow("empty") << u""_s << false << QString();
        QTest::newRow("empty part") << u"a//b"_s << false << QString();
        QTest::newRow("control character") << u"a\u0001b"_s << false << QString();
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QFETCH(QString, relative);
        QString out;
        QCOMPARE(UpdateList::safeName(name, &out), safe);
        if (safe)
            QCOMPARE(out, relative);
    }

    void versions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("newer");
        QTest::newRow("patch") << u"3.0.3.0"_s << u"3.0.2.9"_s << true;
        QTest::newRow("text order, not numbers") << u"3.0.2.10"_s << u"3.0.2.9"_s << false;
        QTest::newRow("same") << u"3.0.2.9"_s << u"3.0.2.9"_s << false;
        QTest::newRow("older") << u"3.0.1.8"_s << u"3.0.2.9"_s << false;
    }
    void versions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, newer);
        QCOMPARE(UpdateList::isNewer(a, b), newer);
    }

    void damagedLists_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("an HTML page") << QByteArray("<html><body>Not found</body></html>");
        QTest::newRow("no version") << QByteArray("[Tallowmere.exe]\r\nx=1\r\n");
        QTest::newRow("unsafe name") << listText(u"3.0.3.0"_s, {u"..\\evil"_s});
        QTest::newRow("over a mebibyte") << listText(u"3.0.3.0"_s, {}) + QByteArray(1100 * 1024, ';');
    }
    void damagedLists()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        writeFile(dir.filePath(u"update.ini"_s), bytes);
        const UpdateList::List list = UpdateList::read(dir.filePath(u"update.ini"_s));
        QVERIFY(!list.ok());
        QVERIFY(list.names.isEmpty());
    }

    void readiness_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<bool>("updater");
        QTest::addColumn<int>("readiness");
        const QStringList all{u"Tallowmere.exe"_s, u"a.dll"_s, u"skins/blue.qss"_s};
        QTest::newRow("complete and newer") << u"3.0.3.0"_s << all << true << int(UpdateList::Readiness::Ready);
        QTest::newRow("same release") << u"3.0.2.9"_s << all << true << int(UpdateList::Readiness::NotNewer);
        QTest::newRow("a file missing") << u"3.0.3.0"_s << QStringList{u"Tallowmere.exe"_s, u"a.dll"_s} << true
                                        << int(UpdateList::Readiness::Incomplete);
        QTest::newRow("no updater") << u"3.0.3.0"_s << all << false << int(UpdateList::Readiness::NoUpdater);
    }
    void readiness()
    {
        QFETCH(QString, version);
        QFETCH(QStringList, present);
        QFETCH(bool, updater);
        QFETCH(int, readiness);
        QTemporaryDir dir;
        writeFile(dir.filePath(u"update/update.ini"_s), listText(version, {u"a.dll"_s, u"skins\\blue.qss"_s}));
        for (const QString &name : present)
            writeFile(dir.filePath(u"update/"_s + name), "x");
        if (updater)
            writeFile(dir.filePath(QString::fromUtf16(UpdateList::UpdaterFileName)), "#!/bin/sh\n");
        QString why;
        QCOMPARE(int(UpdateList::completeUpdate(dir.path(), u"3.0.2.9"_s, &why)), readiness);
        QCOMPARE(why.isEmpty(), readiness == int(UpdateList::Readiness::Ready));
    }
};

QTEST_GUILESS_MAIN(TestUpdateList)
#include "tst_updatelist.moc"
