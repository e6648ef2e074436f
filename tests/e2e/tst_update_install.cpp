// Updates as a user meets them, with the real program and the real updater on a copy of the
// install image: an update is installed once and the next start shows the login; a refused
// install, a list naming a folder, and a server that drips its answers all end at the login too.
//
// The login is seen through a damaged login history: showing the login window reads it, says
// "应用程序需要重新启动!" and ends the program, which the dialog log records.

#include "FileLock.h"
#include "ProgramRunner.h"
#include "TestFolder.h"
#include "UpdateList.h"
#include "UpdateServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString LoginMarker = u"应用程序需要重新启动!"_s;

// Set by the tests of dripping servers only: the others keep the program's own limits, so a busy
// machine never cuts their answers short.
bool g_smallLimits = false;

QByteArray gbk(const QString &text)
{
    QStringEncoder encoder("GBK");
    return encoder(text);
}

// Polls a file state that another process brings about (the updater runs after the program
// ended); false when it did not come within the time.
bool waitFor(const std::function<bool()> &condition, int msecs = 20000)
{
    const QDeadlineTimer deadline(msecs);
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        QThread::msleep(20);
    }
    return condition();
}

} // namespace

class TestUpdateInstall : public QObject
{
    Q_OBJECT

private slots:
    void installOnceThenLogin_data();
    void installOnceThenLogin();
    void refusedInstallThenLogin_data();
    void refusedInstallThenLogin();
    void listNamingAFolder_data();
    void listNamingAFolder();
    void drippingServerEndsAtTheLogin_data();
    void drippingServerEndsAtTheLogin();
    void unrunnableProgramIsRefused_data();
    void unrunnableProgramIsRefused();

private:
    // Starts the program with a damaged login history; true when it ended at the login window.
    static bool startsToTheLogin(const TestFolder &folder, const QString &locks, const QByteArray &gsys = {},
                                 QStringList *boxes = nullptr);
    // Starts the program and waits until it ended and the updater finished with the hand-over.
    static bool startsAndHandsOver(const TestFolder &folder, const QString &locks, QString *why);
    // A copy of the image of the release, with a server for the earlier release's check.
    static std::unique_ptr<TestFolder> programFolder(const QString &release);
    static void setLimits(ProgramRunner &runner);
};

void TestUpdateInstall::setLimits(ProgramRunner &runner)
{
    runner.setEnvironment(u"BRISVANE_RELAYLIFT_WAIT_MS"_s, u"10000"_s);
    if (!g_smallLimits)
        return;
    // Small limits so that a dripped call ends in a moment, not after half a minute.
    runner.setEnvironment(u"BRISVANE_UPDATE_LIST_LIMIT_MS"_s, u"1500"_s);
    runner.setEnvironment(u"BRISVANE_UPDATE_MIN_RATE"_s, u"1000"_s);
    runner.setEnvironment(u"BRISVANE_UPDATE_RATE_WINDOW_S"_s, u"1"_s);
}

std::unique_ptr<TestFolder> TestUpdateInstall::programFolder(const QString &release)
{
    auto folder = std::make_unique<TestFolder>(
        true, QString::fromUtf8(release == u"3.0.1.8"_s ? BRISVANE_IMAGE_DIR_EARLIER : BRISVANE_IMAGE_DIR));
    // No update server unless the test names one.
    folder->writeFile(u"Gsys.ini"_s, "[chis]\r\nSubSys=Tallowmere\r\n");
    return folder;
}

bool TestUpdateInstall::startsToTheLogin(const TestFolder &folder, const QString &locks, const QByteArray &gsys,
                                         QStringList *boxes)
{
    if (!gsys.isEmpty())
        folder.writeFile(u"Gsys.ini"_s, gsys);
    folder.writeFile(u"user.dat.flag"_s, QByteArray());
    folder.writeFile(u"user.dat"_s, "not a login record\r\n");
    ProgramRunner runner(folder.path(), locks);
    setLimits(runner);
    runner.start({ProgramRunner::launchArgument()});
    if (const QString end = runner.unexpectedEnd(0, 30000); !end.isEmpty()) {
        qWarning("%s", qPrintable(end));
        return false;
    }
    QStringList texts;
    for (const QJsonObject &box : runner.dialogs())
        texts << box.value(u"text"_s).toString();
    if (boxes)
        *boxes = texts;
    if (texts.isEmpty() || texts.last() != LoginMarker) {
        qWarning("boxes: %s; output: %s", qPrintable(texts.join(u" | "_s)), qPrintable(runner.output()));
        return false;
    }
    return true;
}

bool TestUpdateInstall::startsAndHandsOver(const TestFolder &folder, const QString &locks, QString *why)
{
    ProgramRunner runner(folder.path(), locks);
    setLimits(runner);
    runner.start({ProgramRunner::launchArgument()});
    if (const QString end = runner.unexpectedEnd(0, 30000); !end.isEmpty()) {
        *why = end;
        return false;
    }
    if (!runner.dialogs().isEmpty()) {
        *why = u"the program showed a box"_s;
        return false;
    }
    // The updater leaves the hand-over record once it is done, whatever the outcome, and holds
    // the program's lock until it has ended: the next start must not find it still running.
    const QString lockPath = QDir(locks).filePath(QString::fromUtf16(UpdateList::MutexName) + u".lock"_s);
    const auto updaterEnded = [&] {
        FileLock probe(lockPath);
        return probe.tryLock() == FileLock::Outcome::Acquired;
    };
    if (!waitFor([&] {
            return !QFile::exists(folder.filePath(u"update/handover.ini"_s))
                   && (QFile::exists(folder.filePath(u"update/installed.ini"_s))
                       || QFile::exists(folder.filePath(u"update/refused.ini"_s)))
                   && updaterEnded();
        })) {
        *why = u"the updater did not finish: "_s + QString::fromUtf8(folder.readFile(u"update/relaylift.log"_s));
        return false;
    }
    return true;
}

void TestUpdateInstall::installOnceThenLogin_data()
{
    QTest::addColumn<QString>("release");
    // What a holder killed before it wrote its lock files, or while it wrote them, left in them.
    QTest::addColumn<QByteArray>("leftInLocks");
    QTest::newRow("3.0.2.9") << u"3.0.2.9"_s << QByteArray();
    QTest::newRow("3.0.1.8") << u"3.0.1.8"_s << QByteArray();
    QTest::newRow("3.0.2.9, lock files left empty") << u"3.0.2.9"_s << QByteArray("");
    QTest::newRow("3.0.1.8, lock files left garbled") << u"3.0.1.8"_s << QByteArray("\x01\xfe\n-17\n");
}

void TestUpdateInstall::installOnceThenLogin()
{
    QFETCH(QString, release);
    QFETCH(QByteArray, leftInLocks);
    auto folder = programFolder(release);
    QTemporaryDir locks;
    UpdateServer server;
    if (!leftInLocks.isNull()) {
        const QString lockFile = QString::fromUtf16(UpdateList::MutexName) + u".lock"_s;
        QVERIFY(folder->writeFile(lockFile, leftInLocks));
        QFile user(QDir(locks.path()).filePath(lockFile));
        QVERIFY(user.open(QIODevice::WriteOnly));
        QCOMPARE(user.write(leftInLocks), leftInLocks.size());
    }
    QVERIFY(folder->writeFile(u"a.dll"_s, "old a"));
    // The new program: the program itself with a mark at its end, which changes nothing in how it runs.
    // The updater is put in place by the install, with the other files: a new one is the updater
    // itself with a mark at its end, like the program.
    const QByteArray newProgram = folder->readFile(u"Tallowmere"_s) + "\n3.0.3.0 mark\n";
    const QByteArray newUpdater = folder->readFile(u"Relaylift"_s) + "\n3.0.3.0 mark\n";
    if (release == u"3.0.2.9"_s) {
        // The background download of an earlier run left a complete update.
        QVERIFY(folder->writeFile(u"update/update.ini"_s,
                                  gbk(u"[Tallowmere]\r\n版本号=3.0.3.0\r\n[a.dll]\r\n版本号=3.0.3.0\r\n"
                                      "[skins\\new.qss]\r\n版本号=3.0.3.0\r\n[Relaylift]\r\n版本号=3.0.3.0\r\n"_s)));
        QVERIFY(folder->writeFile(u"update/Relaylift"_s, newUpdater));
        QVERIFY(folder->writeFile(u"update/Tallowmere"_s, newProgram));
        QFile::setPermissions(folder->filePath(u"update/Tallowmere"_s), QFile::permissions(folder->filePath(u"Tallowmere"_s)));
        QVERIFY(folder->writeFile(u"update/a.dll"_s, "new a"));
        QVERIFY(folder->writeFile(u"update/skins/new.qss"_s, "QWidget {}"));
    } else {
        // The list brings a newer a.dll, a file missing here, and the current Main_UI.xml.
        server.setFile(u"Tallowmere.html"_s, gbk(u"[Main_UI.xml]\r\n版本号=3.0.1.8\r\n[a.dll]\r\n版本号=3.0.2.0\r\n"
                                                 "[skins\\new.qss]\r\n版本号=3.0.1.0\r\n[Relaylift]\r\n版本号=3.0.2.0\r\n"_s));
        server.setFile(u"Relaylift"_s, newUpdater);
        server.setFile(u"a.dll"_s, "new a");
        server.setFile(u"skins/new.qss"_s, "QWidget {}");
        QVERIFY(folder->writeFile(u"Gsys.ini"_s, server.gsysIni()));
    }
    const QByteArray mainUi = folder->readFile(u"Main_UI.xml"_s);

    QString why;
    QVERIFY2(startsAndHandsOver(*folder, locks.path(), &why), qPrintable(why));
    const QString log = QString::fromUtf8(folder->readFile(u"update/relaylift.log"_s));
    QVERIFY2(!log.contains(u"refused"_s), qPrintable(log));
    QCOMPARE(folder->readFile(u"a.dll"_s), QByteArray("new a"));
    QCOMPARE(folder->readFile(u"skins/new.qss"_s), QByteArray("QWidget {}"));
    QCOMPARE(folder->readFile(u"Main_UI.xml"_s), mainUi);
    QCOMPARE(folder->readFile(u"Relaylift"_s), newUpdater);
    QVERIFY(QFileInfo(folder->filePath(u"Relaylift"_s)).isExecutable());
    if (release == u"3.0.2.9"_s) {
        QCOMPARE(folder->readFile(u"Tallowmere"_s), newProgram);
        QVERIFY(QFileInfo(folder->filePath(u"Tallowmere"_s)).isExecutable());
    }

    // Two more starts: the login both times, nothing handed over or downloaded again.
    for (int start = 0; start < 2; ++start) {
        QStringList boxes;
        QVERIFY(startsToTheLogin(*folder, locks.path(), {}, &boxes));
        QCOMPARE(boxes, QStringList{LoginMarker});
    }
    QCOMPARE(QString::fromUtf8(folder->readFile(u"update/relaylift.log"_s)).count(u"installed"_s), 1);
    QVERIFY(!QFile::exists(folder->filePath(u"update/handover.ini"_s)));
    if (release == u"3.0.1.8"_s) {
        QCOMPARE(server.requests(u"a.dll"_s), 1);
        QCOMPARE(server.requests(u"Main_UI.xml"_s), 0);
        QCOMPARE(server.requests(u"Tallowmere.html"_s), 4);  // check and run, then a check at each start
    }
}

void TestUpdateInstall::refusedInstallThenLogin_data()
{
    QTest::addColumn<QString>("release");
    QTest::newRow("3.0.2.9") << u"3.0.2.9"_s;
    QTest::newRow("3.0.1.8") << u"3.0.1.8"_s;
}

void TestUpdateInstall::refusedInstallThenLogin()
{
    QFETCH(QString, release);
    auto folder = programFolder(release);
    QTemporaryDir locks;
    UpdateServer server;
    QVERIFY(folder->writeFile(u"a.dll"_s, "old a"));
    // "plugins" is a link to nowhere: the updater cannot make the folder its file needs, even as
    // the superuser, so it refuses the whole install.
    QVERIFY(QFile::link(folder->filePath(u"no-such-folder"_s), folder->filePath(u"plugins"_s)));
    // A new updater comes with the list: a refused install leaves the old one in place.
    const QByteArray updater = folder->readFile(u"Relaylift"_s);
    const QByteArray newUpdater = updater + "\n3.0.3.0 mark\n";
    if (release == u"3.0.2.9"_s) {
        QVERIFY(folder->writeFile(u"update/update.ini"_s,
                                  gbk(u"[Tallowmere]\r\n版本号=3.0.3.0\r\n[a.dll]\r\n版本号=3.0.3.0\r\n"
                                      "[plugins\\p.dat]\r\n版本号=3.0.3.0\r\n[Relaylift]\r\n版本号=3.0.3.0\r\n"_s)));
        QVERIFY(folder->writeFile(u"update/Relaylift"_s, newUpdater));
        QVERIFY(folder->writeFile(u"update/Tallowmere"_s, folder->readFile(u"Tallowmere"_s)));
        QVERIFY(folder->writeFile(u"update/a.dll"_s, "new a"));
        QVERIFY(folder->writeFile(u"update/plugins/p.dat"_s, "plugin"));
    } else {
        server.setFile(u"Tallowmere.html"_s,
                       gbk(u"[a.dll]\r\n版本号=3.0.2.0\r\n[plugins\\p.dat]\r\n版本号=3.0.2.0\r\n"
                           "[Relaylift]\r\n版本号=3.0.2.0\r\n"_s));
        server.setFile(u"Relaylift"_s, newUpdater);
        server.setFile(u"a.dll"_s, "new a");
        server.setFile(u"plugins/p.dat"_s, "plugin");
        QVERIFY(folder->writeFile(u"Gsys.ini"_s, server.gsysIni()));
    }
    const QByteArray program = folder->readFile(u"Tallowmere"_s);

    QString why;
    QVERIFY2(startsAndHandsOver(*folder, locks.path(), &why), qPrintable(why));
    QVERIFY(QFile::exists(folder->filePath(u"update/refused.ini"_s)));
    QVERIFY(folder->readFile(u"update/relaylift.log"_s).contains("refused: "));
    QCOMPARE(folder->readFile(u"a.dll"_s), QByteArray("old a"));
    QCOMPARE(folder->readFile(u"Tallowmere"_s), program);
    QCOMPARE(folder->readFile(u"Relaylift"_s), updater);

    // The next start says why, once; neither start hands the same list over again.
    for (int start = 0; start < 2; ++start) {
        QStringList boxes;
        QVERIFY(startsToTheLogin(*folder, locks.path(), {}, &boxes));
        if (start == 0) {
            QCOMPARE(boxes.size(), 2);
            QVERIFY2(boxes.first().startsWith(
                         u"升级文件安装失败,没能更新到最新版本!\r\ncannot make the folder of plugins/p.dat"_s),
                     qPrintable(boxes.first()));
            QCOMPARE(boxes.last(), LoginMarker);
        } else {
            QCOMPARE(boxes, QStringList{LoginMarker});
        }
    }
    QCOMPARE(folder->readFile(u"a.dll"_s), QByteArray("old a"));
    QCOMPARE(QString::fromUtf8(folder->readFile(u"update/relaylift.log"_s)).count(u"refused"_s), 1);
    if (release == u"3.0.1.8"_s)
        QCOMPARE(server.requests(u"a.dll"_s), 1);
}

void TestUpdateInstall::listNamingAFolder_data()
{
    QTest::addColumn<QString>("release");
    QTest::addColumn<QString>("name");
    QTest::newRow("3.0.2.9, an existing folder") << u"3.0.2.9"_s << u"db"_s;
    QTest::newRow("3.0.2.9, update itself") << u"3.0.2.9"_s << u"update"_s;
    QTest::newRow("3.0.1.8, an existing folder") << u"3.0.1.8"_s << u"db"_s;
    QTest::newRow("3.0.1.8, a file under a file") << u"3.0.1.8"_s << u"a.dll\\x"_s;
    QTest::newRow("3.0.2.9, a name the install stages by") << u"3.0.2.9"_s << u"Login.jpg.relaylift-new"_s;
    QTest::newRow("3.0.1.8, a name the install keeps by") << u"3.0.1.8"_s << u"About.jpg.relaylift-old"_s;
    QTest::newRow("3.0.2.9, through a folder link to elsewhere") << u"3.0.2.9"_s << u"ext\\evil.txt"_s;
    QTest::newRow("3.0.1.8, through a folder link to elsewhere") << u"3.0.1.8"_s << u"ext\\evil.txt"_s;
}

void TestUpdateInstall::listNamingAFolder()
{
    QFETCH(QString, release);
    QFETCH(QString, name);
    auto folder = programFolder(release);
    QTemporaryDir locks;
    UpdateServer server;
    // db/ holds the user's backups: a folder whose contents no start-up clears.
    QVERIFY(folder->writeFile(u"db/kept.txt"_s, "kept"));
    QVERIFY(folder->writeFile(u"a.dll"_s, "old a"));
    QTemporaryDir elsewhere;
    if (name.startsWith(u"ext"_s))
        QVERIFY(QFile::link(elsewhere.path(), folder->filePath(u"ext"_s)));
    const QString relative = QString(name).replace(u'\\', u'/');
    QByteArray gsys;
    if (release == u"3.0.2.9"_s) {
        QVERIFY(folder->writeFile(u"update/update.ini"_s, gbk(u"[Tallowmere]\r\n版本号=3.0.3.0\r\n["_s + name
                                                                + u"]\r\n版本号=3.0.3.0\r\n"_s)));
        QVERIFY(folder->writeFile(u"update/Tallowmere"_s, folder->readFile(u"Tallowmere"_s)));
        if (relative != u"update"_s)
            QVERIFY(folder->writeFile(u"update/"_s + relative, "a file for the folder"));
    } else {
        server.setFile(u"Tallowmere.html"_s, gbk(u"[a.dll]\r\n版本号=3.0.2.0\r\n["_s + name + u"]\r\n版本号=3.0.2.0\r\n"_s));
        server.setFile(u"a.dll"_s, "new a");
        server.setFile(relative, "a file for the folder");
        gsys = server.gsysIni();
    }
    const QByteArray list = folder->readFile(u"update/update.ini"_s);

    QStringList boxes;
    QVERIFY(startsToTheLogin(*folder, locks.path(), gsys, &boxes));
    if (release == u"3.0.2.9"_s) {
        QCOMPARE(boxes, QStringList{LoginMarker});
        // Not handed over; logged as the damaged list it is.
        QCOMPARE(folder->readFile(u"update/update.ini"_s), list);
        QString log;
        for (const QString &file : QDir(folder->filePath(u"log"_s)).entryList(QDir::Files))
            log += QString::fromUtf8(folder->readFile(u"log/"_s + file));
        QVERIFY2(log.contains(u"Code:30401,"_s), qPrintable(log));
    } else {
        QCOMPARE(boxes, (QStringList{u"读取升级配置文件失败..."_s, u"获取升级列表出错！"_s, LoginMarker}));
        QCOMPARE(server.requests(u"a.dll"_s), 0);
    }
    QVERIFY(QFileInfo(folder->filePath(u"db"_s)).isDir());
    QCOMPARE(folder->readFile(u"db/kept.txt"_s), QByteArray("kept"));
    QCOMPARE(folder->readFile(u"a.dll"_s), QByteArray("old a"));
    QVERIFY(!QFile::exists(folder->filePath(u"update/relaylift.log"_s)));
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestUpdateInstall::drippingServerEndsAtTheLogin_data()
{
    QTest::addColumn<QString>("dripped");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<qint64>("announced");
    QTest::newRow("the list") << u"Tallowmere.html"_s
                              << QStringList{u"连接升级服务器失败..."_s, u"获取升级列表出错！"_s, LoginMarker}
                              << qint64(0);
    // The dialog's run says it in its status pane; the login follows.
    QTest::newRow("a file") << u"a.dll"_s << QStringList{LoginMarker} << qint64(0);
    // A large stated size buys no time: the file still ends at the minimum rate.
    QTest::newRow("a file under a 200 MiB stated size")
        << u"a.dll"_s << QStringList{LoginMarker} << qint64(200) * 1024 * 1024;
    // Larger than any file a list brings: refused before any of it is received.
    QTest::newRow("a file under a 2 GiB stated size")
        << u"a.dll"_s << QStringList{LoginMarker} << qint64(2) * 1024 * 1024 * 1024;
}

void TestUpdateInstall::drippingServerEndsAtTheLogin()
{
    QFETCH(QString, dripped);
    QFETCH(QStringList, boxes);
    QFETCH(qint64, announced);
    auto folder = programFolder(u"3.0.1.8"_s);
    QTemporaryDir locks;
    UpdateServer server;
    server.setFile(u"Tallowmere.html"_s, gbk(u"[a.dll]\r\n版本号=3.0.2.0\r\n"_s));
    server.drip(dripped, announced);
    g_smallLimits = true;
    const auto restore = qScopeGuard([] { g_smallLimits = false; });
    QStringList shown;
    QVERIFY(startsToTheLogin(*folder, locks.path(), server.gsysIni(), &shown));
    QCOMPARE(shown, boxes);
    QVERIFY(!QFile::exists(folder->filePath(u"a.dll"_s)));
    QVERIFY(!QFile::exists(folder->filePath(u"update/a.dll"_s)));
    QVERIFY(!QFile::exists(folder->filePath(u"update/handover.ini"_s)));
}

void TestUpdateInstall::unrunnableProgramIsRefused_data()
{
    QTest::addColumn<QString>("release");
    QTest::addColumn<bool>("cutShort"); // else an error page
    QTest::newRow("3.0.2.9, an error page") << u"3.0.2.9"_s << false;
    QTest::newRow("3.0.1.8, an error page") << u"3.0.1.8"_s << false;
    QTest::newRow("3.0.2.9, the program cut short") << u"3.0.2.9"_s << true;
    QTest::newRow("3.0.1.8, the program cut short") << u"3.0.1.8"_s << true;
}

// A program file that is an error page, or the program cut short (its header intact), is
// refused before anything is replaced; the login follows, says why once, and the same list is
// not handed over again.
void TestUpdateInstall::unrunnableProgramIsRefused()
{
    QFETCH(QString, release);
    QFETCH(bool, cutShort);
    auto folder = programFolder(release);
    QTemporaryDir locks;
    UpdateServer server;
    QVERIFY(folder->writeFile(u"a.dll"_s, "old a"));
    const QByteArray errorPage = cutShort ? folder->readFile(u"Tallowmere"_s).left(1000000)
                                          : QByteArray("<html><body>500 Internal Server Error</body></html>");
    const QString why = cutShort
        ? u"the downloaded Tallowmere is cut short or damaged: its section table ends past the end"_s
        : u"the downloaded Tallowmere is not a program or library of this system"_s;
    QByteArray gsys;
    if (release == u"3.0.2.9"_s) {
        QVERIFY(folder->writeFile(u"update/update.ini"_s,
                                  gbk(u"[Tallowmere]\r\n版本号=3.0.3.0\r\n[a.dll]\r\n版本号=3.0.3.0\r\n"_s)));
        QVERIFY(folder->writeFile(u"update/Tallowmere"_s, errorPage));
        QVERIFY(folder->writeFile(u"update/a.dll"_s, "new a"));
    } else {
        server.setFile(u"Tallowmere.html"_s, gbk(u"[Tallowmere]\r\n版本号=3.0.2.0\r\n[a.dll]\r\n版本号=3.0.2.0\r\n"_s));
        server.setFile(u"Tallowmere"_s, errorPage);
        server.setFile(u"a.dll"_s, "new a");
        gsys = server.gsysIni();
    }
    const QByteArray program = folder->readFile(u"Tallowmere"_s);

    for (int start = 0; start < 2; ++start) {
        QStringList boxes;
        QVERIFY(startsToTheLogin(*folder, locks.path(), gsys, &boxes));
        if (start == 0) {
            QCOMPARE(boxes.size(), 2);
            QVERIFY2(boxes.first().startsWith(u"升级文件安装失败,没能更新到最新版本!\r\n"_s + why),
                     qPrintable(boxes.first()));
            QCOMPARE(boxes.last(), LoginMarker);
        } else
            QCOMPARE(boxes, QStringList{LoginMarker});
    }
    QCOMPARE(folder->readFile(u"Tallowmere"_s), program);
    QCOMPARE(folder->readFile(u"a.dll"_s), QByteArray("old a"));
    QVERIFY(QFile::exists(folder->filePath(u"update/refused.ini"_s)));
    QVERIFY(!QFile::exists(folder->filePath(u"update/handover.ini"_s)));
    if (release == u"3.0.1.8"_s)
        QCOMPARE(server.requests(u"Tallowmere"_s), 1);
}

QTEST_GUILESS_MAIN(TestUpdateInstall)
#include "tst_update_install.moc"
