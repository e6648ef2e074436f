// The updater: all or nothing, names kept inside the folder, permissions kept, and it waits for
// the program to end.

#include "Relaylift.h"
#include "SingleInstance.h"
#include "UpdateList.h"

#include <QDir>
#include <QFile>
#include <QProcess>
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

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray listText(const QStringList &names)
{
    QString text = u"[Tallowmere.exe]\r\n版本号=3.0.3.0\r\n"_s;
    for (const QString &n : names)
        text += u'[' + n + u"]\r\n"_s;
    QStringEncoder gbk("GBK");
    return gbk(text);
}

// A program folder with an installed release and a complete download of the next one.
void prepare(const QString &folder, const QStringList &extraNames = {})
{
    writeFile(folder + u"/Tallowmere.exe"_s, "old program");
    QFile::setPermissions(folder + u"/Tallowmere.exe"_s, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                             | QFileDevice::ExeOwner);
    writeFile(folder + u"/a.dll"_s, "old a");
    writeFile(folder + u"/update/update.ini"_s, listText(QStringList{u"a.dll"_s, u"skins\\blue.qss"_s} + extraNames));
    writeFile(folder + u"/update/Tallowmere.exe"_s, "new program");
    writeFile(folder + u"/update/a.dll"_s, "new a");
    writeFile(folder + u"/update/skins/blue.qss"_s, "new skin");
}

} // namespace

class TestRelaylift : public QObject
{
    Q_OBJECT

private slots:
    void installsEveryFile()
    {
        QTemporaryDir dir;
        prepare(dir.path());
        Relaylift relaylift(dir.path());
        QVERIFY2(relaylift.install(), qPrintable(relaylift.error()));
        QCOMPARE(readFile(dir.filePath(u"Tallowmere.exe"_s)), QByteArray("new program"));
        QCOMPARE(readFile(dir.filePath(u"a.dll"_s)), QByteArray("new a"));
        QCOMPARE(readFile(dir.filePath(u"skins/blue.qss"_s)), QByteArray("new skin"));
        QVERIFY(QFile::permissions(dir.filePath(u"Tallowmere.exe"_s)) & QFileDevice::ExeOwner);
        // update/ stays as it was: the installed release's version ends the hand-over.
        QCOMPARE(readFile(dir.filePath(u"update/a.dll"_s)), QByteArray("new a"));
        QVERIFY(readFile(dir.filePath(u"update/relaylift.log"_s)).contains("installed release 3.0.3.0"));
        const QStringList left = QDir(dir.path()).entryList(QDir::Files);
        QVERIFY2(left.filter(u"relaylift"_s).isEmpty(), qPrintable(left.join(u", "_s)));
    }

    void aFailureMidwayPutsEverythingBack()
    {
        QTemporaryDir dir;
        prepare(dir.path());
        Relaylift relaylift(dir.path());
        int swaps = 0;
        relaylift.beforeSwap = [&swaps](const QString &) { return ++swaps < 3; };
        QVERIFY(!relaylift.install());
        QCOMPARE(readFile(dir.filePath(u"Tallowmere.exe"_s)), QByteArray("old program"));
        QCOMPARE(readFile(dir.filePath(u"a.dll"_s)), QByteArray("old a"));
        QVERIFY(!QFile::exists(dir.filePath(u"skins/blue.qss"_s)));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).filter(u"relaylift"_s), QStringList());
    }

    void refusalsChangeNothing_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::newRow("unsafe name") << u"unsafe"_s;
        QTest::newRow("incomplete") << u"incomplete"_s;
        QTest::newRow("no list") << u"nolist"_s;
    }
    void refusalsChangeNothing()
    {
        QFETCH(QString, problem);
        QTemporaryDir dir;
        prepare(dir.path(), problem == u"unsafe"_s ? QStringList{u"..\\..\\outside"_s} : QStringList{});
        if (problem == u"incomplete"_s)
            QFile::remove(dir.filePath(u"update/skins/blue.qss"_s));
        if (problem == u"nolist"_s)
            QFile::remove(dir.filePath(u"update/update.ini"_s));
        Relaylift relaylift(dir.path());
        QVERIFY(!relaylift.install());
        QVERIFY(!relaylift.error().isEmpty());
        QCOMPARE(readFile(dir.filePath(u"Tallowmere.exe"_s)), QByteArray("old program"));
        QCOMPARE(readFile(dir.filePath(u"a.dll"_s)), QByteArray("old a"));
    }

    void programArguments()
    {
        QTemporaryDir dir;
        prepare(dir.path());
        const QString tool = dir.filePath(QString::fromUtf16(UpdateList::UpdaterFileName));
        QVERIFY(QFile::copy(QStringLiteral(BRISVANE_IMAGE_DIR "/Relaylift"), tool));
        QTemporaryDir locks;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"BRISVANE_LOCK_DIR"_s, locks.path());
        env.insert(u"BRISVANE_RELAYLIFT_WAIT_MS"_s, u"600"_s);
        p.setProcessEnvironment(env);

        p.start(tool, {u"2"_s});
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitCode(), 2);

        // While the program holds its lock the updater waits, then gives up.
        qputenv("BRISVANE_LOCK_DIR", locks.path().toUtf8());
        QCOMPARE(SingleInstance::acquire(QString::fromUtf16(UpdateList::MutexName)), SingleInstance::Outcome::Acquired);
        p.start(tool, {u"1"_s});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 3);
        QCOMPARE(readFile(dir.filePath(u"a.dll"_s)), QByteArray("old a"));
    }
};

QTEST_GUILESS_MAIN(TestRelaylift)
#include "tst_relaylift.moc"
