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
    QString text = u'[' + QString::fromUtf16(UpdateList::ProgramSection) + u"]\r\n版本号="_s + version + u"\r\n"_s;
    for (const QString &n : names)
        text += u'[' + n + u"]\r\n版本号="_s + version + u"\r\n"_s;
    QStringEncoder gbk("GBK");
    return gbk(text);
}

#ifdef Q_OS_WIN
constexpr char ProgramSectionElsewhere[] = "[Tallowmere]";
#else
constexpr char ProgramSectionElsewhere[] = "[Tallowmere.exe]";
#endif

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
        QTest::newRow("no version") << (QString::fromUtf16(UpdateList::ProgramSection).prepend(u'[').toUtf8() + "]\r\nx=1\r\n");
        // The program file of another platform does not stand for this one's.
        QTest::newRow("another platform's program file")
            << QByteArray(ProgramSectionElsewhere) + "\r\n\xb0\xe6\xb1\xbe\xba\xc5=3.0.3.0\r\n[a.dll]\r\n";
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
        const QStringList all{QString::fromUtf16(UpdateList::ProgramSection), u"a.dll"_s, u"skins/blue.qss"_s};
        QTest::newRow("complete and newer") << u"3.0.3.0"_s << all << true << int(UpdateList::Readiness::Ready);
        QTest::newRow("same release") << u"3.0.2.9"_s << all << true << int(UpdateList::Readiness::NotNewer);
        QTest::newRow("a file missing") << u"3.0.3.0"_s << QStringList{QString::fromUtf16(UpdateList::ProgramSection), u"a.dll"_s} << true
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

    // A listed name must become a file under the program folder without a folder giving way.
    void placement_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("placeable");
        QTest::newRow("files and a new folder") << QStringList{u"a.dll"_s, u"skins/blue.qss"_s, u"new/x.dat"_s} << true;
        QTest::newRow("an existing folder") << QStringList{u"a.dll"_s, u"log"_s} << false;
        QTest::newRow("an existing empty folder") << QStringList{u"temp"_s} << false;
        QTest::newRow("update itself") << QStringList{u"update"_s} << false;
        QTest::newRow("inside update") << QStringList{u"update/update.ini"_s} << false;
        QTest::newRow("under an existing file") << QStringList{u"a.dll/x"_s} << false;
        QTest::newRow("a file and a folder of the list") << QStringList{u"pack"_s, u"pack/x.dat"_s} << false;
        // The names the install, the downloads and the program's lock give their own files.
        QTest::newRow("where a file waits to replace another")
            << QStringList{u"Login.jpg"_s, u"Login.jpg.relaylift-new"_s} << false;
        QTest::newRow("where a replaced file is kept") << QStringList{u"About.jpg.relaylift-old"_s} << false;
        QTest::newRow("the same in another case, with a trailing dot")
            << QStringList{u"skins/a.qss.Relaylift-NEW."_s} << false;
        QTest::newRow("a folder named like a kept file") << QStringList{u"x.relaylift-old/a.dat"_s} << false;
        QTest::newRow("a download's part") << QStringList{u"a.dll.part~"_s} << false;
        QTest::newRow("the program's lock") << QStringList{u"tallowmere3.0.lock"_s} << false;
        QTest::newRow("a name merely holding the words") << QStringList{u"relaylift-new.txt"_s, u"x.part~1"_s} << true;
        // Links inside the program folder: to a folder inside it, or to one elsewhere.
        QTest::newRow("through a link to a folder inside") << QStringList{u"inside/x.dat"_s} << true;
        QTest::newRow("through a link to a folder elsewhere") << QStringList{u"ext/evil.txt"_s} << false;
        QTest::newRow("below a link to a folder elsewhere") << QStringList{u"ext/new/evil.txt"_s} << false;
        QTest::newRow("its download through a link elsewhere") << QStringList{u"dl/x.dat"_s} << false;
    }
    void placement()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, placeable);
        QTemporaryDir dir;
        writeFile(dir.filePath(u"a.dll"_s), "old");
        writeFile(dir.filePath(u"log/Tallowmere.log"_s), "kept");
        writeFile(dir.filePath(u"skins/old.qss"_s), "kept");
        QVERIFY(QDir(dir.path()).mkdir(u"temp"_s));
        QTemporaryDir elsewhere;
        QVERIFY(QFile::link(dir.filePath(u"skins"_s), dir.filePath(u"inside"_s)));
        QVERIFY(QFile::link(elsewhere.path(), dir.filePath(u"ext"_s)));
        QVERIFY(QDir(dir.path()).mkpath(u"update"_s));
        QVERIFY(QFile::link(elsewhere.path(), dir.filePath(u"update/dl"_s)));
        const QString problem = UpdateList::placementProblem(dir.path(), names);
        QVERIFY2(problem.isEmpty() == placeable, qPrintable(problem));
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // A section handed over once, installed or refused, keeps the greatest version it had.
    void handedOverVersions()
    {
        QTemporaryDir dir;
        QCOMPARE(UpdateList::handedOverVersion(dir.path(), u"a.dll"_s), QString());
        QStringEncoder gbk("GBK");
        writeFile(dir.filePath(u"update/installed.ini"_s), gbk(u"[a.dll]\r\n版本号=3.0.2.0\r\n[b.dll]\r\n版本号=3.0.1.9\r\n"_s));
        writeFile(dir.filePath(u"update/refused.ini"_s), gbk(u"[b.dll]\r\n版本号=3.0.3.0\r\n"_s));
        writeFile(dir.filePath(u"update/handover.ini"_s), gbk(u"[c.dll]\r\n版本号=3.0.2.5\r\n"_s));
        QCOMPARE(UpdateList::handedOverVersion(dir.path(), u"a.dll"_s), u"3.0.2.0"_s);
        QCOMPARE(UpdateList::handedOverVersion(dir.path(), u"b.dll"_s), u"3.0.3.0"_s);
        QCOMPARE(UpdateList::handedOverVersion(dir.path(), u"c.dll"_s), u"3.0.2.5"_s);
        QCOMPARE(UpdateList::handedOverVersion(dir.path(), u"d.dll"_s), QString());
    }

    // A record that is there but cannot be read may hold any version: nothing is handed over again
    // on a guess, which could end every start before the login.
    void unreadableRecordCoversEverySection()
    {
        QTemporaryDir dir;
        QStringEncoder gbk("GBK");
        writeFile(dir.filePath(u"update/installed.ini"_s), gbk(u"[a.dll]\r\n版本号=3.0.2.0\r\n"_s));
        {
            const UpdateList::HandedOver readable(dir.path());
            QVERIFY(readable.unreadable().isEmpty());
            QVERIFY(readable.covers(u"a.dll"_s, u"3.0.2.0"_s));
            QVERIFY(!readable.covers(u"a.dll"_s, u"3.0.3.0"_s));
            QVERIFY(!readable.covers(u"b.dll"_s, u"3.0.1.0"_s));
        }
        QVERIFY(QDir(dir.path()).mkpath(u"update/refused.ini"_s));
        const UpdateList::HandedOver records(dir.path());
        QVERIFY(records.unreadable().contains(u"refused.ini"_s));
        QVERIFY(records.covers(u"a.dll"_s, u"3.0.3.0"_s));
        QVERIFY(records.covers(u"b.dll"_s, u"3.0.1.0"_s));
    }

    // The list goes to the hand-over record once; an updater that did not start gets it back.
    void handOverMovesTheList()
    {
        QTemporaryDir dir;
        const QByteArray list = listText(u"3.0.3.0"_s, {u"a.dll"_s});
        writeFile(dir.filePath(u"update/update.ini"_s), list);
        writeFile(dir.filePath(u"update/handover.ini"_s), "an older record");
        QString why;
        QVERIFY2(UpdateList::handOver(dir.path(), &why), qPrintable(why));
        QVERIFY(!QFile::exists(dir.filePath(u"update/update.ini"_s)));
        QFile record(dir.filePath(u"update/handover.ini"_s));
        QVERIFY(record.open(QIODevice::ReadOnly));
        QCOMPARE(record.readAll(), list);
        record.close();
        QCOMPARE(int(UpdateList::completeUpdate(dir.path(), u"3.0.2.9"_s, &why)), int(UpdateList::Readiness::NoList));
        UpdateList::handBack(dir.path());
        QVERIFY(QFile::exists(dir.filePath(u"update/update.ini"_s)));
        QVERIFY(!QFile::exists(dir.filePath(u"update/handover.ini"_s)));
    }
};

QTEST_GUILESS_MAIN(TestUpdateList)
#include "tst_updatelist.moc"
