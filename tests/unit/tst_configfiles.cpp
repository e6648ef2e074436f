/*
 * Exercises the startup and settings files: OEM texts (a plain __OEM__.ini, scrambled MySystem.dat
 * and System.dll), web parameters with the service binding, login memory in curlogin.dat and
 * user.dat, application flags, and system settings. Each test gets a fresh temporary folder as
 * AppPath, and dialogs and log lines are recorded instead of shown, so their texts can be
 * compared. The code under test works on globals, which init resets; ServiceBinding and the
 * system-settings values are set by the tests that use them. Read failures are injected with
 * ReadFaultAt, and a filling disk is simulated with FullDisk.
 */
#include "ConfigFiles.h"

#include "Ansi.h"
#include "AutoStart.h"
#include "Dialogs.h"
#include "IniFile.h"
#include "Log.h"
#include "QuitRequest.h"
#include "ReadFaults.h"
#include "ServiceBinding.h"
#include "StartupFiles.h"

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

// Both folder constants end in a slash, so file names are appended directly.
const QString DataDir = QStringLiteral(BRISVANE_TEST_DATA "/config/");
const QString ShippedDir = QStringLiteral(BRISVANE_SOURCE_DIR "/resources/program/");

// Returns an empty array both for a missing file and for one that cannot be opened. A comparison
// against empty bytes therefore cannot tell those cases from an empty file.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed QVERIFY here records the failure against the running test but returns only from this
// helper; the caller carries on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Splits at LF and drops the empty piece after the final newline. Every line must then end in CR,
// which is chopped off. "a\r\nb\r\n" gives {"a", "b"}, while "a\nb\r\n" gives an empty list, so
// size checks fail on LF-only files. Empty input also gives an empty list.
QList<QByteArray> crlfLines(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    for (QByteArray &l : lines) {
        if (!l.endsWith('\r'))
            return {};
        l.chop(1);
    }
    return lines;
}

// A disk that fills up after `bytes` more bytes: while it lives, no file of the process grows past
// that size (the write fails with EFBIG instead of raising SIGXFSZ).
class FullDisk
{
public:
    // SIGXFSZ is ignored before the limit is lowered, so a write past the size fails with EFBIG
    // instead of killing the process. Only the soft limit changes and the hard limit stays, so the
    // destructor can raise it back without privileges. A size above the hard limit makes setrlimit
    // fail, and isActive then reports false.
    explicit FullDisk(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // The limit is restored before the old handler comes back, so no write can exceed the limit
    // once the default action of SIGXFSZ applies again.
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool isActive() const { return m_ok; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_ok = false;
};

} // namespace

class TstConfigFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void oemFirstStartFromPlainFile();
    void oemSystemDllWins();
    void oemMissingEverything();
    void oemShippedFileAndPicture();
    void oemTitleForProgramEntry();
    void oversizedOemTextsAreCut_data();
    void oversizedOemTextsAreCut();

    void webParamsMissingGivesDefaults();
    void webParamsShipped();
    void webParamsServiceBinding_data();
    void webParamsServiceBinding();

    void loginMemoryWithoutMarker();
    void loginMemoryEmptyCurlogin();
    void saveAndReloadLogin();
    void passwordNotRememberedIsNotStored();
    void longAndChineseValuesCutInFiles();
    void scrambledBlankAtEndsSurvives();
    void unquotedOldPasswordStillReads();
    void reloginMovesUserToEnd();
    void damagedHistoryLine_data();
    void damagedHistoryLine();
    void longestRecordIsKeptLongerPasswordNotRemembered();
    void clearHistory();

    void applicationFlagsShipped();
    void applicationFlagsMissing();
    void systemSettings();
    void systemSettingsMissing();
    void unreadableSettingsFilesAreRefused();
    void systemSettingsUnderReadFaults();
    void loginMemoryUnderReadFaults();

    void failedWriteKeepsTheOldFile_data();
    void failedWriteKeepsTheOldFile();

private:
    void saveUser(const QString &user, const QString &pwd, const QString &savepwd);

    // Owned by the test: created in init and deleted in cleanup, which removes the folder with
    // everything written into it.
    QTemporaryDir *m_dir = nullptr;
    QStringList m_log;
};

// Dialog test mode records each dialog for Dialogs::shown rather than displaying it. The log sink
// prefixes error-level lines with "error:" and every other level with "info:", which is the form
// the log comparisons expect.
void TstConfigFiles::initTestCase()
{
    Dialogs::setTestMode(true);
    Log::setSink([this](Log::Level level, const QString &text) {
        m_log.append((level == Log::Error ? u"error:"_s : u"info:"_s) + text);
    });
}

void TstConfigFiles::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    // AppPath ends with a slash because the code under test and these tests append bare file names
    // to it.
    AppPath = m_dir->path() + u'/';
    Dialogs::reset();
    QuitRequest::resetForTests();
    m_log.clear();
    // Resets the OEM texts and login memory from the previous test. WebParams and the
    // system-settings globals are not reset here; the tests that check them set them first.
    OemInfo = OemTexts();
    LoginSettings = LoginMemory();
}

void TstConfigFiles::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
}

void TstConfigFiles::oemFirstStartFromPlainFile()
{
    // The plain OEM file and the login picture it names are both copied, so the first start can
    // finish without showing a dialog.
    QVERIFY(QFile::copy(DataDir + u"__OEM__.ini"_s, AppPath + u"__OEM__.ini"_s));
    QVERIFY(QFile::copy(ShippedDir + u"Login.jpg"_s, AppPath + u"Login.jpg"_s));
    QVERIFY(StartupFiles::loadOemFiles());
    QVERIFY(Dialogs::shown().isEmpty());
    QVERIFY(!QuitRequest::isPending());

    // The scrambled copy became MySystem.dat, and the texts read from it equal the plain ones.
    QVERIFY(!QFile::exists(AppPath + u"MySystem._ll"_s));
    QVERIFY(QFile::exists(AppPath + u"MySystem.dat"_s));
    // Loading from the plain file gives the same texts as reading them back from the scrambled
    // file it produced.
    QCOMPARE(OemInfo.appTitle, u"蓝海企业短信"_s);
    QCOMPARE(OemInfo.loginPicture, u"Login.jpg"_s);
    QCOMPARE(OemInfo.mainTitle, u"蓝海企业短信平台"_s);
    QCOMPARE(OemInfo.aboutPicture, u"About.jpg"_s);
    QCOMPARE(OemInfo.product, u"蓝海短信客户端"_s);
    QCOMPARE(OemInfo.version, u"3.0.2.9"_s);
    QCOMPARE(OemInfo.copyright, u"版权所有 (C) 蓝海"_s);

    // The layout: 21 lines with CRLF, comments as written, values scrambled between quotes.
    const QList<QByteArray> lines = crlfLines(readBytes(AppPath + u"MySystem.dat"_s));
    QCOMPARE(lines.size(), 21);
    QCOMPARE(Ansi::fromAnsi(lines.at(0)), u";说明：本文件为OEM模块，所有客户端"_s);
    QCOMPARE(Ansi::fromAnsi(lines.at(15)), u";“关于”功能中的图片以及文字内容"_s);
    QCOMPARE(lines.at(4), QByteArray("[App]"));
    QCOMPARE(lines.at(2), QByteArray());
    QVERIFY(lines.at(5).startsWith("Title=\""));
    QVERIFY(lines.at(5).endsWith('"'));
    // 'Title="' is 7 bytes, so mid(7, size - 8) skips it and the closing quote. What remains must
    // equal the scrambled title byte for byte.
    QCOMPARE(lines.at(5).mid(7, lines.at(5).size() - 8), ScrambleConfigText(u"蓝海企业短信"_s));
    QVERIFY(lines.at(20).startsWith("Copyright=\""));

    // A later start refreshes MySystem._ll only; MySystem.dat stays as it is.
    OemInfo = OemTexts();
    // On this second start MySystem.dat already exists, so only MySystem._ll is written, as an
    // exact copy.
    QVERIFY(StartupFiles::loadOemFiles());
    QVERIFY(QFile::exists(AppPath + u"MySystem._ll"_s));
    QCOMPARE(readBytes(AppPath + u"MySystem._ll"_s), readBytes(AppPath + u"MySystem.dat"_s));
    QCOMPARE(OemInfo.appTitle, u"蓝海企业短信"_s);
}

void TstConfigFiles::oemSystemDllWins()
{
    OemTexts dll;
    dll.appTitle = u"来自System.dll"_s;
    OemTexts dat;
    dat.appTitle = u"来自MySystem.dat"_s;
    // Both scrambled files exist with different titles, and System.dll takes precedence for both
    // loadOemFiles and ReadOemTitle. Once it is removed, ReadOemTitle falls back to MySystem.dat.
    QVERIFY(WriteOemScrambledFile(AppPath + u"System.dll"_s, dll));
    QVERIFY(WriteOemScrambledFile(AppPath + u"MySystem.dat"_s, dat));
    QVERIFY(StartupFiles::loadOemFiles());
    QCOMPARE(OemInfo.appTitle, u"来自System.dll"_s);
    QCOMPARE(ReadOemTitle(), u"来自System.dll"_s);
    QFile::remove(AppPath + u"System.dll"_s);
    QCOMPARE(ReadOemTitle(), u"来自MySystem.dat"_s);
}

void TstConfigFiles::oemMissingEverything()
{
    // With no OEM file at all the load fails, asks to quit, and shows two dialogs and logs two
    // info lines in a fixed order: first the missing installation copy, then the failed key file.
    QVERIFY(!StartupFiles::loadOemFiles());
    QVERIFY(QuitRequest::isPending());
    const QList<Dialogs::Record> shown = Dialogs::shown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(0).text, u"缺少程序配置原安装文件！"_s);
    QCOMPARE(shown.at(0).caption, u"提示"_s);
    QCOMPARE(shown.at(1).text, u"加载系统关键文件MySystem.dat失败！"_s);
    QCOMPARE(shown.at(1).icon, Dialogs::Warning);
    QCOMPARE(m_log, (QStringList{u"info:Code:34401,缺少数据库原安装文件[MySystem._ll]."_s,
                                 u"info:Code:35601,加载系统关键文件[MySystem.dat]失败！"_s}));
    QCOMPARE(ReadOemTitle(), QString());
}

void TstConfigFiles::oemShippedFileAndPicture()
{
    // The program folder's OEM file is exactly what our own writer makes of its texts.
    QVERIFY(QFile::copy(ShippedDir + u"MySystem.dat"_s, AppPath + u"MySystem.dat"_s));
    QVERIFY(StartupFiles::loadOemFiles());
    QCOMPARE(OemInfo.appTitle, u"Brisvane企业短信"_s);
    // The writer regenerates the shipped file byte for byte from the loaded texts. Any change to
    // its layout, line ends or scrambling shows up here as a mismatch.
    QVERIFY(WriteOemScrambledFile(AppPath + u"regenerated"_s, OemInfo));
    QCOMPARE(readBytes(AppPath + u"regenerated"_s), readBytes(ShippedDir + u"MySystem.dat"_s));

    // Its pictures are in the program folder too.
    QPixmap picture;
    QVERIFY(!StartupFiles::loadOemLoginPicture(&picture));  // not copied yet
    // A missing picture is the system's own case, its text alone; the log says which file.
    QCOMPARE(Dialogs::shown().constLast().text, u"加载系统关键文件失败！"_s);
    QVERIFY(m_log.constLast().startsWith(u"error:Code:38701,读取OEM信息时发生错误,"_s));
    // The log names the missing picture by its full path in native separators.
    QVERIFY2(m_log.constLast().contains(QDir::toNativeSeparators(AppPath + u"Login.jpg"_s)), qPrintable(m_log.constLast()));
    QVERIFY(QuitRequest::isPending());
    // Both pictures named by the shipped OEM texts must exist in the program folder.
    for (const QString &name : {OemInfo.loginPicture, OemInfo.aboutPicture})
        QVERIFY2(QFile::exists(ShippedDir + name), qPrintable(name));
    QVERIFY(QFile::copy(ShippedDir + OemInfo.loginPicture, AppPath + OemInfo.loginPicture));
    QVERIFY(StartupFiles::loadOemLoginPicture(&picture));
    // 352 × 77 is the size of the shipped login picture, which proves the picture was actually
    // loaded.
    QCOMPARE(picture.size(), QSize(352, 77));
}

void TstConfigFiles::oemTitleForProgramEntry()
{
    // ReadOemTitle works without loadOemFiles and gives an empty title when no OEM file exists.
    QCOMPARE(ReadOemTitle(), QString());
    QVERIFY(QFile::copy(ShippedDir + u"MySystem.dat"_s, AppPath + u"MySystem.dat"_s));
    QCOMPARE(ReadOemTitle(), u"Brisvane企业短信"_s);
    // ReadScrambledIniString reads a single key of the scrambled file and descrambles its value.
    QCOMPARE(ReadScrambledIniString(AppPath + u"MySystem.dat"_s, u"frm_about"_s, u"VERSION"_s), u"3.0.2.9"_s);
}

// An OEM text of any length is loaded at the length a title can have: the program entry's
// title, the seven texts of the login window, and the plain file a reseller ships.
void TstConfigFiles::oversizedOemTextsAreCut_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    const QString huge = QString(10'000'000, u'题');
    QTest::newRow("MySystem.dat, 10 million characters") << u"MySystem.dat"_s << huge;
    // A title one character past MaxOemTextLength, so exactly the last character must be dropped.
    QTest::newRow("System.dll, just too long") << u"System.dll"_s << QString(MaxOemTextLength, u'a') + u'b';
    // Two bytes a character in the file: the cut still counts characters.
    QTest::newRow("MySystem.dat, Chinese, just too long") << u"MySystem.dat"_s << QString(MaxOemTextLength + 1, u'题');
    QTest::newRow("__OEM__.ini, plain") << u"__OEM__.ini"_s << huge;
}

void TstConfigFiles::oversizedOemTextsAreCut()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    OemTexts info;
    info.appTitle = title;
    info.mainTitle = title;
    info.loginPicture = u"Login.jpg"_s;
    info.product = title;
    info.copyright = u"版权所有"_s;
    if (file == u"__OEM__.ini"_s) {
        // The plain file is built by hand with only a title and the login picture, encoded as
        // ANSI, so this row checks just those two texts.
        QByteArray ini = "[App]\r\nTitle=" + Ansi::toAnsi(title) + "\r\n[Frm_Login]\r\nImageShow=Login.jpg\r\n";
        writeBytes(AppPath + file, ini);
    } else {
        QVERIFY(WriteOemScrambledFile(AppPath + file, info));
    }

    // Every row's title is longer than the limit, so the expected value is its first
    // MaxOemTextLength characters. For example, MaxOemTextLength + 1 copies of one character are
    // cut by one.
    const QString expected = title.left(MaxOemTextLength);
    // ReadOemTitle is checked only for the scrambled files.
    if (file != u"__OEM__.ini"_s)
        QCOMPARE(ReadOemTitle(), expected);
    QVERIFY(StartupFiles::loadOemFiles());
    QVERIFY(Dialogs::shown().isEmpty());
    QCOMPARE(OemInfo.appTitle, expected);
    QCOMPARE(OemInfo.loginPicture, u"Login.jpg"_s);
    if (file != u"__OEM__.ini"_s) {
        QCOMPARE(OemInfo.mainTitle, expected);
        QCOMPARE(OemInfo.product, expected);
        QCOMPARE(OemInfo.copyright, u"版权所有"_s);
    }
}

void TstConfigFiles::webParamsMissingGivesDefaults()
{
    WebParams = ServiceAddresses();
    // A stale value is set first to show that a load without WebParams.ini clears every address
    // rather than keeping earlier values.
    WebParams.pcService = u"stale"_s;
    QVERIFY(StartupFiles::loadWebParams());
    QVERIFY(Dialogs::shown().isEmpty());
    QCOMPARE(WebParams.smsSubmitMax, 1000);
    QCOMPARE(WebParams.mmsSubmitMax, 500);
    // The defaults are 1000 and 500 for the submit limits, "80" for the port, and a non-empty
    // service IP.
    QCOMPARE(WebParams.webServicePort, u"80"_s);
    QVERIFY(!WebParams.webServiceIp.isEmpty());
    QCOMPARE(WebParams.pcService, QString());
    QCOMPARE(WebParams.smsSubmit, QString());
}

void TstConfigFiles::webParamsShipped()
{
    QVERIFY(QFile::copy(ShippedDir + u"WebParams.ini"_s, AppPath + u"WebParams.ini"_s));
    QVERIFY(StartupFiles::loadWebParams());
    QCOMPARE(WebParams.pcService, u"http://127.0.0.1:8731/webservice/WebInfo.asmx"_s);
    // The demo's history service is the local one as well.
    QCOMPARE(WebParams.hisSearch, u"http://127.0.0.1:8731/HisSearch/HisSearch.asmx"_s);
    // Loading the shipped file hands its history-service address to ServiceBinding as the endpoint
    // it uses.
    QCOMPARE(ServiceBinding::defaultEndpoint(ServiceBinding::Service::HisSearch), WebParams.hisSearch);
    QCOMPARE(WebParams.smsSubmit, u"http://127.0.0.1:8731/Service.asmx"_s);
    QCOMPARE(WebParams.mmsSubmit, u"http://127.0.0.1:8731/MmsWebInterface.asmx"_s);
    QCOMPARE(WebParams.smsSubmitMax, 1000);
    QCOMPARE(WebParams.mmsSubmitMax, 500);

    // Integers as the profile reads them; a value that is no number keeps the default.
    IniFile ini(AppPath + u"WebParams.ini"_s);
    QVERIFY(ini.writeString(u"Interface"_s, u"Submit_SMS_Max"_s, u"200"_s));
    QVERIFY(ini.writeString(u"Interface"_s, u"Submit_MMS_Max"_s, u"many"_s));
    QVERIFY(StartupFiles::loadWebParams());
    QCOMPARE(WebParams.smsSubmitMax, 200);
    QCOMPARE(WebParams.mmsSubmitMax, 500);
}

// The optional keys of the services' binding: the namespaces and the history service's address.
// Each key left out, or left empty, keeps the built-in value, also after a file that had it.
void TstConfigFiles::webParamsServiceBinding_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("namespaces");  // WebInfo, Service1, MmsWebInterface, HisSearch; empty: built-in
    QTest::addColumn<QString>("history");         // empty: built-in
    QTest::newRow("no file") << QByteArray() << QStringList{{}, {}, {}, {}} << QString();
    QTest::newRow("no keys") << QByteArray("[PCService]\r\nPCService=\r\n") << QStringList{{}, {}, {}, {}}
                             << QString();
    QTest::newRow("every key")
        << QByteArray("[ServiceNamespace]\r\nWebInfo=http://op.cn/account/\r\nService1=http://op.cn/sms/\r\n"
                      "MmsWebInterface=http://op.cn/mms/\r\nHisSearch=http://op.cn/history/\r\n"
                      "[HisSearch]\r\nHisSearch=http://10.0.0.5:8080/HisSearch/HisSearch.asmx\r\n")
        << QStringList{u"http://op.cn/account/"_s, u"http://op.cn/sms/"_s, u"http://op.cn/mms/"_s, u"http://op.cn/history/"_s}
        << u"http://10.0.0.5:8080/HisSearch/HisSearch.asmx"_s;
    // Section and key names match regardless of case, and the value is read trimmed of the blanks
    // around it. WebInfo= and HisSearch= are present but empty, so they keep the built-in values.
    QTest::newRow("some keys, one empty")
        << QByteArray("[servicenamespace]\r\nmmswebinterface = http://op.cn/mms/ \r\nWebInfo=\r\n[HisSearch]\r\nHisSearch=\r\n")
        << QStringList{{}, {}, u"http://op.cn/mms/"_s, {}} << QString();
}

void TstConfigFiles::webParamsServiceBinding()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, namespaces);
    QFETCH(QString, history);
    using ServiceBinding::Service;
    const Service services[] = {Service::WebInfo, Service::Service1, Service::MmsWebInterface, Service::HisSearch};
    // Clearing the configured endpoint first makes defaultEndpoint return the built-in address,
    // which is kept as builtInHistory.
    ServiceBinding::setConfiguredEndpoint(Service::HisSearch, QString());
    const QString builtInHistory = ServiceBinding::defaultEndpoint(Service::HisSearch);
    QVERIFY(builtInHistory.endsWith(u"/HisSearch/HisSearch.asmx"_s));
    // Whatever an earlier file set must not linger.
    for (Service service : services)
        ServiceBinding::setNamespaceUri(service, u"http://stale/"_s);
    ServiceBinding::setConfiguredEndpoint(Service::HisSearch, u"http://stale/HisSearch.asmx"_s);
    const QString staleHistory = ServiceBinding::defaultEndpoint(Service::HisSearch);
    QCOMPARE(staleHistory, u"http://stale/HisSearch.asmx"_s);

    // The "no file" row holds a null QByteArray, so no WebParams.ini is written. Other rows write
    // their text, even when it is empty.
    if (!file.isNull())
        writeBytes(AppPath + u"WebParams.ini"_s, file);
    QVERIFY(StartupFiles::loadWebParams());
    for (int i = 0; i < 4; ++i) {
        // An empty expected entry means the built-in namespace of that service.
        const QString expected = namespaces.at(i).isEmpty() ? ServiceBinding::builtInNamespaceUri(services[i]) : namespaces.at(i);
        QCOMPARE(ServiceBinding::namespaceUri(services[i]), expected);
    }
    QCOMPARE(ServiceBinding::builtInNamespaceUri(Service::WebInfo), u"http://tempuri.org/"_s);
    QCOMPARE(ServiceBinding::builtInNamespaceUri(Service::MmsWebInterface), u"http://mmswebinterface.org/"_s);
    QCOMPARE(ServiceBinding::defaultEndpoint(Service::HisSearch), history.isEmpty() ? builtInHistory : history);
    // WebParams.hisSearch holds only what the file gave; falling back to the built-in address
    // happens in ServiceBinding alone.
    QCOMPARE(WebParams.hisSearch, history);

    // Back to the built-in values for the tests that follow.
    writeBytes(AppPath + u"WebParams.ini"_s, QByteArray());
    QVERIFY(StartupFiles::loadWebParams());
}

void TstConfigFiles::loginMemoryWithoutMarker()
{
    // A user.dat without a user.dat.flag beside it is emptied on load and the flag is created. Its
    // old records are not carried into the history.
    QVERIFY(QFile::copy(DataDir + u"user_oldformat.dat"_s, AppPath + u"user.dat"_s));
    LoadLoginMemory();
    QVERIFY(QFile::exists(AppPath + u"user.dat.flag"_s));
    QCOMPARE(readBytes(AppPath + u"user.dat"_s), QByteArray());
    QVERIFY(LoginSettings.history.isEmpty());
    QList<LoginHistoryEntry> entries;
    QVERIFY(StartupFiles::decodeLoginHistory(&entries));
    QVERIFY(entries.isEmpty());
}

void TstConfigFiles::loginMemoryEmptyCurlogin()
{
    // The file holds empty user and server values, and the other keys are missing. Each missing or
    // empty choice reads as "0". The password is empty because the user is.
    writeBytes(AppPath + u"curlogin.dat"_s, "[login]\r\nuser=\r\npwd=x\r\nsavepwd=1\r\nserver=2\r\n");
    LoadLoginMemory();
    const LoginMemory &s = LoginSettings;
    QCOMPARE(s.user, QString());
    QCOMPARE(s.password, QString());
    QVERIFY(s.savePassword);  // an empty flag: the box stays ticked
    for (const QString &v : {s.server, s.port, s.proxy, s.ip, s.agentUser, s.agentPassword, s.agentPort})
        QCOMPARE(v, u"0"_s);

    // With no curlogin.dat at all, the same defaults apply.
    QFile::remove(AppPath + u"curlogin.dat"_s);
    LoginSettings = LoginMemory();
    LoadLoginMemory();
    QCOMPARE(LoginSettings.proxy, u"0"_s);
    QVERIFY(LoginSettings.savePassword);
}

// Fills every login field with fixed values, so that each saved key can be compared. savepwd "1"
// means the password is remembered. SaveLoginSettings writes both curlogin.dat and user.dat, and a
// failed save fails the calling test.
void TstConfigFiles::saveUser(const QString &user, const QString &pwd, const QString &savepwd)
{
    LoginSettings.user = user;
    LoginSettings.password = pwd;
    LoginSettings.savePassword = savepwd == u"1"_s;
    LoginSettings.server = u"1"_s;
    LoginSettings.port = u"0"_s;
    LoginSettings.proxy = u"2"_s;
    LoginSettings.ip = u"10.1.2.3"_s;
    LoginSettings.agentUser = u"su"_s;
    LoginSettings.agentPassword = u"sp"_s;
    LoginSettings.agentPort = u"1080"_s;
    LoginSettings.updateUsesProxy = true;
    LoginSettings.updateProxyServer = u"proxy.local"_s;
    LoginSettings.updateProxyPort = u"3128"_s;
    LoginSettings.updateProxyUser = u"uu"_s;
    LoginSettings.updateProxyPassword = u"up"_s;
    QVERIFY(SaveLoginSettings());
}

void TstConfigFiles::saveAndReloadLogin()
{
    LoadLoginMemory();
    saveUser(u"alice"_s, u"s3cret"_s, u"1"_s);

    // curlogin.dat: keys as the program writes them, the password scrambled between quotes.
    const QByteArray cur = readBytes(AppPath + u"curlogin.dat"_s);
    // Keys are written in this order and case, with savepwd before pwd, and the scrambled password
    // sits between quotes.
    QVERIFY(cur.contains("[login]\r\nuser=alice\r\nsavepwd=1\r\npwd=\""));
    QVERIFY(cur.contains("\"\r\nserver=1\r\nport=0\r\nproxy=2\r\nip=10.1.2.3\r\nagent_user=su\r\nagent_pwd=sp\r\n"
                         "agent_port=1080\r\n"));
    QVERIFY(cur.contains("[update]\r\nupUserUpProxy=1\r\nupproxyServer=proxy.local\r\nupProxyPort=3128\r\n"
                         "upProxyUser=uu\r\nupProxyPwd=up\r\n"));
    QVERIFY(!cur.contains("s3cret"));
    // The section and key are looked up in a different letter case from how they were written, and
    // still found. readBytes returns the scrambled value without its quotes.
    QCOMPARE(IniFile(AppPath + u"curlogin.dat"_s).readBytes(u"LOGIN"_s, u"PWD"_s), ScrambleConfigText(u"s3cret"_s));

    // user.dat: one encoded 50-byte record.
    const QList<QByteArray> lines = crlfLines(readBytes(AppPath + u"user.dat"_s));
    QCOMPARE(lines.size(), 1);
    bool ok = false;
    // The decoded record is 50 characters: the user padded to 20, the save flag to 10 and the
    // password to 20. Here that is "alice" plus 15 blanks, "1" plus 9 and "s3cret" plus 14.
    QCOMPARE(ScrambleHistoryLine(false, QString::fromLatin1(lines.at(0)), &ok),
             u"alice               1         s3cret              "_s);
    QVERIFY(ok);

    // A fresh start reads everything back.
    LoginSettings = LoginMemory();
    // The update proxy fields come from LoadUpdateSettings, the rest from LoadLoginMemory, so both
    // are needed for a full reload.
    LoadUpdateSettings();
    LoadLoginMemory();
    const LoginMemory &s = LoginSettings;
    QCOMPARE(s.user, u"alice"_s);
    QCOMPARE(s.password, u"s3cret"_s);
    QVERIFY(s.savePassword);
    QCOMPARE(s.server, u"1"_s);
    QCOMPARE(s.proxy, u"2"_s);
    QCOMPARE(s.ip, u"10.1.2.3"_s);
    QCOMPARE(s.agentPort, u"1080"_s);
    QVERIFY(s.updateUsesProxy);
    QCOMPARE(s.updateProxyServer, u"proxy.local"_s);
    QCOMPARE(s.updateProxyPort, u"3128"_s);
    QCOMPARE(s.updateProxyUser, u"uu"_s);
    QCOMPARE(s.updateProxyPassword, u"up"_s);
    QList<LoginHistoryEntry> entries;
    QVERIFY(StartupFiles::decodeLoginHistory(&entries));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.at(0).user, u"alice"_s);
    QCOMPARE(entries.at(0).saveFlag, u"1"_s);
    QCOMPARE(entries.at(0).password, u"s3cret"_s);
}

void TstConfigFiles::passwordNotRememberedIsNotStored()
{
    LoadLoginMemory();
    saveUser(u"bob"_s, u"hidden-pw"_s, u"0"_s);
    // The session keeps the password it logged in with until the next load.
    QCOMPARE(LoginSettings.password, u"hidden-pw"_s);  // the session keeps it
    const QByteArray cur = readBytes(AppPath + u"curlogin.dat"_s);
    // With savepwd 0 the pwd key is written empty, and the user.dat record has flag "0" and no
    // password.
    QVERIFY(cur.contains("\r\npwd=\r\n"));
    QVERIFY(!cur.contains(ScrambleConfigText(u"hidden-pw"_s)));
    LoadLoginMemory();
    QList<LoginHistoryEntry> entries;
    QVERIFY(StartupFiles::decodeLoginHistory(&entries));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.at(0).saveFlag, u"0"_s);
    QCOMPARE(entries.at(0).password, QString());
    QCOMPARE(LoginSettings.password, QString());
    QVERIFY(!LoginSettings.savePassword);
}

void TstConfigFiles::longAndChineseValuesCutInFiles()
{
    LoadLoginMemory();
    const QString longPwd = u"abcdefghijklmnopqrstuvwxy"_s;  // 25
    // 19 ASCII bytes and then a Chinese character that does not fit in 20 bytes.
    const QString user = u"zhang-san-feng-1234张三"_s;
    saveUser(user, longPwd, u"1"_s);
    QCOMPARE(LoginSettings.password, longPwd);  // whole in memory
    QCOMPARE(LoginSettings.user, user);

    // The password stays whole in both files, so that it logs in at the next start.
    LoadLoginMemory();
    QCOMPARE(LoginSettings.password, longPwd);
    // The user field holds 20 bytes. The 19 ASCII bytes fit, but the 2-byte character that follows
    // would need bytes 20 and 21, so it is dropped whole.
    QCOMPARE(LoginSettings.user, u"zhang-san-feng-1234"_s);
    QList<LoginHistoryEntry> entries;
    QVERIFY(StartupFiles::decodeLoginHistory(&entries));
    QCOMPARE(entries.at(0).user, u"zhang-san-feng-1234"_s);
    QCOMPARE(entries.at(0).password, longPwd);

    // A Chinese name fills its 20 bytes with whole characters and keeps the record aligned.
    saveUser(u"欧阳明月欧阳明月欧阳明月"_s, u"密码"_s, u"1"_s);
    LoadLoginMemory();
    // Twelve 2-byte characters would need 24 bytes, so only the first 10 (20 bytes) are kept. The
    // record stays aligned and the password field still reads correctly.
    QCOMPARE(LoginSettings.user, u"欧阳明月欧阳明月欧阳"_s);
    QCOMPARE(LoginSettings.password, u"密码"_s);
    QVERIFY(StartupFiles::decodeLoginHistory(&entries));
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(1).user, u"欧阳明月欧阳明月欧阳"_s);
    QCOMPARE(entries.at(1).saveFlag, u"1"_s);
    QCOMPARE(entries.at(1).password, u"密码"_s);
}

void TstConfigFiles::scrambledBlankAtEndsSurvives()
{
    // '!' scrambles to a blank at the start; a Chinese password scrambles to bytes that are no GBK.
    for (const QString &pwd : {u"!abc"_s, u"密码口令"_s, u"p@ss 中 "_s}) {
        LoadLoginMemory();
        saveUser(u"carol"_s, pwd, u"1"_s);
        LoadLoginMemory();
        QCOMPARE(LoginSettings.password, pwd);
    }
    // The first scrambled byte of "!abc" is a blank, which only the quotes around the value keep
    // from being trimmed away.
    QCOMPARE(ScrambleConfigText(u"!abc"_s).at(0), ' ');
}

void TstConfigFiles::unquotedOldPasswordStillReads()
{
    // An older file whose password has no quotes still reads, along with the login and update
    // keys.
    QVERIFY(QFile::copy(DataDir + u"curlogin_unquoted.dat"_s, AppPath + u"curlogin.dat"_s));
    LoadUpdateSettings();
    LoadLoginMemory();
    QCOMPARE(LoginSettings.user, u"olduser"_s);
    QCOMPARE(LoginSettings.password, u"oldpass"_s);
    QCOMPARE(LoginSettings.proxy, u"1"_s);
    QCOMPARE(LoginSettings.agentPort, u"1080"_s);
    QCOMPARE(LoginSettings.updateProxyPort, u"3128"_s);
    QCOMPARE(LoginSettings.updateProxyPassword, u"pp"_s);

    // Saving keeps the file's other lines and rewrites its keys in place, without duplicates.
    QFile f(AppPath + u"curlogin.dat"_s);
    QVERIFY(f.open(QIODevice::Append));
    f.write("[extra]\r\nkeep=me\r\n");
    f.close();
    saveUser(u"olduser"_s, u"newpass"_s, u"1"_s);
    const QByteArray cur = readBytes(AppPath + u"curlogin.dat"_s);
    QVERIFY(cur.contains("[extra]\r\nkeep=me\r\n"));
    // Saving rewrites the existing pwd key in place rather than adding a second one.
    QCOMPARE(cur.count("\npwd="), 1);
    // The count is taken over a lowercased copy, so a key that differs only in letter case from
    // how the writer spells it would also count as a duplicate.
    QCOMPARE(QByteArray(cur).toLower().count("upproxyport="), 1);
    LoadLoginMemory();
    QCOMPARE(LoginSettings.password, u"newpass"_s);
}

void TstConfigFiles::reloginMovesUserToEnd()
{
    LoadLoginMemory();
    // Three users are saved in order, and then the first logs in again.
    saveUser(u"first"_s, u"p1"_s, u"1"_s);
    saveUser(u"second"_s, u"p2"_s, u"1"_s);
    saveUser(u"third"_s, u"p3"_s, u"0"_s);
    const QList<QByteArray> before = crlfLines(readBytes(AppPath + u"user.dat"_s));
    saveUser(u"first"_s, u"p1b"_s, u"1"_s);
    const QList<QByteArray> after = crlfLines(readBytes(AppPath + u"user.dat"_s));
    QCOMPARE(after.size(), 3);
    // The second and third lines move up unchanged, and the first user's new record is appended at
    // the end. This gives three lines, not four.
    QCOMPARE(after.at(0), before.at(1));  // other users' lines untouched
    QCOMPARE(after.at(1), before.at(2));
    LoadLoginMemory();
    QList<LoginHistoryEntry> entries;
    QVERIFY(StartupFiles::decodeLoginHistory(&entries));
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries.at(2).user, u"first"_s);
    QCOMPARE(entries.at(2).password, u"p1b"_s);
}

void TstConfigFiles::damagedHistoryLine_data()
{
    QTest::addColumn<QByteArray>("line");
    // History lines are "|"-separated decimal byte values. These rows break that with too few
    // pieces, a non-number, a value above 255, plain text, more pieces than a record has bytes,
    // and a line of 30 million bytes.
    QTest::newRow("short") << QByteArray("|96|97|96");
    QTest::newRow("not numbers") << QByteArray("|96|97|96|12|ab|45|67|89|10|11|12|13");
    QTest::newRow("above 255") << QByteArray("|96|97|96|12|300|45|67|89|10|11|12|13");
    QTest::newRow("plain text") << QByteArray("this line was typed in by hand, not encoded");
    // Well-formed pieces, but more of them than any record has bytes.
    QTest::newRow("one piece longer than a record") << QByteArray("|48").repeated(MaxLoginHistoryLine / 3 + 1);
    QTest::newRow("30 MB") << QByteArray("|48").repeated(10'000'000);
}

void TstConfigFiles::damagedHistoryLine()
{
    QFETCH(QByteArray, line);
    LoadLoginMemory();
    // A good record is saved first, so the damaged line comes second and the whole file must be
    // discarded, not just that line.
    saveUser(u"good"_s, u"pw"_s, u"1"_s);
    QFile f(AppPath + u"user.dat"_s);
    QVERIFY(f.open(QIODevice::Append));
    f.write(line + "\r\n");
    f.close();

    // The load keeps both raw lines. Decoding then fails, deletes user.dat and its flag, shows the
    // single restart dialog and asks the program to quit.
    LoadLoginMemory();
    QCOMPARE(LoginSettings.history.size(), 2);
    // Of a line longer than any record only as much is read as shows it.
    QVERIFY(LoginSettings.history.at(1).size() <= MaxLoginHistoryLine + 1);
    QList<LoginHistoryEntry> entries;
    QVERIFY(!StartupFiles::decodeLoginHistory(&entries));
    QVERIFY(entries.isEmpty());
    QVERIFY(!QFile::exists(AppPath + u"user.dat"_s));
    QVERIFY(!QFile::exists(AppPath + u"user.dat.flag"_s));
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown().at(0).text, u"应用程序需要重新启动!"_s);
    QCOMPARE(Dialogs::shown().at(0).caption, u"提示"_s);
    QVERIFY(QuitRequest::isPending());

    // The next start begins with an empty list.
    LoadLoginMemory();
    QVERIFY(LoginSettings.history.isEmpty());
}

// The longest password a record keeps is remembered whole; a longer one is not remembered in
// user.dat at all, so that no line written is one the next start refuses.
void TstConfigFiles::longestRecordIsKeptLongerPasswordNotRemembered()
{
    // LongestRememberedPassword / 2 copies of a 2-byte character fill exactly
    // LongestRememberedPassword bytes. The extra "x" makes the longer password one byte past it.
    const QString longest(LongestRememberedPassword / 2, u'密');
    const QString longer = longest + u'x';
    LoadLoginMemory();
    saveUser(u"longest"_s, longest, u"1"_s);
    saveUser(u"longer"_s, longer, u"1"_s);

    LoadLoginMemory();
    QCOMPARE(LoginSettings.history.size(), 2);
    QList<LoginHistoryEntry> entries;
    QVERIFY(StartupFiles::decodeLoginHistory(&entries));
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).user, u"longest"_s);
    QCOMPARE(entries.at(0).saveFlag, u"1"_s);
    QCOMPARE(entries.at(0).password, longest);
    QCOMPARE(entries.at(1).user, u"longer"_s);
    // The longer password is saved as not remembered, with flag "0" and no password, and no dialog
    // appears, since the line stays one the next load accepts.
    QCOMPARE(entries.at(1).saveFlag, u"0"_s);
    QCOMPARE(entries.at(1).password, QString());
    QVERIFY(Dialogs::shown().isEmpty());
}

void TstConfigFiles::clearHistory()
{
    LoadLoginMemory();
    saveUser(u"gone"_s, u"pw"_s, u"1"_s);
    saveUser(u"also-gone"_s, u"pw"_s, u"1"_s);
    // Clearing deletes both user.dat and curlogin.dat but keeps user.dat.flag. As
    // loginMemoryWithoutMarker shows, a user.dat without the flag would be emptied on the next
    // load.
    ClearLoginHistory();
    QVERIFY(!QFile::exists(AppPath + u"user.dat"_s));
    QVERIFY(!QFile::exists(AppPath + u"curlogin.dat"_s));
    QVERIFY(QFile::exists(AppPath + u"user.dat.flag"_s));
    // Logging in again after clearing does not bring the cleared users back.
    saveUser(u"gone"_s, u"pw"_s, u"1"_s);
    LoadLoginMemory();
    QList<LoginHistoryEntry> entries;
    QVERIFY(StartupFiles::decodeLoginHistory(&entries));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.at(0).user, u"gone"_s);
}

void TstConfigFiles::applicationFlagsShipped()
{
    QVERIFY(QFile::copy(ShippedDir + u"Application.dll"_s, AppPath + u"Application.dll"_s));
    QVERIFY(StartupFiles::readApplicationFlags());
    QVERIFY(Dialogs::shown().isEmpty());
    // With TopUD present, the flag text is the AppID itself.
    QCOMPARE(AppIdText, u"BRISVANE-3029"_s);
    QCOMPARE(TopUdText, u"1"_s);
    QCOMPARE(AppFlagText, AppIdText);

    // Without TopUD the whole file, descrambled, is the flag text.
    const QByteArray whole = "[Flag]\r\nAppID=\"" + ScrambleConfigText(u"X"_s) + "\"\r\n";
    writeBytes(AppPath + u"Application.dll"_s, whole);
    QVERIFY(StartupFiles::readApplicationFlags());
    QCOMPARE(TopUdText, QString());
    QCOMPARE(AppFlagText, Ansi::fromAnsi(ScrambleConfigValue(whole)));
}

void TstConfigFiles::applicationFlagsMissing()
{
    QVERIFY(!StartupFiles::readApplicationFlags());
    QVERIFY(QuitRequest::isPending());
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown().at(0).caption, u"提示"_s);
    QVERIFY(Dialogs::shown().at(0).text.contains(u"Application.dll"_s));
    QCOMPARE(m_log.size(), 1);
    // The single error line is the code prefix followed by exactly the text the dialog showed.
    QCOMPARE(m_log.at(0), u"error:Code:16401,登录时发生错误,"_s + Dialogs::shown().at(0).text);
}

void TstConfigFiles::systemSettings()
{
    QVERIFY(QFile::copy(ShippedDir + u"SystemSet.ini"_s, AppPath + u"SystemSet.ini"_s));
    // QFile::copy keeps the source's permissions, so the copy is made writable for
    // WriteSystemSettings.
    QFile::setPermissions(AppPath + u"SystemSet.ini"_s, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(StartupFiles::loadSystemSettings());
    QCOMPARE(SecondNumber, 120);
    QCOMPARE(SkinIndex, 0);

    AutoRun = 1;
    MinState = 0;
    DirectClose = 1;
    SecondNumber = 30;
    HolidaysTip = 0;
    BirthdayTip = 1;
    SkinIndex = 3;
    QVERIFY(WriteSystemSettings());
    const QByteArray text = readBytes(AppPath + u"SystemSet.ini"_s);
    // The writer produces the whole file in this key order with CRLF line ends, replacing whatever
    // else the shipped file held.
    QCOMPARE(text, QByteArray("[SysSet]\r\nAutoRun=1\r\nMinState=0\r\nDirectClose=1\r\nSecondNumber=30\r\n"
                              "HolidaysTip=0\r\nBirthdayTip=1\r\nSkinIndex=3\r\n"));
    ReadSystemSettings();  // the dialog sees the stored value
    QCOMPARE(SecondNumber, 30);
    QVERIFY(StartupFiles::loadSystemSettings());  // the main window holds at least 120
    // The stored 30 is raised to 120 by the startup load, while ReadSystemSettings kept 30.
    QCOMPARE(SecondNumber, 120);
    QCOMPARE(SkinIndex, 3);
}

void TstConfigFiles::systemSettingsMissing()
{
    SkinIndex = 0;
    QVERIFY(!StartupFiles::loadSystemSettings());
    QCOMPARE(Dialogs::shown().size(), 1);
    // A missing file shows one warning and logs one info line, and asks to quit.
    QCOMPARE(Dialogs::shown().at(0).text, u"加载系统关键文件SystemSet.ini失败！"_s);
    QCOMPARE(Dialogs::shown().at(0).icon, Dialogs::Warning);
    QCOMPARE(m_log, QStringList{u"info:Code:31301,加载系统关键文件[SystemSet.ini]失败！"_s});
    QVERIFY(QuitRequest::isPending());
    ReadSystemSettings();  // no existence test there: missing keys read as 0
    QCOMPARE(SecondNumber, 0);
}

// SystemSet.ini and curlogin.dat that are there but cannot be read (a folder in the file's
// place here): the load fails as for a missing file, and no write takes them for empty files.
void TstConfigFiles::unreadableSettingsFilesAreRefused()
{
    // A folder takes each file's name, so the path exists but cannot be read as a file.
    QVERIFY(QDir().mkdir(AppPath + u"SystemSet.ini"_s));
    QVERIFY(QDir().mkdir(AppPath + u"curlogin.dat"_s));
    QVERIFY(!StartupFiles::loadSystemSettings());
    QCOMPARE(Dialogs::shown().size(), 1);
    QVERIFY2(Dialogs::shown().at(0).text.startsWith(u"加载系统关键文件SystemSet.ini失败！\n"_s) &&
                 Dialogs::shown().at(0).text.contains(u"SystemSet.ini 是文件夹"_s),
             qPrintable(Dialogs::shown().at(0).text));
    QCOMPARE(m_log.size(), 1);
    QVERIFY2(m_log.at(0).startsWith(u"info:Code:31301,加载系统关键文件[SystemSet.ini]失败！"_s), qPrintable(m_log.at(0)));
    QString reason;
    // The write refuses as well, with a reason naming the file and saying it is a folder, so an
    // unreadable file is never replaced by a freshly written one.
    QVERIFY(!WriteSystemSettings(&reason));
    QVERIFY2(reason.contains(u"SystemSet.ini"_s) && reason.contains(u"文件夹"_s), qPrintable(reason));
    LoginSettings.user = u"second"_s;
    LoginSettings.password = u"secret2"_s;
    QVERIFY(!SaveLoginSettings());
    QVERIFY(QFileInfo(AppPath + u"SystemSet.ini"_s).isDir());
    QVERIFY(QFileInfo(AppPath + u"curlogin.dat"_s).isDir());
    // The pattern with a trailing * would also catch any temporary or backup file written next to
    // them. Only the two folders are present.
    QCOMPARE(QDir(AppPath).entryList({u"SystemSet.ini*"_s, u"curlogin.dat*"_s}, QDir::AllEntries | QDir::Hidden),
             (QStringList{u"curlogin.dat"_s, u"SystemSet.ini"_s}));
}

// SystemSet.ini with the two ticks 3.0.2.9 hides set: a failure at any open or read of the
// file, at the start or when the settings dialog reads it again, never reads a tick as 0, and
// the save that follows (确定 without a change) never writes a 0 over a 1.
void TstConfigFiles::systemSettingsUnderReadFaults()
{
    const QByteArray before("[SysSet]\r\nAutoRun=0\r\nMinState=0\r\nDirectClose=1\r\nSecondNumber=300\r\n"
                            "HolidaysTip=1\r\nBirthdayTip=1\r\nSkinIndex=2\r\n");
    writeBytes(AppPath + u"SystemSet.ini"_s, before);
    // ticks collects the values a failed read must never turn into 0: the two ticks and the skin
    // index.
    const auto ticks = [] { return QList<int>{HolidaysTip, BirthdayTip, SkinIndex}; };
    int failures = 0;
    // ReadFaultAt(step) fails the step-th open or read. The step grows until a load runs with no
    // fault at all, so every open and read of the file is failed once.
    for (int step = 1;; ++step) {
        // Stops the loop if a fault keeps hitting at every step.
        QVERIFY(step < 50);
        // -7 is a marker. If it is still there after a failed load, the load assigned nothing.
        HolidaysTip = BirthdayTip = SkinIndex = -7;
        ReadFaultAt fault(step);
        QString error;
        const bool loaded = LoadSystemSettings(&error);
        if (fault.failed().isEmpty()) {
            QVERIFY(loaded);
            QCOMPARE(ticks(), (QList<int>{1, 1, 2}));
            // The load that succeeds opens the file exactly once.
            QCOMPARE(fault.opens(), 1);
            break;
        }
        ++failures;
        QVERIFY2(!loaded, qPrintable(fault.failed()));
        // The system's text, then the reason of the step that failed.
        QVERIFY2(error.startsWith(u"加载系统关键文件SystemSet.ini失败！\n"_s) &&
                     (error.endsWith(u"Too many open files"_s) || error.endsWith(u"Input/output error"_s)),
                 qPrintable(error));
        QCOMPARE(ticks(), (QList<int>{-7, -7, -7}));
    }
    // At least the open and one read must have failed on the way.
    QVERIFY(failures >= 2);

    // Loaded at the start; the dialog's own read fails at each step in turn, and the save
    // writes what the program holds.
    for (int step = 1;; ++step) {
        QVERIFY(step < 50);
        // This load runs without a fault, so the program holds 1, 1, 2 before the dialog's read.
        QVERIFY(LoadSystemSettings());
        bool read = true;
        QString failed;
        {
            ReadFaultAt fault(step);
            QString error;
            read = ReadSystemSettings(&error);
            failed = fault.failed();
            // The read reports failure exactly when the injected fault hit one of its steps.
            QCOMPARE(read, failed.isEmpty());
            if (!read)
                QVERIFY2(error.contains(u"SystemSet.ini"_s), qPrintable(error));
        }
        // Whether or not the dialog's read failed, the values the program holds stay 1, 1, 2, so
        // the save that follows writes them unchanged.
        QCOMPARE(ticks(), (QList<int>{1, 1, 2}));
        QVERIFY(WriteSystemSettings());
        const IniFile written(AppPath + u"SystemSet.ini"_s);
        QCOMPARE(written.readInteger(u"SysSet"_s, u"HolidaysTip"_s), 1);
        QCOMPARE(written.readInteger(u"SysSet"_s, u"BirthdayTip"_s), 1);
        QCOMPARE(written.readInteger(u"SysSet"_s, u"SkinIndex"_s), 2);
        if (read)
            break;
    }
}

// Three users in user.dat and an update proxy in curlogin.dat: a failure at any open or read of
// them at the start is said, and the next login neither cuts the history to its own line nor
// writes the proxy settings empty.
void TstConfigFiles::loginMemoryUnderReadFaults()
{
    LoadLoginMemory();
    saveUser(u"first"_s, u"p1"_s, u"1"_s);
    saveUser(u"second"_s, u"p2"_s, u"1"_s);
    saveUser(u"third"_s, u"p3"_s, u"1"_s);
    const QByteArray users = readBytes(AppPath + u"user.dat"_s);
    const QByteArray settings = readBytes(AppPath + u"curlogin.dat"_s);
    int failures = 0;
    for (int step = 1;; ++step) {
        QVERIFY(step < 50);
        // Both files are restored each round, because a failed round's save or a history decode
        // may have changed them.
        writeBytes(AppPath + u"user.dat"_s, users);
        writeBytes(AppPath + u"curlogin.dat"_s, settings);
        LoginSettings = LoginMemory();
        QString failed;
        bool loaded = true;
        {
            ReadFaultAt fault(step);
            QString error;
            loaded = LoadUpdateSettings(&error);
            // LoadLoginMemory is called before the && test, so it runs even when
            // LoadUpdateSettings has already failed.
            loaded = LoadLoginMemory(&error) && loaded;
            failed = fault.failed();
            QCOMPARE(loaded, failed.isEmpty());
            if (!loaded)
                QVERIFY2(error.contains(u"Too many open files"_s) || error.contains(u"Input/output error"_s),
                         qPrintable(error));
        }
        LoginSettings.user = u"fourth"_s;
        LoginSettings.password = u"p4"_s;
        // A save after a failed load is refused, so history and proxy settings read only in part
        // are never written back.
        QCOMPARE(SaveLoginSettings(), loaded);
        QList<LoginHistoryEntry> entries;
        LoadUpdateSettings();
        LoadLoginMemory();
        QVERIFY(DecodeLoginHistory(&entries));
        QStringList names;
        for (const LoginHistoryEntry &entry : std::as_const(entries))
            names << entry.user;
        // If the fault hit user.dat, the file must be exactly as it was. Otherwise the fourth user
        // is appended after the other three.
        if (failed.contains(u"user.dat"_s))
            QCOMPARE(readBytes(AppPath + u"user.dat"_s), users);
        else
            QCOMPARE(names, (QStringList{u"first"_s, u"second"_s, u"third"_s, u"fourth"_s}));
        // In every case the history keeps at least the three earlier users, never just the new
        // login.
        QVERIFY2(names.size() >= 3, qPrintable(failed));
        QCOMPARE(LoginSettings.updateProxyServer, u"proxy.local"_s);
        QCOMPARE(LoginSettings.updateProxyPort, u"3128"_s);
        if (loaded)
            break;
        ++failures;
    }
    // Each of the two files has at least an open and a read, so the loop must see four or more
    // failing rounds.
    QVERIFY(failures >= 4); // each file's open and read
}

void TstConfigFiles::failedWriteKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("file");
    // room is how many bytes any file of the process may grow to while the write runs. 0 leaves no
    // room, and the other values cut the write part-way.
    QTest::addColumn<int>("room");
    QTest::newRow("SystemSet.ini, no room") << u"SystemSet.ini"_s << 0;
    QTest::newRow("SystemSet.ini, room for half") << u"SystemSet.ini"_s << 50;
    QTest::newRow("curlogin.dat, no room") << u"curlogin.dat"_s << 0;
    QTest::newRow("curlogin.dat, room for a part") << u"curlogin.dat"_s << 100;
    QTest::newRow("autostart entry, no room") << u"autostart"_s << 0;
    QTest::newRow("autostart entry, room for a part") << u"autostart"_s << 40;
}

// The whole-file writer on a disk that fills up while it writes: the write reports the
// failure, the file that was there stays byte for byte, and no temporary file is left behind.
void TstConfigFiles::failedWriteKeepsTheOldFile()
{
    QFETCH(QString, file);
    QFETCH(int, room);
    QTemporaryDir config;
    // XDG_CONFIG_HOME points at a private temporary folder so the autostart entry is written
    // there. The scope guard unsets it on every exit, including a QVERIFY return.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const auto unsetConfig = qScopeGuard([] { qunsetenv("XDG_CONFIG_HOME"); });

    std::function<bool()> write;
    QString path;
    if (file == u"SystemSet.ini"_s) {
        path = AppPath + file;
        QVERIFY(QFile::copy(ShippedDir + file, path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(StartupFiles::loadSystemSettings());
        SkinIndex = 3;
        DirectClose = 1;
        write = [] { return WriteSystemSettings(); };
    } else if (file == u"curlogin.dat"_s) {
        path = AppPath + file;
        // curlogin.dat is created with a first user, and the write then saves a different one, so
        // the bytes must differ.
        saveUser(u"first"_s, u"secret1"_s, u"1"_s);
        write = [] {
            LoginSettings.user = u"second"_s;
            LoginSettings.password = u"secret2"_s;
            return SaveLoginSettings();
        };
    } else {
        QVERIFY(AutoStart::set(u"Brisvane"_s, {u"/opt/old/Tallowmere"_s}, true));
        path = AutoStart::entryPath(u"Brisvane"_s);
        // The new command with a blank and a "|" differs from the old one, so a write that goes
        // through changes the file.
        write = [] { return AutoStart::set(u"Brisvane"_s, {u"/opt/new place/Tallowmere"_s, u"x|y"_s}, true); };
    }
    const QByteArray before = readBytes(path);
    // The old file must be larger than room, so the limit is reached while the new content is
    // being written.
    QVERIFY(before.size() > room);
    // The folder's file list is taken before the write, so a temporary file left behind would show
    // in the comparison.
    const QStringList filesBefore = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    m_log.clear();

    bool written = true;
    {
        // The inner scope restores the limit and the signal handler before the checks, so the
        // retry below has room again.
        FullDisk disk{rlim_t(room)};
        QVERIFY(disk.isActive());
        written = write();
    }
    QVERIFY(!written);
    QCOMPARE(readBytes(path), before);
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden), filesBefore);
    // The first log line after the failure names the write that failed.
    QVERIFY2(!m_log.isEmpty() && m_log.constFirst().startsWith(u"error:写入文件 "_s), qPrintable(m_log.join(u'\n')));

    // With room again the same write goes through.
    QVERIFY(write());
    QVERIFY(readBytes(path) != before);
}

QTEST_MAIN(TstConfigFiles)
#include "tst_configfiles.moc"
