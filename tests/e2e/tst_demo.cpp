// The README's demo, then the tests, as a new user runs them: the demo runs the program in a
// folder of its own made from the install image, keeps that folder between runs, and never
// writes into the image, from which the tests start.

#include "FileLock.h"
#include "OperatorSim.h"
#include "TestFolder.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Every file of a folder with its size and digest.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        QCryptographicHash hash(QCryptographicHash::Md5);
        if (f.open(QIODevice::ReadOnly))
            hash.addData(&f);
        files.insert(QDir(folder).relativeFilePath(path), QByteArray::number(f.size()) + ':' + hash.result().toHex());
    }
    return files;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestDemo : public QObject
{
    Q_OBJECT

    // Runs scripts/run-demo.sh without building. The test holds the program's single-instance
    // lock, so each run ends at "应用程序已运行！", which the dialog log answers, before the
    // start-up touches the folder.
    QString runDemo(const QString &release, const QString &demoRoot, const QString &locks)
    {
        QProcess demo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"BRISVANE_SKIP_BUILD"_s, u"1"_s);
        env.insert(u"BUILD_DIR"_s, QString::fromUtf8(BRISVANE_BUILD_DIR));
        env.insert(u"BRISVANE_DEMO_DIR"_s, demoRoot);
        env.insert(u"BRISVANE_SIM_PORT"_s, QString::number(OperatorSim::freePort()));
        env.insert(u"BRISVANE_LOCK_DIR"_s, locks);
        env.insert(u"BRISVANE_DIALOG_LOG"_s, locks + u"/dialogs.jsonl"_s);
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        demo.setProcessEnvironment(env);
        demo.setProcessChannelMode(QProcess::MergedChannels);
        demo.start(u"bash"_s, {QStringLiteral(BRISVANE_SOURCE_DIR "/scripts/run-demo.sh"), release});
        if (!demo.waitForFinished(60000)) {
            demo.kill();
            demo.waitForFinished();
            return u"the demo did not end: "_s + QString::fromLocal8Bit(demo.readAll());
        }
        if (demo.exitStatus() != QProcess::NormalExit || demo.exitCode() != 0)
            return u"the demo failed: "_s + QString::fromLocal8Bit(demo.readAll());
        return QString();
    }

private slots:
    void demoThenTests_data()
    {
        QTest::addColumn<QString>("release");
        QTest::addColumn<QString>("image");
        QTest::newRow("3.0.2.9") << u"3.0.2.9"_s << QString::fromUtf8(BRISVANE_IMAGE_DIR);
        QTest::newRow("3.0.1.8") << u"3.0.1.8"_s << QString::fromUtf8(BRISVANE_IMAGE_DIR_EARLIER);
    }

    void demoThenTests()
    {
        QFETCH(QString, release);
        QFETCH(QString, image);
        const QMap<QString, QByteArray> imageBefore = snapshot(image);
        QVERIFY(imageBefore.contains(u"data.~db"_s));
        QTemporaryDir demoRoot;
        QTemporaryDir locks;
        FileLock held(locks.filePath(u"Tallowmere3.0.lock"_s));
        QCOMPARE(held.tryLock(), FileLock::Outcome::Acquired);

        const QString error = runDemo(release, demoRoot.path(), locks.path());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString folder = demoRoot.filePath(release);
        const QJsonObject box = QJsonDocument::fromJson(readAll(locks.filePath(u"dialogs.jsonl"_s)).trimmed()).object();
        QCOMPARE(box.value(u"text"_s).toString(), u"应用程序已运行！"_s);
        // The demo folder is made from the image, which stays as built; the refused start left
        // the shipped database as it found it.
        QVERIFY(QFile::exists(folder + u"/data.~db"_s));
        QVERIFY(!QFile::exists(folder + u"/data.mdb"_s));
        QCOMPARE(snapshot(image), imageBefore);
        QVERIFY(readAll(folder + u"/WebParams.ini"_s).contains("/HisSearch/HisSearch.asmx"));

        // The demo user's data stays for the next run.
        QVERIFY(QFile::copy(folder + u"/data.~db"_s, folder + u"/data.mdb"_s));
        const QByteArray database = readAll(folder + u"/data.mdb"_s);
        QVERIFY(QFile(folder + u"/curlogin.dat"_s).open(QIODevice::WriteOnly));
        const QString again = runDemo(release, demoRoot.path(), locks.path());
        QVERIFY2(again.isEmpty(), qPrintable(again));
        QVERIFY(QFile::exists(folder + u"/curlogin.dat"_s));
        QCOMPARE(readAll(folder + u"/data.mdb"_s), database);
        QCOMPARE(snapshot(image), imageBefore);
        // Each release has a folder of its own.
        QCOMPARE(QDir(demoRoot.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{release});

        // Then the tests: they start from the image as built, its shipped database included.
        TestFolder test(true, image);
        QVERIFY(QFile::exists(test.filePath(u"data.~db"_s)));
        QVERIFY(!QFile::exists(test.filePath(u"data.mdb"_s)));
        QVERIFY(QFile::copy(test.filePath(u"data.~db"_s), test.filePath(u"data.mdb"_s)));
    }

    // A program folder for a test holds what the build laid out, and nothing a run of the program
    // in the image left there (here a copy of the image, so the real one stays untouched).
    void testFolderLeavesOutWhatARunLeft()
    {
        const QString image = QString::fromUtf8(BRISVANE_IMAGE_DIR);
        const QMap<QString, QByteArray> built = snapshot(image);
        TestFolder used(true, image);
        QVERIFY(QFile::rename(used.filePath(u"data.~db"_s), used.filePath(u"data.mdb"_s)));
        QVERIFY(used.writeFile(u"data.~db"_s, readAll(image + u"/data.~db"_s)));
        QVERIFY(used.writeFile(u"curlogin.dat"_s, "[login]\r\nuser=demo\r\n"));
        QVERIFY(used.writeFile(u"log/Tallowmere.log"_s, "a line\n"));
        QVERIFY(used.writeFile(u"user.dat.flag"_s, QByteArray()));

        TestFolder test(true, used.path());
        QCOMPARE(snapshot(test.path()), built);
    }
};

QTEST_GUILESS_MAIN(TestDemo)
#include "tst_demo.moc"
