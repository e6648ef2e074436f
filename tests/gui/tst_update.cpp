// The background update against the operator service: what the user sees in the status pane,
// what lands in update/, and what a failure leaves; and the hand-over to the updater at the
// next start of the real program.

#include "Log.h"
#include "OperatorSim.h"
#include "ProgramEnd.h"
#include "ProgramRunner.h"
#include "ProgramState.h"
#include "TestFolder.h"
#include "UpdateDownload.h"
#include "UpdateList.h"
#include "UpdateServer.h"
#include "UpdateThread.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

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

// The demo fixture with an update of the given version bringing three files, and a proxy that
// wants credentials.
QString writeFixture(const QString &folder, const QString &version)
{
    QFile in(OperatorSim::defaultFixture());
    in.open(QIODevice::ReadOnly);
    QJsonObject root = QJsonDocument::fromJson(in.readAll()).object();
    root.insert(u"update"_s, QJsonObject{
        {u"path"_s, u"/update/"_s}, {u"subSys"_s, u"Tallowmere"_s}, {u"version"_s, version},
        {u"files"_s, QJsonArray{QJsonObject{{u"name"_s, u"Tallowmere"_s}, {u"size"_s, 300000}},
                                QJsonObject{{u"name"_s, u"a.dll"_s}, {u"text"_s, u"new a"_s}},
                                QJsonObject{{u"name"_s, u"skins\\blue.qss"_s}, {u"text"_s, u"QWidget {}"_s}}}}});
    root.insert(u"proxyCredential"_s, QJsonObject{{u"user"_s, u"proxyuser"_s}, {u"password"_s, u"proxypass"_s}});
    const QString path = folder + u"/update_fixture_"_s + version + u".json"_s;
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(QJsonDocument(root).toJson());
    return path;
}

} // namespace

class TestUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void newerListDownloadsEveryFile();
    void newerListKeepsTheUpdaterLog();
    void failures_data();
    void failures();
    void missingFileAloneIsFetchedUnderTheSameVersion();
    void badFilesAreNeverPresent_data();
    void badFilesAreNeverPresent();
    void filesGoThroughTheProxyTheListDoesNot();
    void unsafeNamesNeverLeaveTheFolder();
    void nextStartHandsOver_data();
    void nextStartHandsOver();
    void handedOverListIsNotFetchedAgain_data();
    void handedOverListIsNotFetchedAgain();
    void unreadableRecordIsSaid();
    void listNamingAFolderIsDamaged_data();
    void listNamingAFolderIsDamaged();
    void callsEndAtTheirLimit_data();
    void callsEndAtTheirLimit();
    void updaterIsLeftToTheInstall_data();
    void updaterIsLeftToTheInstall();

private:
    QStringList run(const QString &folder);

    QTemporaryDir m_fixtures;
    OperatorSim m_sim;
    std::unique_ptr<TestFolder> m_folder;
    QStringList m_log;
};

void TestUpdate::initTestCase()
{
    QVERIFY2(m_sim.start(writeFixture(m_fixtures.path(), u"3.0.3.0"_s)), qPrintable(m_sim.errorText()));
    Log::setSink([this](Log::Level, const QString &text) { m_log << text; });
}

void TestUpdate::init()
{
    m_sim.reset();
    m_log.clear();
    m_folder = std::make_unique<TestFolder>(false);
    writeFile(m_folder->filePath(u"Gsys.ini"_s), m_sim.gsysIni());
    LoginSettings.updateUsesProxy = false;
}

void TestUpdate::cleanupTestCase()
{
    Log::setSink({});
}

QStringList TestUpdate::run(const QString &folder)
{
    UpdateThread thread(folder, u"3.0.2.9"_s);
    QStringList statuses;
    QObject::connect(&thread, &UpdateThread::statusChanged, &thread, [&statuses](const QString &s) { statuses << s; });
    thread.start();
    while (!thread.wait(10))
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return statuses;
}

void TestUpdate::newerListDownloadsEveryFile()
{
    const QStringList statuses = run(m_folder->path());
    QCOMPARE(statuses, (QStringList{u"正在获取升级信息文件..."_s, u"正在下载文件【Tallowmere】"_s,
                                    u"正在下载文件【a.dll】"_s, u"正在下载文件【blue.qss】"_s,
                                    u"程序已经下载完毕，等待更新..."_s}));
    for (const QString &s : statuses)
        QVERIFY(m_log.contains(u"Code:44901,执行[TUpdateThread.ShowUpgradeTxt],"_s + s));
    const QByteArray list = readFile(m_folder->filePath(u"temp/update.ini"_s));
    QVERIFY(list.contains("[Tallowmere]"));
    QCOMPARE(readFile(m_folder->filePath(u"update/update.ini"_s)), list);
    QCOMPARE(readFile(m_folder->filePath(u"update/a.dll"_s)), QByteArray("new a"));
    QCOMPARE(readFile(m_folder->filePath(u"update/skins/blue.qss"_s)), QByteArray("QWidget {}"));
    QCOMPARE(QFileInfo(m_folder->filePath(u"update/Tallowmere"_s)).size(), 300000);
    QVERIFY(m_sim.requestsForPath(u"/update/Tallowmere"_s).value(0).value(u"md5"_s).toString()
            == QString::fromLatin1(QCryptographicHash::hash(readFile(m_folder->filePath(u"update/Tallowmere"_s)),
                                                            QCryptographicHash::Md5).toHex()));
}

// A newer list empties update/ of what an older list left, but the updater's log of earlier
// installs stays.
void TestUpdate::newerListKeepsTheUpdaterLog()
{
    writeFile(m_folder->filePath(u"update/stale.dll"_s), "from an older list");
    writeFile(m_folder->filePath(u"update/old/skin.qss"_s), "from an older list");
    const QByteArray log = "2026-01-02 03:04:05 installed release 3.0.1.0\n";
    writeFile(m_folder->filePath(u"update/relaylift.log"_s), log);
    run(m_folder->path());
    QVERIFY(!QFile::exists(m_folder->filePath(u"update/stale.dll"_s)));
    QVERIFY(!QFile::exists(m_folder->filePath(u"update/old"_s)));
    QCOMPARE(readFile(m_folder->filePath(u"update/a.dll"_s)), QByteArray("new a"));
    QCOMPARE(readFile(m_folder->filePath(u"update/relaylift.log"_s)), log);
}

void TestUpdate::failures_data()
{
    QTest::addColumn<QByteArray>("gsys");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QString>("logged");
    QTest::newRow("no update entry") << QByteArray("[chis]\r\nSubSys=Tallowmere\r\n") << QStringList{} << QString();
    QTest::newRow("SubSys and URL empty") << QByteArray("[chis]\r\nSubSys=\r\n[update]\r\nurl=\r\n")
                                          << QStringList{u"升级配置文件Gsys.ini参数配置错误!"_s} << QString();
    QTest::newRow("server down") << QByteArray("[chis]\r\nSubSys=Tallowmere\r\n[update]\r\nurl=http://127.0.0.1:1/update/\r\n")
                                 << QStringList{u"正在获取升级信息文件..."_s, u"连接升级服务器失败."_s} << u"Code:53001,"_s;
}

void TestUpdate::failures()
{
    QFETCH(QByteArray, gsys);
    QFETCH(QStringList, statuses);
    QFETCH(QString, logged);
    writeFile(m_folder->filePath(u"Gsys.ini"_s), gsys);
    writeFile(m_folder->filePath(u"update/update.ini"_s), "[Tallowmere.exe]\r\nx=1\r\n");
    const qsizetype before = m_sim.requestsForPath(u"/update/Tallowmere.html"_s).size();
    QCOMPARE(run(m_folder->path()), statuses);
    QCOMPARE(readFile(m_folder->filePath(u"update/update.ini"_s)), QByteArray("[Tallowmere.exe]\r\nx=1\r\n"));
    if (statuses.isEmpty())
        QCOMPARE(m_sim.requestsForPath(u"/update/Tallowmere.html"_s).size(), before);
    if (!logged.isEmpty())
        QVERIFY(!m_log.filter(logged).isEmpty());
}

void TestUpdate::missingFileAloneIsFetchedUnderTheSameVersion()
{
    QVERIFY(run(m_folder->path()).last() == u"程序已经下载完毕，等待更新..."_s);
    QFile::remove(m_folder->filePath(u"update/a.dll"_s));
    writeFile(m_folder->filePath(u"update/keep.txt"_s), "not listed");
    const qsizetype exeBefore = m_sim.requestsForPath(u"/update/Tallowmere"_s).size();
    const QStringList statuses = run(m_folder->path());
    QCOMPARE(statuses, (QStringList{u"正在获取升级信息文件..."_s, u"正在下载文件【a.dll】"_s,
                                    u"程序已经下载完毕，等待更新..."_s}));
    // Nothing was cleared: the same version is no newer list.
    QVERIFY(QFile::exists(m_folder->filePath(u"update/keep.txt"_s)));
    QCOMPARE(m_sim.requestsForPath(u"/update/Tallowmere"_s).size(), exeBefore);
}

void TestUpdate::badFilesAreNeverPresent_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("empty body") << u"empty"_s;
    QTest::newRow("cut short") << u"truncated"_s;
    QTest::newRow("404") << u"http404"_s;
}

void TestUpdate::badFilesAreNeverPresent()
{
    QFETCH(QString, mode);
    QVERIFY(m_sim.setFailure(u"/update/a.dll"_s, mode));
    const QStringList statuses = run(m_folder->path());
    const QString url = m_sim.updateBaseUrl() + u"a.dll"_s;
    QVERIFY2(statuses.contains(u"升级文件["_s + url + u"]下载失败,没能更新到最新版本!"_s), qPrintable(statuses.join(u'|')));
    QVERIFY(!statuses.contains(u"程序已经下载完毕，等待更新..."_s));
    QVERIFY(!QFile::exists(m_folder->filePath(u"update/a.dll"_s)));
    QCOMPARE(QDir(m_folder->filePath(u"update"_s)).entryList(QDir::Files).filter(u"part"_s), QStringList());
}

void TestUpdate::filesGoThroughTheProxyTheListDoesNot()
{
    const QUrl base(m_sim.baseUrl());
    // The list names the update server at an address only the proxy can reach.
    writeFile(m_folder->filePath(u"Gsys.ini"_s), m_sim.gsysIni());
    LoginSettings.updateUsesProxy = true;
    LoginSettings.updateProxyServer = base.host();
    LoginSettings.updateProxyPort = QString::number(base.port());
    LoginSettings.updateProxyUser = u"proxyuser"_s;
    LoginSettings.updateProxyPassword = u"proxypass"_s;
    QCOMPARE(run(m_folder->path()).last(), u"程序已经下载完毕，等待更新..."_s);
    const QList<QJsonObject> listRequests = m_sim.requestsForPath(u"/update/Tallowmere.html"_s);
    QVERIFY(!listRequests.last().contains(u"proxyTarget"_s));
    const QJsonObject file = m_sim.requestsForPath(u"/update/a.dll"_s).last();
    QVERIFY(file.value(u"proxyTarget"_s).toString().endsWith(u"/update/a.dll"_s));
    QCOMPARE(file.value(u"proxyAuthorization"_s).toString(),
             u"Basic "_s + QString::fromLatin1(QByteArray("proxyuser:proxypass").toBase64()));

    // A port that is not a number ends the run without an exception and without more status.
    m_log.clear();
    QFile::remove(m_folder->filePath(u"update/a.dll"_s));
    LoginSettings.updateProxyPort = u"80a"_s;
    const QStringList statuses = run(m_folder->path());
    QCOMPARE(statuses.last(), u"正在下载文件【a.dll】"_s);
    QVERIFY(!m_log.filter(u"Code:25301,"_s).isEmpty());
}

void TestUpdate::unsafeNamesNeverLeaveTheFolder()
{
    QVERIFY(m_sim.setCannedAnswer(u"UpdateList"_s, gbk(u"[Tallowmere]\r\n版本号=3.0.4.0\r\n[..\\x]\r\n[/etc/x]\r\n[C:\\x]\r\n"_s)));
    writeFile(m_folder->filePath(u"update/update.ini"_s), gbk(u"[Tallowmere]\r\n版本号=3.0.3.0\r\n"_s));
    const QStringList statuses = run(m_folder->path());
    QCOMPARE(statuses.last(), u"读取升级配置文件失败..."_s);
    QVERIFY(!m_log.filter(u"Code:58401,"_s).isEmpty());
    QCOMPARE(readFile(m_folder->filePath(u"update/update.ini"_s)), gbk(u"[Tallowmere]\r\n版本号=3.0.3.0\r\n"_s));
    QVERIFY(!QFile::exists(m_folder->filePath(u"x"_s)));
}

void TestUpdate::nextStartHandsOver_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("updater");
    QTest::addColumn<bool>("handedOverBefore");
    QTest::addColumn<bool>("handsOver");
    QTest::addColumn<QString>("told");
    QTest::newRow("complete and newer") << u"3.0.3.0"_s << true << false << true << QString();
    QTest::newRow("the running release") << u"3.0.2.9"_s << true << false << false << QString();
    QTest::newRow("no updater") << u"3.0.3.0"_s << false << false << false << QString();
    // The updater never began (or was killed before it replaced anything): refused, and told.
    QTest::newRow("handed over at the last start")
        << u"3.0.3.0"_s << true << true << false << u"the install was interrupted before any file was replaced"_s;
    // Refused before the hand-over: the login follows at once, and says why.
    QTest::newRow("a program this system cannot run")
        << u"3.0.3.0"_s << true << false << false
        << u"the downloaded Tallowmere is not a program or library of this system"_s;
}

// Only the hand-over is under test here, so the updater is a stub that notes its arguments. The
// login is seen through a damaged login history: showing the login window says so and ends the
// program by itself.
void TestUpdate::nextStartHandsOver()
{
    QFETCH(QString, version);
    QFETCH(bool, updater);
    QFETCH(bool, handedOverBefore);
    QFETCH(bool, handsOver);
    QFETCH(QString, told);
    TestFolder folder(true);
    // No server for the background run of this start.
    writeFile(folder.filePath(u"Gsys.ini"_s), "[chis]\r\nSubSys=Tallowmere\r\n");
    const QByteArray list = gbk(u"[Tallowmere]\r\n版本号="_s + version + u"\r\n[a.dll]\r\n"_s);
    writeFile(folder.filePath(handedOverBefore ? u"update/handover.ini"_s : u"update/update.ini"_s), list);
    // A program of this system: the program itself.
    writeFile(folder.filePath(u"update/Tallowmere"_s),
              told.contains(u"not a program"_s) ? QByteArray("<html><body>Not Found</body></html>")
                                                : readFile(folder.filePath(u"Tallowmere"_s)));
    writeFile(folder.filePath(u"update/a.dll"_s), "new");
    writeFile(folder.filePath(u"user.dat.flag"_s), QByteArray());
    writeFile(folder.filePath(u"user.dat"_s), "not a login record\r\n");
    const QString stub = folder.filePath(u"Relaylift"_s);
    QFile::remove(stub);
    if (updater) {
        writeFile(stub,
                  ("#!/bin/sh\n[ \"$1\" = --load-check ] && exit 0\necho \"$@\" > '" +
                   folder.filePath(u"relaylift-args.txt"_s).toUtf8() + "'\n"));
        QFile::setPermissions(stub, QFile::permissions(stub) | QFileDevice::ExeOwner);
    }
    QTemporaryDir locks;
    ProgramRunner runner(folder.path(), locks.path());
    runner.start({ProgramRunner::launchArgument()});
    VERIFY_PROGRAM_END(runner.unexpectedEnd());
    QStringList boxes;
    for (const QJsonObject &box : runner.dialogs())
        boxes << box.value(u"text"_s).toString();
    if (handsOver) {
        QCOMPARE(boxes, QStringList());
        QTRY_VERIFY(QFile::exists(folder.filePath(u"relaylift-args.txt"_s)));
        QCOMPARE(readFile(folder.filePath(u"relaylift-args.txt"_s)), QByteArray("1\n"));
        // The list was handed over: no later start hands it over again.
        QVERIFY(!QFile::exists(folder.filePath(u"update/update.ini"_s)));
        QCOMPARE(readFile(folder.filePath(u"update/handover.ini"_s)), list);
    } else {
        QStringList expected{u"应用程序需要重新启动!"_s};
        if (!told.isEmpty())
            expected.prepend(u"升级文件安装失败,没能更新到最新版本!\r\n"_s + told);
        QCOMPARE(boxes, expected);
        QVERIFY(!QFile::exists(folder.filePath(u"relaylift-args.txt"_s)));
        // A refused list stays refused: it is not handed over at a later start.
        QCOMPARE(QFile::exists(folder.filePath(u"update/refused.ini"_s)), !told.isEmpty());
    }
}

// A list that was handed over to the updater is not downloaded again, installed or refused; a
// newer one is.
void TestUpdate::handedOverListIsNotFetchedAgain_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("downloads");
    QTest::newRow("installed") << u"update/installed.ini"_s << u"3.0.3.0"_s << false;
    QTest::newRow("refused") << u"update/refused.ini"_s << u"3.0.3.0"_s << false;
    QTest::newRow("handed over, never finished") << u"update/handover.ini"_s << u"3.0.3.0"_s << false;
    QTest::newRow("an older one installed") << u"update/installed.ini"_s << u"3.0.2.10"_s << true;
}

void TestUpdate::handedOverListIsNotFetchedAgain()
{
    QFETCH(QString, record);
    QFETCH(QString, version);
    QFETCH(bool, downloads);
    writeFile(m_folder->filePath(record), gbk(u"[Tallowmere]\r\n版本号="_s + version + u"\r\n"_s));
    const qsizetype before = m_sim.requestsForPath(u"/update/a.dll"_s).size();
    const QStringList statuses = run(m_folder->path());
    QCOMPARE(m_sim.requestsForPath(u"/update/a.dll"_s).size(), before + (downloads ? 1 : 0));
    QCOMPARE(QFile::exists(m_folder->filePath(u"update/update.ini"_s)), downloads);
    if (!downloads)
        QCOMPARE(statuses, QStringList{u"正在获取升级信息文件..."_s});
}

// A record of what was handed over that cannot be read stops the update with why and what to
// do, never in silence.
void TestUpdate::unreadableRecordIsSaid()
{
    QVERIFY(QDir().mkpath(m_folder->filePath(u"update/installed.ini/kept"_s)));
    const qsizetype before = m_sim.requestsForPath(u"/update/a.dll"_s).size();
    const QStringList statuses = run(m_folder->path());
    QCOMPARE(m_sim.requestsForPath(u"/update/a.dll"_s).size(), before);
    QVERIFY(!statuses.isEmpty());
    QVERIFY2(statuses.last().startsWith(u"升级记录无法读取"_s) && statuses.last().contains(u"installed.ini"_s) &&
                 statuses.last().contains(u"请删除或改名"_s),
             qPrintable(statuses.join(u" | "_s)));
}

// A listed name that is a folder of the program folder, or needs a file as its folder, damages
// the list: nothing is cleared or downloaded.
void TestUpdate::listNamingAFolderIsDamaged_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("an existing folder") << u"db"_s;
    QTest::newRow("update itself") << u"update"_s;
    QTest::newRow("under an existing file") << u"a.dll\\x"_s;
}

void TestUpdate::listNamingAFolderIsDamaged()
{
    QFETCH(QString, name);
    writeFile(m_folder->filePath(u"db/kept.txt"_s), "kept");
    writeFile(m_folder->filePath(u"a.dll"_s), "old a");
    QVERIFY(m_sim.setCannedAnswer(u"UpdateList"_s, gbk(u"[Tallowmere]\r\n版本号=3.0.4.0\r\n["_s + name + u"]\r\n"_s)));
    writeFile(m_folder->filePath(u"update/update.ini"_s), gbk(u"[Tallowmere]\r\n版本号=3.0.3.0\r\n"_s));
    writeFile(m_folder->filePath(u"update/Tallowmere"_s), "downloaded");
    const QStringList statuses = run(m_folder->path());
    QCOMPARE(statuses.last(), u"读取升级配置文件失败..."_s);
    QVERIFY(!m_log.filter(u"Code:58401,"_s).isEmpty());
    QCOMPARE(readFile(m_folder->filePath(u"update/update.ini"_s)), gbk(u"[Tallowmere]\r\n版本号=3.0.3.0\r\n"_s));
    QCOMPARE(readFile(m_folder->filePath(u"update/Tallowmere"_s)), QByteArray("downloaded"));
    QCOMPARE(readFile(m_folder->filePath(u"db/kept.txt"_s)), QByteArray("kept"));
    QCOMPARE(readFile(m_folder->filePath(u"a.dll"_s)), QByteArray("old a"));
}

// The list has a whole-call limit and a file a minimum rate: a server that drips its answer is
// given up (at limits made small here) and reported as the failure it is, whatever size it
// states; a large file that arrives at a fair rate is not cut.
void TestUpdate::callsEndAtTheirLimit_data()
{
    QTest::addColumn<QString>("slow");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("lastStatus");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<qint64>("announced");
    const QString fileFailed = u"升级文件[%1a.dll]下载失败,没能更新到最新版本!"_s;
    QTest::newRow("dripped list") << u"Tallowmere.html"_s << u"drip"_s << u"连接升级服务器失败."_s << u"Code:53001,"_s
                                  << qint64(0);
    const QString tooSlow = u"Code:25301,执行[TUpdateThread.Download]时发生错误,less than 1000 bytes a second for 1 s"_s;
    QTest::newRow("dripped file") << u"a.dll"_s << u"drip"_s << fileFailed << tooSlow << qint64(0);
    // The size the server states buys it no time: at the minimum rate 200 MiB would take days.
    QTest::newRow("file dripped under a large stated size")
        << u"a.dll"_s << u"drip"_s << fileFailed << tooSlow << qint64(200) * 1024 * 1024;
    // Larger than a release's file: refused before any of it is received.
    QTest::newRow("file stated larger than any a list brings")
        << u"a.dll"_s << u"drip"_s << fileFailed
        << u"Code:25301,执行[TUpdateThread.Download]时发生错误,answer larger than %1 bytes"_s.arg(UpdateList::MaxFileBytes)
        << qint64(2) * 1024 * 1024 * 1024;
    QTest::newRow("large file at a fair rate")
        << u"a.dll"_s << u"pace"_s << u"程序已经下载完毕，等待更新..."_s << QString() << qint64(0);
}

void TestUpdate::callsEndAtTheirLimit()
{
    QFETCH(QString, slow);
    QFETCH(QString, how);
    QFETCH(QString, lastStatus);
    QFETCH(QString, logged);
    QFETCH(qint64, announced);
    UpdateServer server;
    server.setFile(u"Tallowmere.html"_s, gbk(u"[Tallowmere]\r\n版本号=3.0.3.0\r\n[a.dll]\r\n"_s));
    server.setFile(u"Tallowmere"_s, "new program");
    // 400 KB in 0.6 s; at the minimum rate below it may take 4 s, far above the floor.
    server.setFile(u"a.dll"_s, QByteArray(400 * 1000, 'a'));
    if (how == u"drip"_s)
        server.drip(slow, announced);
    else
        server.pace(slow, 600);
    writeFile(m_folder->filePath(u"Gsys.ini"_s), server.gsysIni());
    const UpdateList::CallLimits saved = UpdateList::callLimits();
    // Small limits for the slow call (a byte every 50 ms is far below 1,000 bytes a second); the
    // list keeps a roomy one when a file is under test.
    UpdateList::setCallLimits({slow.endsWith(u".html"_s) ? 300 : 10000, 1000, 1});
    const QStringList statuses = run(m_folder->path());
    UpdateList::setCallLimits(saved);
    QCOMPARE(statuses.last(), QString(lastStatus).replace(u"%1"_s, server.baseUrl()));
    if (!logged.isEmpty())
        QVERIFY2(!m_log.filter(logged).isEmpty(), qPrintable(m_log.join(u'\n')));
    else
        QCOMPARE(QFileInfo(m_folder->filePath(u"update/a.dll"_s)).size(), 400 * 1000);
}

// A new updater that comes with the files waits in update/ with them: the install puts it in
// place with the rest, or refuses it with the rest. The run itself leaves the installed one as
// it is, whatever came.
void TestUpdate::updaterIsLeftToTheInstall_data()
{
    QTest::addColumn<bool>("runnable");
    QTest::newRow("a program of this system") << true;
    QTest::newRow("an error page") << false;
}

void TestUpdate::updaterIsLeftToTheInstall()
{
    QFETCH(bool, runnable);
    const QString updater = QString::fromUtf16(UpdateList::UpdaterFileName);
    const QByteArray installed = readFile(QCoreApplication::applicationFilePath()) + "\ninstalled updater";
    const QByteArray brought = runnable ? readFile(QCoreApplication::applicationFilePath()) + "\nnew updater"
                                        : QByteArray("<html><body>Not Found</body></html>");
    writeFile(m_folder->filePath(updater), installed);
    UpdateServer server;
    server.setFile(u"Tallowmere.html"_s, gbk(u"[Tallowmere]\r\n版本号=3.0.3.0\r\n["_s + updater + u"]\r\n"_s));
    server.setFile(u"Tallowmere"_s, "new program");
    server.setFile(updater, brought);
    writeFile(m_folder->filePath(u"Gsys.ini"_s), server.gsysIni());
    QCOMPARE(run(m_folder->path()).last(), u"程序已经下载完毕，等待更新..."_s);
    QCOMPARE(readFile(m_folder->filePath(updater)), installed);
    QCOMPARE(readFile(m_folder->filePath(u"update/"_s + updater)), brought);
    QVERIFY(!QFile::exists(m_folder->filePath(updater + QString::fromUtf16(UpdateDownload::PartSuffix))));
}

QTEST_MAIN(TestUpdate)
#include "tst_update.moc"
