// The earlier release's update before the login: the check that decides whether the update dialog
// comes, the dialog's run with its statuses and downloads, the hand-over to the updater, and the
// real program against the operator service.

#include "BuildInfo.h"
#include "Dialogs.h"
#include "ForegroundUpdate.h"
#include "ForegroundUpdateRun.h"
#include "ForegroundUpdateThread.h"
#include "Launcher.h"
#include "OperatorSim.h"
#include "ProgramEnd.h"
#include "ProgramRunner.h"
#include "SaveLeftover.h"
#include "ProgramState.h"
#include "QuitRequest.h"
#include "ShownBoxes.h"
#include "TestFolder.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString Release = u"3.0.1.8"_s;

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

QByteArray gbk(const QString &text)
{
    QStringEncoder encoder("GBK");
    return encoder(text);
}

// The demo fixture whose list names four files, each with its own version, and a proxy that wants
// credentials.
QString writeFixture(const QString &folder)
{
    QFile in(OperatorSim::defaultFixture());
    in.open(QIODevice::ReadOnly);
    QJsonObject root = QJsonDocument::fromJson(in.readAll()).object();
    root.insert(u"update"_s, QJsonObject{
        {u"path"_s, u"/update/"_s}, {u"subSys"_s, u"Tallowmere"_s}, {u"version"_s, u"3.0.1.8"_s},
        {u"files"_s, QJsonArray{
            QJsonObject{{u"name"_s, u"Tallowmere.exe"_s}, {u"version"_s, u"3.0.1.10"_s}, {u"text"_s, u"program"_s}},
            QJsonObject{{u"name"_s, u"a.dll"_s}, {u"version"_s, u"3.0.2.0"_s}, {u"text"_s, u"new a"_s}},
            QJsonObject{{u"name"_s, u"skins\\b.qss"_s}, {u"version"_s, u"3.0.10.0"_s}, {u"text"_s, u"QWidget {}"_s}},
            QJsonObject{{u"name"_s, u"c.dat"_s}, {u"version"_s, u"3.0.1.0"_s}, {u"size"_s, 200000}}}}});
    root.insert(u"proxyCredential"_s, QJsonObject{{u"user"_s, u"proxyuser"_s}, {u"password"_s, u"proxypass"_s}});
    const QString path = folder + u"/earlier_update_fixture.json"_s;
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(QJsonDocument(root).toJson());
    return path;
}

// The dialog's two panes, as the update window has them.
struct DialogUnderTest
{
    QDialog dialog;
    QLabel *status = new QLabel(&dialog);
    QProgressBar *progress = new QProgressBar(&dialog);
    DialogUnderTest()
    {
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(status);
        layout->addWidget(progress);
    }
};

} // namespace

class TestEarlierUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noInitialWait();
    void withoutUpdateEntriesNothingIsAsked();
    void check_data();
    void check();
    void failedFetchShowsTwoBoxes_data();
    void failedFetchShowsTwoBoxes();
    void runDownloadsExactlyTheNeededFiles();
    void emptyBodyStopsTheRun();
    void killedDownloadLeavesNoPiece();
    void everyRequestGoesThroughTheProxy();
    void dialogHandsOverToTheUpdater();
    void handedOverVersionsAreCurrent_data();
    void handedOverVersionsAreCurrent();
    void unreadableRecordIsSaid();
    void updaterThatDoesNotStartLeavesTheProgramRunning();
    void programHandsOverBeforeTheLogin();
    void programWithTheDemoListGoesToTheLogin();

private:
    QStringList runThread(bool *ready = nullptr);
    void installFiles();

    QTemporaryDir m_fixtures;
    OperatorSim m_sim;
    std::unique_ptr<TestFolder> m_folder;
    QStringList m_launched;
    bool m_launchResult = true;
};

void TestEarlierUpdate::initTestCase()
{
    BuildInfo::setRelease(Release);
    QVERIFY2(m_sim.start(writeFixture(m_fixtures.path())), qPrintable(m_sim.errorText()));
    Dialogs::setTestMode(true);
    Launcher::setRecorder([this](const QString &kind, const QString &target, const QStringList &args) {
        m_launched << kind + u' ' + target + u' ' + args.join(u' ');
        return m_launchResult;
    });
}

void TestEarlierUpdate::init()
{
    m_sim.reset();
    Dialogs::reset();
    QuitRequest::resetForTests();
    m_launched.clear();
    m_launchResult = true;
    m_folder = std::make_unique<TestFolder>(false);
    writeFile(m_folder->filePath(u"Gsys.ini"_s), m_sim.gsysIni());
    LoginSettings.updateUsesProxy = false;
}

void TestEarlierUpdate::cleanup()
{
    // A quit request's pending loop end must not reach the next test's dialog.
    QCoreApplication::processEvents();
    QuitRequest::resetForTests();
}

// The installed files the list compares with: all but c.dat.
void TestEarlierUpdate::installFiles()
{
    writeFile(m_folder->filePath(u"Tallowmere.exe"_s), "old program");
    writeFile(m_folder->filePath(u"a.dll"_s), "old a");
    writeFile(m_folder->filePath(u"skins/b.qss"_s), "old b");
    // An updater that starts: the launch itself goes to the test's launcher.
    writeFile(m_folder->filePath(u"Relaylift"_s), "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(m_folder->filePath(u"Relaylift"_s),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QStringList TestEarlierUpdate::runThread(bool *ready)
{
    ForegroundUpdateThread thread(m_folder->path(), Release);
    QStringList statuses;
    bool handOver = false;
    QObject::connect(&thread, &ForegroundUpdateThread::statusChanged, &thread,
                     [&statuses](const QString &s) { statuses << s; });
    QObject::connect(&thread, &ForegroundUpdateThread::readyForUpdater, &thread, [&handOver] { handOver = true; });
    thread.start();
    while (!thread.wait(10))
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    if (ready)
        *ready = handOver;
    return statuses;
}

void TestEarlierUpdate::noInitialWait()
{
    BuildInfo::setRelease(u"3.0.2.9"_s);
    QCOMPARE(BuildInfo::initialWaitMilliseconds(), 1200);
    BuildInfo::setRelease(Release);
    QCOMPARE(BuildInfo::initialWaitMilliseconds(), 0);
}

void TestEarlierUpdate::withoutUpdateEntriesNothingIsAsked()
{
    writeFile(m_folder->filePath(u"Gsys.ini"_s), "[chis]\r\nSubSys=Tallowmere\r\n[update]\r\n");
    QCOMPARE(ForegroundUpdate::checkUpdateFiles(m_folder->path(), Release), 0);
    QCOMPARE(shownTexts(), QStringList());
    QVERIFY(m_sim.requests(u"UpdateList"_s).isEmpty());

    writeFile(m_folder->filePath(u"Gsys.ini"_s), "[chis]\r\nSubSys=\r\n[update]\r\nurl=\r\n");
    QCOMPARE(ForegroundUpdate::checkUpdateFiles(m_folder->path(), Release), 0);
    QCOMPARE(shownTexts(), QStringList{u"升级配置文件Gsys.ini参数配置错误!"_s});
    QVERIFY(m_sim.requests(u"UpdateList"_s).isEmpty());
}

void TestEarlierUpdate::check_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("result");
    // a.dll is installed; z.dat is not.
    QTest::newRow("3.0.1.10 is not newer") << u"[a.dll]\r\n版本号=3.0.1.10\r\n"_s << 0;
    QTest::newRow("the same release") << u"[a.dll]\r\n版本号=3.0.1.8\r\n"_s << 0;
    QTest::newRow("3.0.2.0") << u"[a.dll]\r\n版本号=3.0.2.0\r\n"_s << -1;
    QTest::newRow("3.0.10.0") << u"[a.dll]\r\n版本号=3.0.10.0\r\n"_s << -1;
    QTest::newRow("no version key") << u"[a.dll]\r\ndatetime=2030-01-01\r\n"_s << 0;
    QTest::newRow("a missing file, an old version") << u"[a.dll]\r\n版本号=3.0.1.0\r\n[z.dat]\r\n版本号=3.0.0.1\r\n"_s << -1;
    QTest::newRow("an empty list") << QString() << 0;
    QTest::newRow("a sub-folder") << u"[skins\\b.qss]\r\n版本号=3.0.1.1\r\n"_s << 0;
}

void TestEarlierUpdate::check()
{
    QFETCH(QString, list);
    QFETCH(int, result);
    installFiles();
    QVERIFY(m_sim.setCannedAnswer(u"UpdateList"_s, gbk(list)));
    const qsizetype before = m_sim.requests().size();
    QCOMPARE(ForegroundUpdate::checkUpdateFiles(m_folder->path(), Release), result);
    QCOMPARE(shownTexts(), QStringList());
    QCOMPARE(readFile(m_folder->filePath(u"update/update.ini"_s)), gbk(list));
    // One request, the list; the check downloads nothing.
    const QList<QJsonObject> requests = m_sim.requests().mid(before);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().value(u"operation"_s).toString(), u"UpdateList"_s);
}

void TestEarlierUpdate::failedFetchShowsTwoBoxes_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("firstBox");
    QTest::newRow("500") << u"http500"_s << QByteArray() << u"连接升级服务器失败..."_s;
    QTest::newRow("404") << u"http404"_s << QByteArray() << u"连接升级服务器失败..."_s;
    QTest::newRow("redirect not followed") << u"redirect"_s << QByteArray() << u"连接升级服务器失败..."_s;
    QTest::newRow("an error page") << QString() << QByteArray("<html><body>Service unavailable</body></html>")
                                   << u"读取升级配置文件失败..."_s;
    QTest::newRow("a name reaching outside") << QString() << QByteArray("[..\\x.dll]\r\nx=1\r\n")
                                             << u"读取升级配置文件失败..."_s;
    QTest::newRow("an absolute name") << QString() << QByteArray("[/etc/x]\r\nx=1\r\n") << u"读取升级配置文件失败..."_s;
}

void TestEarlierUpdate::failedFetchShowsTwoBoxes()
{
    QFETCH(QString, failure);
    QFETCH(QByteArray, answer);
    QFETCH(QString, firstBox);
    installFiles();
    writeFile(m_folder->filePath(u"update/update.ini"_s), "[kept]\r\n");
    if (failure.isEmpty())
        QVERIFY(m_sim.setCannedAnswer(u"UpdateList"_s, answer));
    else
        QVERIFY(m_sim.setFailure(u"UpdateList"_s, failure));
    QCOMPARE(ForegroundUpdate::checkUpdateFiles(m_folder->path(), Release), 0);
    QCOMPARE(shownTexts(), (QStringList{firstBox, u"获取升级列表出错！"_s}));
    QCOMPARE(Dialogs::shown().first().caption, u"提示"_s);
    QCOMPARE(Dialogs::shown().first().icon, Dialogs::Warning);
    // Nothing that came is written.
    QCOMPARE(readFile(m_folder->filePath(u"update/update.ini"_s)), QByteArray("[kept]\r\n"));
}

void TestEarlierUpdate::runDownloadsExactlyTheNeededFiles()
{
    installFiles();
    bool ready = false;
    const QStringList statuses = runThread(&ready);
    QCOMPARE(statuses, (QStringList{u"正在获取升级信息文件..."_s,
                                    u"比对Tallowmere.exe文件信息..."_s,
                                    u"比对a.dll文件信息..."_s, u"正在下载文件【a.dll】"_s,
                                    u"比对skins\\b.qss文件信息..."_s, u"正在下载文件【b.qss】"_s,
                                    u"正在下载文件【c.dat】"_s,
                                    u"程序已经下载完毕，等待更新..."_s}));
    QVERIFY(ready);
    QVERIFY(!QFile::exists(m_folder->filePath(u"update/Tallowmere.exe"_s)));
    QCOMPARE(readFile(m_folder->filePath(u"update/a.dll"_s)), QByteArray("new a"));
    QCOMPARE(readFile(m_folder->filePath(u"update/skins/b.qss"_s)), QByteArray("QWidget {}"));
    QCOMPARE(QFileInfo(m_folder->filePath(u"update/c.dat"_s)).size(), 200000);
    // The installed files stay for the updater to replace.
    QCOMPARE(readFile(m_folder->filePath(u"a.dll"_s)), QByteArray("old a"));
    QVERIFY(m_sim.requestsForPath(u"/update/Tallowmere.exe"_s).isEmpty());
    const QStringList leftovers = QDir(m_folder->filePath(u"update"_s)).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(leftovers.size(), 4);  // update.ini, handover.ini, a.dll, c.dat
    QCOMPARE(readFile(m_folder->filePath(u"update/handover.ini"_s)),
             gbk(u"[a.dll]\r\n版本号=3.0.2.0\r\n\r\n[skins\\b.qss]\r\n版本号=3.0.10.0\r\n\r\n[c.dat]\r\n版本号=3.0.1.0\r\n"_s));

    // Nothing newer: the run stops after its comparisons, without a hand-over.
    QVERIFY(m_sim.setCannedAnswer(u"UpdateList"_s, gbk(u"[a.dll]\r\n版本号=3.0.1.8\r\n"_s)));
    const QStringList again = runThread(&ready);
    QCOMPARE(again.last(), u"比对a.dll文件信息..."_s);
    QVERIFY(!ready);
}

void TestEarlierUpdate::emptyBodyStopsTheRun()
{
    installFiles();
    QVERIFY(m_sim.setFailure(u"/update/skins/b.qss"_s, u"empty"_s));
    const qsizetype before = m_sim.requestsForPath(u"/update/c.dat"_s).size();
    bool ready = true;
    const QStringList statuses = runThread(&ready);
    QCOMPARE(statuses.last(), u"升级文件下载失败,没能更新到最新版本!"_s);
    QVERIFY(!ready);
    // The file before it stays; the empty one is not written, and the run went no further.
    QVERIFY(QFile::exists(m_folder->filePath(u"update/a.dll"_s)));
    QVERIFY(!QFile::exists(m_folder->filePath(u"update/skins/b.qss"_s)));
    QCOMPARE(m_sim.requestsForPath(u"/update/c.dat"_s).size(), before);

    // An error status fails the same way.
    QVERIFY(m_sim.reset());
    QVERIFY(m_sim.setFailure(u"/update/a.dll"_s, u"http500"_s));
    QFile::remove(m_folder->filePath(u"update/a.dll"_s));
    QCOMPARE(runThread(&ready).last(), u"升级文件下载失败,没能更新到最新版本!"_s);
    QVERIFY(!QFile::exists(m_folder->filePath(u"update/a.dll"_s)));
}

// A download the program's end cut off left its temporary file beside the target; the next
// download of that file clears it, so update/ holds only what the list names.
void TestEarlierUpdate::killedDownloadLeavesNoPiece()
{
    installFiles();
    const QString piece = m_folder->filePath(u"update/a.dll.Ab12Cd"_s);
    QVERIFY(QDir().mkpath(QFileInfo(piece).absolutePath()));
    QVERIFY(SaveLeftover::write(piece, "new"));
    bool ready = false;
    const QStringList statuses = runThread(&ready);
    QVERIFY2(ready, qPrintable(statuses.join(u'|')));
    QVERIFY(!QFile::exists(piece));
    QCOMPARE(readFile(m_folder->filePath(u"update/a.dll"_s)), QByteArray("new a"));
}

void TestEarlierUpdate::everyRequestGoesThroughTheProxy()
{
    installFiles();
    const QUrl base(m_sim.baseUrl());
    LoginSettings.updateUsesProxy = true;
    LoginSettings.updateProxyServer = base.host();
    LoginSettings.updateProxyPort = QString::number(base.port());
    LoginSettings.updateProxyUser = u"proxyuser"_s;
    LoginSettings.updateProxyPassword = u"proxypass"_s;
    const qsizetype before = m_sim.requests().size();
    QCOMPARE(ForegroundUpdate::checkUpdateFiles(m_folder->path(), Release), -1);
    QCOMPARE(runThread().last(), u"程序已经下载完毕，等待更新..."_s);
    const QString credential = u"Basic "_s + QString::fromLatin1(QByteArray("proxyuser:proxypass").toBase64());
    const QList<QJsonObject> requests = m_sim.requests().mid(before);
    QCOMPARE(requests.size(), 5);  // the list twice, three files
    for (const QJsonObject &r : requests) {
        QVERIFY2(r.value(u"proxyTarget"_s).toString().contains(u"/update/"_s), qPrintable(r.value(u"path"_s).toString()));
        QCOMPARE(r.value(u"proxyAuthorization"_s).toString(), credential);
    }

    // A port that is not a number: the check fails without a crash, the run ends without a word.
    m_sim.reset();
    Dialogs::clearShown();
    const qsizetype after = m_sim.requests().size();
    LoginSettings.updateProxyPort = u"80a"_s;
    QCOMPARE(ForegroundUpdate::checkUpdateFiles(m_folder->path(), Release), 0);
    QCOMPARE(shownTexts(), (QStringList{u"连接升级服务器失败..."_s, u"获取升级列表出错！"_s}));
    QCOMPARE(runThread(), (QStringList{u"正在获取升级信息文件..."_s, u"连接升级服务器失败..."_s}));
    QCOMPARE(m_sim.requests().size(), after);
}

void TestEarlierUpdate::dialogHandsOverToTheUpdater()
{
    installFiles();
    // The updater beside the program is started to install what was downloaded.
    QVERIFY(m_sim.setCannedAnswer(u"UpdateList"_s, gbk(u"[a.dll]\r\n版本号=3.0.2.0\r\n"_s)));
    DialogUnderTest window;
    const int result = ForegroundUpdateRun::run({&window.dialog, window.status, window.progress}, m_folder->path(),
                                                Release, u"短信通升级程序"_s);
    QCOMPARE(result, 2);  // the quit request ended the dialog's loop
    QVERIFY(QuitRequest::isPending());
    QCOMPARE(window.dialog.windowTitle(), u"短信通升级程序"_s);
    QVERIFY(!(window.dialog.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(window.status->text(), u"程序已经下载完毕，等待更新..."_s);
    QCOMPARE(m_launched, QStringList{u"program "_s + m_folder->path() + u"Relaylift 1"_s});
    // The updater is told exactly what was downloaded, with its version.
    QCOMPARE(readFile(m_folder->filePath(u"update/handover.ini"_s)), gbk(u"[a.dll]\r\n版本号=3.0.2.0\r\n"_s));
}

// A version once handed over to the updater (installed or refused) is current from then on, even
// for a file that is missing: handing it over again would end every start before the login.
void TestEarlierUpdate::handedOverVersionsAreCurrent_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<int>("result");
    const QString list = u"[a.dll]\r\n版本号=3.0.2.0\r\n[z.dat]\r\n版本号=3.0.2.0\r\n"_s;
    QTest::newRow("installed") << u"update/installed.ini"_s
                               << u"[a.dll]\r\n版本号=3.0.2.0\r\n[z.dat]\r\n版本号=3.0.2.0\r\n"_s << list << 0;
    QTest::newRow("refused") << u"update/refused.ini"_s
                             << u"[a.dll]\r\n版本号=3.0.2.0\r\n[z.dat]\r\n版本号=3.0.2.0\r\n"_s << list << 0;
    QTest::newRow("an older version installed")
        << u"update/installed.ini"_s << u"[a.dll]\r\n版本号=3.0.1.9\r\n[z.dat]\r\n版本号=3.0.2.0\r\n"_s << list << -1;
    QTest::newRow("the missing file not recorded")
        << u"update/installed.ini"_s << u"[a.dll]\r\n版本号=3.0.2.0\r\n"_s << list << -1;
    // A list whose files carry no version: once refused, the same list is not handed over again.
    QTest::newRow("refused without versions")
        << u"update/refused.ini"_s << u"[z.dat]\r\n[c2.dll]\r\n"_s << u"[z.dat]\r\n[c2.dll]\r\n"_s << 0;
    QTest::newRow("refused without a version, now listed with one")
        << u"update/refused.ini"_s << u"[z.dat]\r\n"_s << u"[z.dat]\r\n版本号=3.0.2.0\r\n"_s << -1;
    QTest::newRow("refused, another file now listed")
        << u"update/refused.ini"_s << u"[z.dat]\r\n"_s << u"[z.dat]\r\n[c2.dll]\r\n"_s << -1;
}

void TestEarlierUpdate::handedOverVersionsAreCurrent()
{
    QFETCH(QString, record);
    QFETCH(QString, recorded);
    QFETCH(QString, listed);
    QFETCH(int, result);
    installFiles();
    writeFile(m_folder->filePath(record), gbk(recorded));
    QVERIFY(m_sim.setCannedAnswer(u"UpdateList"_s, gbk(listed)));
    QCOMPARE(ForegroundUpdate::checkUpdateFiles(m_folder->path(), Release), result);
    QCOMPARE(shownTexts(), QStringList());
}

// A record of what was handed over that cannot be read covers every list: the start says so,
// with what to do, at each start until it is mended, and goes on to the login.
void TestEarlierUpdate::unreadableRecordIsSaid()
{
    installFiles();
    QVERIFY(QDir().mkpath(m_folder->filePath(u"update/installed.ini/kept"_s)));
    QVERIFY(m_sim.setCannedAnswer(u"UpdateList"_s, gbk(u"[a.dll]\r\n版本号=3.0.2.0\r\n"_s)));
    QCOMPARE(ForegroundUpdate::checkUpdateFiles(m_folder->path(), Release), 0);
    const QStringList shown = shownTexts();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(u"升级记录无法读取"_s) && shown.first().contains(u"installed.ini"_s),
             qPrintable(shown.first()));
}

void TestEarlierUpdate::updaterThatDoesNotStartLeavesTheProgramRunning()
{
    installFiles();
    QVERIFY(m_sim.setCannedAnswer(u"UpdateList"_s, gbk(u"[a.dll]\r\n版本号=3.0.2.0\r\n"_s)));
    m_launchResult = false;
    DialogUnderTest window;
    QCOMPARE(ForegroundUpdateRun::run({&window.dialog, window.status, window.progress}, m_folder->path(), Release,
                                      u"升级程序"_s),
             1);
    QVERIFY(!QuitRequest::isPending());
    QCOMPARE(m_launched.size(), 1);
    // Nothing was handed over: the next start tries again.
    QVERIFY(!QFile::exists(m_folder->filePath(u"update/handover.ini"_s)));
    QCOMPARE(ForegroundUpdate::checkUpdateFiles(m_folder->path(), Release), -1);

    // A failed run closes the dialog the same way, and nothing is started.
    m_launched.clear();
    QVERIFY(m_sim.reset());
    QVERIFY(m_sim.setFailure(u"UpdateList"_s, u"http500"_s));
    QCOMPARE(ForegroundUpdateRun::run({&window.dialog, window.status, window.progress}, m_folder->path(), Release,
                                      u"升级程序"_s),
             1);
    QCOMPARE(window.status->text(), u"连接升级服务器失败..."_s);
    QVERIFY(m_launched.isEmpty());
}

void TestEarlierUpdate::programHandsOverBeforeTheLogin()
{
    TestFolder folder(true, QStringLiteral(BRISVANE_IMAGE_DIR_EARLIER));
    writeFile(folder.filePath(u"Gsys.ini"_s), m_sim.gsysIni());
    writeFile(folder.filePath(u"WebParams.ini"_s), m_sim.webParamsIni());
    QVERIFY(m_sim.setCannedAnswer(u"UpdateList"_s, gbk(u"[a.dll]\r\n版本号=3.0.2.0\r\n"_s)));
    const QString stub = folder.filePath(u"Relaylift"_s);
    writeFile(stub,
              ("#!/bin/sh\n[ \"$1\" = --load-check ] && exit 0\necho \"$@\" > '" +
               folder.filePath(u"relaylift-args.txt"_s).toUtf8() + "'\n"));
    QFile::setPermissions(stub, QFile::permissions(stub) | QFileDevice::ExeOwner);
    const qsizetype lists = m_sim.requests(u"UpdateList"_s).size();
    const qsizetype logins = m_sim.requests(u"Login"_s).size();
    QTemporaryDir locks;
    ProgramRunner runner(folder.path(), locks.path());
    runner.start({ProgramRunner::launchArgument()});
    VERIFY_PROGRAM_END(runner.unexpectedEnd());
    QTRY_VERIFY(QFile::exists(folder.filePath(u"relaylift-args.txt"_s)));
    QCOMPARE(readFile(folder.filePath(u"relaylift-args.txt"_s)), QByteArray("1\n"));
    QCOMPARE(readFile(folder.filePath(u"update/a.dll"_s)), QByteArray("new a"));
    QCOMPARE(readFile(folder.filePath(u"update/handover.ini"_s)), gbk(u"[a.dll]\r\n版本号=3.0.2.0\r\n"_s));
    // The check and the dialog's run each fetched the list; no login was tried.
    QCOMPARE(m_sim.requests(u"UpdateList"_s).size(), lists + 2);
    QCOMPARE(m_sim.requests(u"Login"_s).size(), logins);
    QCOMPARE(runner.dialogs().size(), 0);
    // This release keeps no log.
    QVERIFY(!QFileInfo::exists(folder.filePath(u"log/Tallowmere.log"_s)));
}

void TestEarlierUpdate::programWithTheDemoListGoesToTheLogin()
{
    // The shipped Gsys.ini of this release names its own list, which the demo service keeps at
    // this release: the login comes, and no download starts an endless round of updates.
    OperatorSim demo;
    QVERIFY2(demo.start(), qPrintable(demo.errorText()));
    TestFolder folder(true, QStringLiteral(BRISVANE_IMAGE_DIR_EARLIER));
    QByteArray gsys = readFile(folder.filePath(u"Gsys.ini"_s));
    QVERIFY(gsys.contains("SubSys=Tallowmere3018"));
    gsys.replace("http://127.0.0.1:8731/", (demo.baseUrl() + u'/').toUtf8());
    writeFile(folder.filePath(u"Gsys.ini"_s), gsys);
    writeFile(folder.filePath(u"WebParams.ini"_s), demo.webParamsIni());
    // The login is seen through a damaged login history: showing the login window says so and
    // ends the program by itself.
    writeFile(folder.filePath(u"user.dat.flag"_s), QByteArray());
    writeFile(folder.filePath(u"user.dat"_s), "not a login record\r\n");
    QTemporaryDir locks;
    ProgramRunner runner(folder.path(), locks.path());
    runner.start({ProgramRunner::launchArgument()});
    VERIFY_PROGRAM_END(runner.unexpectedEnd());
    QCOMPARE(demo.requestsForPath(u"/update/Tallowmere3018.html"_s).size(), 1);
    QVERIFY(demo.requests(u"UpdateFile"_s).isEmpty());
    QCOMPARE(runner.dialogs().size(), 1);
    QCOMPARE(runner.dialogs().constFirst().value(u"text"_s).toString(), u"应用程序需要重新启动!"_s);
    QVERIFY(!QFile::exists(folder.filePath(u"update/Main_UI.xml"_s)));
    runner.kill();
}

QTEST_MAIN(TestEarlierUpdate)
#include "tst_earlier_update.moc"
