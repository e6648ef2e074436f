#include "ConfigFiles.h"

#include "BuildInfo.h"

#include "Ansi.h"
#include "IniFile.h"
#include "Log.h"
#include "SaveFile.h"
#include "ServiceBinding.h"
#include "ShownText.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

const QString OemPlainFile = u"__OEM__.ini"_s;
const QString OemScrambledCopy = u"MySystem._ll"_s;
const QString OemSystemFile = u"System.dll"_s;
const QString OemDataFile = u"MySystem.dat"_s;
const QString CurLoginFile = u"curlogin.dat"_s;
const QString UserFile = u"user.dat"_s;
const QString UserFlagFile = u"user.dat.flag"_s;
const QString ApplicationFile = u"Application.dll"_s;
const QString SystemSetFile = u"SystemSet.ini"_s;
const QString WebParamsFile = u"WebParams.ini"_s;

QByteArray quoted(const QByteArray &value)
{
    return '"' + value + '"';
}

// Scrambled values are in general no valid GBK, so they are read as bytes and descrambled first.
QByteArray raw(const IniFile &profile, const char *section, const char *key)
{
    return profile.readBytes(QString::fromLatin1(section), QString::fromLatin1(key));
}

QString plain(const IniFile &profile, const char *section, const char *key)
{
    return Ansi::fromAnsi(raw(profile, section, key));
}

QString cut(const QString &text, int width)
{
    return Ansi::leftBytes(text, width);
}

// Blank-padded to exactly width bytes, cut at a character boundary first.
QString padded(const QString &text, int width)
{
    const QString head = Ansi::leftBytes(text, width);
    return head + QString(width - Ansi::byteLength(head), u' ');
}

void setError(QString *errorText, const QString &text)
{
    if (errorText)
        *errorText = text;
}

// Which parts of the login memory could not be read from their files when last loaded: such a
// part holds defaults, which a save would write over what the file really holds.
struct LoginMemoryUnread
{
    bool updateSection = false;
    bool loginSection = false;
    bool history = false;
};
LoginMemoryUnread loginMemoryUnread;

} // namespace

QString ReadScrambledIniString(const QString &file, const QString &section, const QString &key)
{
    const IniFile profile(file);
    return DescrambleConfigText(profile.readBytes(section, key));
}

// ---- OEM files ----

namespace {

// The seven OEM texts: where each lives in the OEM files.
struct OemField
{
    const char *section;
    const char *key;
    QString OemTexts::*field;
};
const OemField OemFields[] = {
    {"App", "Title", &OemTexts::appTitle},           {"Frm_Login", "ImageShow", &OemTexts::loginPicture},
    {"Frm_Main", "Title", &OemTexts::mainTitle},      {"Frm_About", "ImageShow", &OemTexts::aboutPicture},
    {"Frm_About", "Product", &OemTexts::product},     {"Frm_About", "Version", &OemTexts::version},
    {"Frm_About", "Copyright", &OemTexts::copyright},
};

// At most MaxOemTextLength characters, never half of a surrogate pair.
QString oemCut(const QString &text)
{
    return ShownText::left(text, MaxOemTextLength);
}

// A scrambled OEM value. The scrambling goes byte by byte from the start, so the beginning of
// the value is descrambled alone: four bytes a character always give enough of them.
QString oemValue(QByteArrayView scrambled)
{
    return oemCut(DescrambleConfigText(scrambled.first(std::min<qsizetype>(scrambled.size(), MaxOemTextLength * 4))));
}

bool readOemFrom(const QString &path, OemTexts *info, QString *error)
{
    const IniFile p(path, IniFile::Deferred);
    if (!p.readable()) {
        *error = p.errorString();
        return false;
    }
    for (const OemField &f : OemFields)
        info->*f.field = oemValue(raw(p, f.section, f.key));
    return true;
}

// The OEM file there is, System.dll before MySystem.dat; empty when neither is. A look that
// failed ends the search with its reason in *error: the file may well be there.
QString existingOemFile(QString *error)
{
    error->clear();
    for (const QString &name : {OemSystemFile, OemDataFile}) {
        const FileLook look = lookAtFile(AppPath + name, error);
        if (look == FileLook::Present)
            return AppPath + name;
        if (look == FileLook::Failed)
            return QString();
    }
    return QString();
}

} // namespace

QString ReadOemTitle()
{
    // Only the title, early: a file that could not be looked at is reported by the login window.
    QString lookError;
    const QString file = existingOemFile(&lookError);
    if (file.isEmpty())
        return QString();
    return oemValue(IniFile(file).readBytes(u"App"_s, u"Title"_s));
}

bool WriteOemScrambledFile(const QString &path, const OemTexts &info)
{
    QByteArray out;
    auto line = [&out](const QString &text) {
        out += Ansi::toAnsi(text);
        out += "\r\n";
    };
    auto valueLine = [&out](const char *key, const QString &value) {
        out += key;
        out += '=';
        out += quoted(ScrambleConfigText(value));
        out += "\r\n";
    };
    line(u";说明：本文件为OEM模块，所有客户端"_s);
    line(u";必须有该OEM模块配置文件，否则无法启动"_s);
    line(QString());
    line(u";客户端名称"_s);
    line(u"[App]"_s);
    valueLine("Title", info.appTitle);
    line(QString());
    line(u";启动登录窗口的图片"_s);
    line(u"[Frm_Login]"_s);
    valueLine("ImageShow", info.loginPicture);
    line(QString());
    line(u";标题栏名称"_s);
    line(u"[Frm_Main]"_s);
    valueLine("Title", info.mainTitle);
    line(QString());
    line(u";“关于”功能中的图片以及文字内容"_s);
    line(u"[Frm_About]"_s);
    valueLine("ImageShow", info.aboutPicture);
    valueLine("Product", info.product);
    valueLine("Version", info.version);
    valueLine("Copyright", info.copyright);
    return saveFileWhole(path, out);
}

bool LoadOemFiles(QStringList *errorTexts)
{
    QString lookError;
    const FileLook plain = lookAtFile(AppPath + OemPlainFile, &lookError);
    if (plain == FileLook::Failed) {
        LogError(u"Code:34401,加载程序配置原安装文件[__OEM__.ini]失败,"_s + lookError);
        if (errorTexts)
            errorTexts->append(lookError);
        return false;
    }
    if (plain == FileLook::Present) {
        const IniFile ini(AppPath + OemPlainFile, IniFile::Deferred);
        // Read as empty, it would become a scrambled copy without a title.
        if (!ini.readable()) {
            LogError(u"Code:34401,加载程序配置原安装文件[__OEM__.ini]失败,"_s + ini.errorString());
            if (errorTexts)
                errorTexts->append(ini.errorString());
            return false;
        }
        for (const OemField &f : OemFields)
            OemInfo.*f.field = oemCut(ini.readString(QString::fromLatin1(f.section), QString::fromLatin1(f.key)));
        WriteOemScrambledFile(AppPath + OemScrambledCopy, OemInfo);
    }

    const auto lookFailed = [errorTexts](const QString &reason) {
        LogInfo(u"Code:35601,加载系统关键文件[MySystem.dat]失败！"_s + reason);
        if (errorTexts)
            errorTexts->append(u"加载系统关键文件MySystem.dat失败！\n"_s + reason);
        return false;
    };
    if (existingOemFile(&lookError).isEmpty()) {
        if (!lookError.isEmpty())
            return lookFailed(lookError);
        const FileLook copy = lookAtFile(AppPath + OemScrambledCopy, &lookError);
        if (copy == FileLook::Failed)
            return lookFailed(lookError);
        if (copy == FileLook::Present) {
            QFile::rename(AppPath + OemScrambledCopy, AppPath + OemDataFile);
        } else {
            LogInfo(u"Code:34401,缺少数据库原安装文件[MySystem._ll]."_s);
            if (errorTexts)
                errorTexts->append(u"缺少程序配置原安装文件！"_s);
        }
    }

    const QString file = existingOemFile(&lookError);
    if (!lookError.isEmpty())
        return lookFailed(lookError);
    if (file.isEmpty()) {
        LogInfo(u"Code:35601,加载系统关键文件[MySystem.dat]失败！"_s);
        if (errorTexts)
            errorTexts->append(u"加载系统关键文件MySystem.dat失败！"_s);
        return false;
    }
    QString readError;
    if (!readOemFrom(file, &OemInfo, &readError)) {
        LogInfo(u"Code:35601,加载系统关键文件[MySystem.dat]失败！"_s + readError);
        if (errorTexts)
            errorTexts->append(u"加载系统关键文件MySystem.dat失败！\n"_s + readError);
        return false;
    }
    QGuiApplication::setApplicationDisplayName(OemInfo.appTitle);
    return true;
}

bool ReadOemTexts(const QString &path, OemTexts *info, QString *error)
{
    return readOemFrom(path, info, error);
}

// The login and about pictures are a few hundred kilobytes; a larger file is no such picture and
// is refused before it is taken into memory.
constexpr qint64 MaxOemPictureBytes = 32 * 1024 * 1024;

bool ReadPictureFile(const QString &path, QImage *image, QString *error, bool *missing)
{
    // Read whole first: a picture reader takes a read that failed for a damaged picture.
    QByteArray bytes;
    QString reason;
    const FileRead read = readFileWhole(path, MaxOemPictureBytes, &bytes, &reason);
    if (missing)
        *missing = read == FileRead::Missing;
    if (read == FileRead::Read) {
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        *image = reader.read();
        if (!image->isNull())
            return true;
        reason = QDir::toNativeSeparators(path) + u": "_s + reader.errorString();
    } else if (reason.isEmpty()) {
        reason = QDir::toNativeSeparators(path) + u": "_s + QString::fromLocal8Bit(std::strerror(ENOENT));
    }
    *error = reason;
    return false;
}

bool LoadOemPicture(const QString &fileName, const QString &logText, QPixmap *picture, QString *errorText)
{
    const QString path = AppPath + fileName;
    QImage image;
    QString reason;
    bool missing = false;
    if (ReadPictureFile(path, &image, &reason, &missing)) {
        *picture = QPixmap::fromImage(image);
        return true;
    }
    LogError(logText + reason);
    // A file that is not there is the system's own case; any other failure says why.
    setError(errorText, missing ? u"加载系统关键文件失败！"_s : u"加载系统关键文件失败！\n"_s + reason);
    return false;
}

bool LoadOemLoginPicture(QPixmap *picture, QString *errorText)
{
    return LoadOemPicture(OemInfo.loginPicture, u"Code:38701,读取OEM信息时发生错误,"_s, picture, errorText);
}

// ---- WebParams.ini ----

namespace {

// What the configuration sets of the services' binding; a key left out puts the built-in value back.
void applyServiceConfiguration(const ServiceAddresses &params)
{
    using ServiceBinding::Service;
    ServiceBinding::setNamespaceUri(Service::WebInfo, params.webInfoNamespace);
    ServiceBinding::setNamespaceUri(Service::Service1, params.service1Namespace);
    ServiceBinding::setNamespaceUri(Service::MmsWebInterface, params.mmsWebInterfaceNamespace);
    ServiceBinding::setNamespaceUri(Service::HisSearch, params.hisSearchNamespace);
    ServiceBinding::setConfiguredEndpoint(Service::HisSearch, params.hisSearch);
}

} // namespace

bool LoadWebParams(QString *errorText)
{
    const QString path = AppPath + WebParamsFile;
    ServiceAddresses params;
    params.webServiceIp = u"127.0.0.1"_s;
    params.webServicePort = u"80"_s;
    QString lookError;
    const FileLook look = lookAtFile(path, &lookError);
    if (look != FileLook::Missing) {
        // Read once: every key comes from the same, whole file.
        const IniFile ini(path, IniFile::Deferred);
        if (look == FileLook::Failed || !ini.readable()) {
            const QString reason = look == FileLook::Failed ? lookError : ini.errorString();
            LogError(u"Code:49301,加载系统服务接口配置信息失败,"_s + reason);
            setError(errorText, u"加载系统服务接口配置信息失败！\n"_s + reason);
            WebParams = params;
            applyServiceConfiguration(params);
            return false;
        }
        auto text = [&ini](const QString &section, const QString &key, const QString &def = QString()) {
            return ini.readString(section, key, def);
        };
        params.sendingUrl = text(u"ShowSending"_s, u"SendingURL"_s);
        params.historyUrl = text(u"ShowHistory"_s, u"HistoryURL"_s);
        params.statisticsUrl = text(u"ShowStatistics"_s, u"StatisticsURL"_s);
        params.reportUrl = text(u"ShowReport"_s, u"ReportURL"_s);
        params.moUrl = text(u"MO"_s, u"MoURL"_s);
        params.searchDataInfo = text(u"Member"_s, u"SearchDataInfo"_s);
        params.uploadMobileCode = text(u"Member"_s, u"UpLoadMobileCode"_s);
        params.webServiceIp = text(u"ClientWebService"_s, u"WebServiceIP"_s, params.webServiceIp);
        params.webServicePort = text(u"ClientWebService"_s, u"WebServicePort"_s, params.webServicePort);
        params.smsSubmitMax = ini.readInteger(u"Interface"_s, u"Submit_SMS_Max"_s, 1000);
        params.mmsSubmitMax = ini.readInteger(u"Interface"_s, u"Submit_MMS_Max"_s, 500);
        params.smsSubmit = text(u"SmsSubmit"_s, u"SmsSubmit"_s);
        params.mmsSubmit = text(u"MmsSubmit"_s, u"MmsSubmit"_s);
        params.pcService = text(u"PCService"_s, u"PCService"_s);
        params.webFunctionPage = text(u"WebFunPage"_s, u"WebFunPage"_s);
        params.receiveMsg = text(u"WebFunPage"_s, u"ReceiveMsg"_s);
        params.accountDetails = text(u"WebFunPage"_s, u"AccountDetails"_s);
        params.billDetail = text(u"WebFunPage"_s, u"BillDetail"_s);
        params.accountManager = text(u"WebFunPage"_s, u"AccountManager"_s);
        // The earlier release reads nothing after the account-manager page: no notice board.
        if (!BuildInfo::isEarlierRelease()) {
            params.publicNoticeUrl = text(u"PublicNotice"_s, u"PublicNoticeUrl"_s);
            FeastDayUrlBase = text(u"FeastDay"_s, u"FeastDayUrlBase"_s);
        }
        params.hisSearch = text(u"HisSearch"_s, u"HisSearch"_s).trimmed();
        params.webInfoNamespace = text(u"ServiceNamespace"_s, u"WebInfo"_s).trimmed();
        params.service1Namespace = text(u"ServiceNamespace"_s, u"Service1"_s).trimmed();
        params.mmsWebInterfaceNamespace = text(u"ServiceNamespace"_s, u"MmsWebInterface"_s).trimmed();
        params.hisSearchNamespace = text(u"ServiceNamespace"_s, u"HisSearch"_s).trimmed();
    }
    WebParams = params;
    applyServiceConfiguration(params);
    return true;
}

// ---- Login memory ----

QString LoginRecordText(const QString &user, const QString &saveFlag, const QString &password)
{
    const int passwordBytes = Ansi::byteLength(password);
    const QString passwordField = passwordBytes > LoginWidth::Pwd ? password : padded(password, LoginWidth::Pwd);
    return padded(user, 20) + padded(saveFlag, 10) + passwordField;
}

bool DecodeLoginRecord(const QString &line, LoginHistoryEntry *entry)
{
    // Too long for any record: damaged, and splitting it would take a string a byte.
    if (line.size() <= 30 || line.size() > MaxLoginHistoryLine)
        return false;
    bool ok = false;
    const QString record = ScrambleHistoryLine(false, line, &ok);
    if (!ok)
        return false;
    // The fields sit at byte positions of the stored record.
    const QByteArray bytes = Ansi::toAnsi(record);
    entry->user = Ansi::fromAnsi(bytes.mid(0, 20)).trimmed();
    entry->saveFlag = Ansi::fromAnsi(bytes.mid(20, 10)).trimmed();
    entry->password = Ansi::fromAnsi(bytes.mid(30)).trimmed();
    return true;
}

namespace {

// curlogin.dat for one of its sections: false, logged, when it could not be read. What the
// program holds of the section then stays, and a save leaves the file's section as it is.
bool readCurLogin(const IniFile &file, bool *unread, QString *errorText)
{
    *unread = !file.readable();
    if (*unread) {
        LogError(u"读取登录设置失败,"_s + file.errorString());
        setError(errorText, file.errorString());
    }
    return !*unread;
}

} // namespace

bool LoadUpdateSettings(QString *errorText)
{
    const IniFile p(AppPath + CurLoginFile, IniFile::Deferred);
    if (!readCurLogin(p, &loginMemoryUnread.updateSection, errorText))
        return false;
    // The writer spells these keys upProxy...; the lookup ignores case.
    LoginSettings.updateUsesProxy = cut(plain(p, "update", "upUserUpProxy"), LoginWidth::UpUserUpProxy) == u"1"_s;
    LoginSettings.updateProxyServer = cut(plain(p, "update", "upproxyServer"), LoginWidth::UpProxyServer);
    LoginSettings.updateProxyPort = cut(plain(p, "update", "upproxyPort"), LoginWidth::UpProxyPort);
    LoginSettings.updateProxyUser = cut(plain(p, "update", "upproxyUser"), LoginWidth::UpProxyUser);
    LoginSettings.updateProxyPassword = cut(plain(p, "update", "upproxyPwd"), LoginWidth::UpProxyPwd);
    return true;
}

bool LoadLoginMemory(QString *errorText)
{
    // Only a flag that is not there marks user.dat of an older record format, which cannot be
    // read: the list starts afresh. A look that failed says nothing of the format; the list is
    // then neither read nor written this time.
    QString flagError;
    const FileLook flag = lookAtFile(AppPath + UserFlagFile, &flagError);
    if (flag == FileLook::Failed) {
        LogError(u"读取登录历史失败,"_s + flagError);
        setError(errorText, flagError);
        loginMemoryUnread.history = true;
    } else if (flag == FileLook::Missing) {
        DeleteAppFile(UserFile);
        saveFileWhole(AppPath + UserFile, QByteArray());
        saveFileWhole(AppPath + UserFlagFile, QByteArray());
    }
    // Of a line longer than any record only enough is kept to show that it is damaged, so a huge
    // line costs no memory.
    QString historyError;
    QStringList history;
    const bool historyRead = flag != FileLook::Failed &&
        LoadAppFileLines(UserFile, &history, &historyError, MaxLoginHistoryLine + 1);
    if (historyRead) {
        LoginSettings.history = history;
    } else if (flag != FileLook::Failed) {
        // Taken for an empty list, the next login would leave one line of it.
        LogError(u"读取登录历史失败,"_s + historyError);
        setError(errorText, historyError);
    }
    loginMemoryUnread.history = !historyRead;

    const IniFile p(AppPath + CurLoginFile, IniFile::Deferred);
    if (!readCurLogin(p, &loginMemoryUnread.loginSection, errorText))
        return false;
    LoginSettings.user = cut(plain(p, "login", "user"), LoginWidth::User);
    if (!LoginSettings.user.isEmpty()) {
        LoginSettings.password = DescrambleConfigText(raw(p, "login", "pwd"));
        LoginSettings.savePassword = cut(plain(p, "login", "savepwd"), LoginWidth::SavePwd) != u"0"_s;
        LoginSettings.server = cut(plain(p, "login", "server"), LoginWidth::Server);
        LoginSettings.port = cut(plain(p, "login", "port"), LoginWidth::Port);
        LoginSettings.proxy = cut(plain(p, "login", "proxy"), LoginWidth::Proxy);
        LoginSettings.ip = cut(plain(p, "login", "ip"), LoginWidth::Ip);
        LoginSettings.agentUser = cut(plain(p, "login", "agent_user"), LoginWidth::AgentUser);
        LoginSettings.agentPassword = cut(plain(p, "login", "agent_pwd"), LoginWidth::AgentPwd);
        LoginSettings.agentPort = cut(plain(p, "login", "agent_port"), LoginWidth::AgentPort);
    } else {
        LoginSettings.password.clear();
        LoginSettings.savePassword = true;
        const QString zero = u"0"_s;
        LoginSettings.server = zero;
        LoginSettings.port = zero;
        LoginSettings.proxy = zero;
        LoginSettings.ip = zero;
        LoginSettings.agentUser = zero;
        LoginSettings.agentPassword = zero;
        LoginSettings.agentPort = zero;
    }
    return historyRead;
}

bool DecodeLoginHistory(QList<LoginHistoryEntry> *entries, QString *errorText)
{
    entries->clear();
    for (const QString &line : std::as_const(LoginSettings.history)) {
        LoginHistoryEntry entry;
        if (!DecodeLoginRecord(line, &entry)) {
            entries->clear();
            DeleteAppFile(UserFlagFile);
            DeleteAppFile(UserFile);
            setError(errorText, u"应用程序需要重新启动!"_s);
            return false;
        }
        entries->append(entry);
    }
    return true;
}

bool SaveLoginSettings()
{
    const LoginMemory &s = LoginSettings;
    const QString user = cut(s.user, LoginWidth::User);
    const QString saveFlag = s.savePassword ? u"1"_s : u"0"_s;
    // Without "记住密码" no password is kept on disk at all.
    const QString password = s.savePassword ? s.password : QString();
    // user.dat keeps short records only: a password too long for one is not remembered there.
    const bool historyKeepsPassword = Ansi::byteLength(password) <= LongestRememberedPassword;

    IniFile cur(AppPath + CurLoginFile, IniFile::Deferred);
    // A section that could not be read is left as the file holds it.
    auto setRaw = [&cur](const char *section, const char *key, const QByteArray &value) {
        const bool unread = qstrcmp(section, "update") == 0 ? loginMemoryUnread.updateSection
                                                            : loginMemoryUnread.loginSection;
        if (!unread)
            cur.writeBytes(QString::fromLatin1(section), QString::fromLatin1(key), value);
    };
    auto set = [&setRaw](const char *section, const char *key, const QString &value, int width) {
        setRaw(section, key, Ansi::toAnsi(cut(value, width)));
    };
    set("login", "user", user, LoginWidth::User);
    set("login", "savepwd", saveFlag, LoginWidth::SavePwd);
    // Quoted: a scrambled byte may be a blank at either end, which the profile rules would trim.
    setRaw("login", "pwd", password.isEmpty() ? QByteArray() : quoted(ScrambleConfigText(password)));
    set("login", "server", s.server, LoginWidth::Server);
    set("login", "port", s.port, LoginWidth::Port);
    set("login", "proxy", s.proxy, LoginWidth::Proxy);
    set("login", "ip", s.ip, LoginWidth::Ip);
    set("login", "agent_user", s.agentUser, LoginWidth::AgentUser);
    set("login", "agent_pwd", s.agentPassword, LoginWidth::AgentPwd);
    set("login", "agent_port", s.agentPort, LoginWidth::AgentPort);
    set("update", "upUserUpProxy", s.updateUsesProxy ? u"1"_s : u"0"_s, LoginWidth::UpUserUpProxy);
    set("update", "upproxyServer", s.updateProxyServer, LoginWidth::UpProxyServer);
    set("update", "upProxyPort", s.updateProxyPort, LoginWidth::UpProxyPort);
    set("update", "upProxyUser", s.updateProxyUser, LoginWidth::UpProxyUser);
    set("update", "upProxyPwd", s.updateProxyPassword, LoginWidth::UpProxyPwd);
    bool ok = cur.flush();
    if (!ok)
        LogError(cur.errorString());
    if (loginMemoryUnread.updateSection || loginMemoryUnread.loginSection) {
        LogError(u"登录设置未能读取，未写入 "_s + QDir::toNativeSeparators(AppPath + CurLoginFile));
        ok = false;
    }
    if (loginMemoryUnread.history) {
        LogError(u"登录历史未能读取，未写入 "_s + QDir::toNativeSeparators(AppPath + UserFile));
        return false;
    }

    // The user's earlier line goes; the new one becomes the last.
    const QString wanted = user.trimmed();
    for (qsizetype i = 0; i < LoginSettings.history.size(); ++i) {
        LoginHistoryEntry entry;
        if (DecodeLoginRecord(LoginSettings.history.at(i), &entry) && entry.user == wanted) {
            LoginSettings.history.removeAt(i);
            break;
        }
    }
    LoginSettings.history.append(ScrambleHistoryLine(
        true, historyKeepsPassword ? LoginRecordText(user, saveFlag, password) : LoginRecordText(user, u"0"_s, QString())));
    QByteArray lines;
    for (const QString &line : std::as_const(LoginSettings.history)) {
        lines += Ansi::toAnsi(line);
        lines += "\r\n";
    }
    ok = saveFileWhole(AppPath + UserFile, lines) && ok;
    return ok;
}

void ClearLoginHistory()
{
    DeleteAppFile(UserFile);
    DeleteAppFile(CurLoginFile);
    // Otherwise the next login would write the cleared users back from memory.
    LoginSettings.history.clear();
    loginMemoryUnread = {};
}

// ---- Application.dll ----

bool ReadApplicationFlags(QString *errorText)
{
    const QString path = AppPath + ApplicationFile;
    QByteArray whole;
    QString readError;
    // Missing only when the open says so; a failed look or read is said with its reason.
    const FileRead read = readFileWhole(path, IniFile::MaxFileBytes, &whole, &readError);
    if (read != FileRead::Read) {
        const QString error = read == FileRead::Missing
            ? QString(u"文件"_s + QDir::toNativeSeparators(path) + u"不存在！"_s)
            : readError;
        LogError(u"Code:16401,登录时发生错误,"_s + error);
        setError(errorText, error);
        return false;
    }
    // The flags and the whole text come from the one read.
    const IniFile p(path, whole);
    AppIdText = DescrambleConfigText(raw(p, "Flag", "AppID"));
    TopUdText = DescrambleConfigText(raw(p, "Flag", "TopUD"));
    AppFlagText = TopUdText.isEmpty() ? DescrambleConfigText(whole) : AppIdText;
    return true;
}

// ---- SystemSet.ini ----

namespace {
struct SystemKey
{
    const char16_t *name;
    int *value;
};
const SystemKey SystemKeys[] = {
    {u"AutoRun", &AutoRun},         {u"MinState", &MinState},       {u"DirectClose", &DirectClose},
    {u"SecondNumber", &SecondNumber}, {u"HolidaysTip", &HolidaysTip}, {u"BirthdayTip", &BirthdayTip},
    {u"SkinIndex", &SkinIndex},
};
const QString SysSetSection = u"SysSet"_s;
} // namespace

namespace {

// Every key from one read of the whole file; the settings stay as they were when it failed.
bool readSystemKeys(const IniFile &ini, QString *errorText)
{
    if (!ini.readable()) {
        setError(errorText, ini.errorString());
        return false;
    }
    for (const SystemKey &k : SystemKeys)
        *k.value = ini.readInteger(SysSetSection, QString::fromUtf16(k.name), 0);
    return true;
}

} // namespace

bool ReadSystemSettings(QString *errorText)
{
    return readSystemKeys(IniFile(AppPath + SystemSetFile, IniFile::Deferred), errorText);
}

bool LoadSystemSettings(QString *errorText)
{
    QString readError;
    const FileLook look = lookAtFile(AppPath + SystemSetFile, &readError);
    if (look == FileLook::Missing) {
        LogInfo(u"Code:31301,加载系统关键文件[SystemSet.ini]失败！"_s);
        setError(errorText, u"加载系统关键文件SystemSet.ini失败！"_s);
        return false;
    }
    // A file there that cannot be read fails as a missing one does: its settings are not known.
    if (look == FileLook::Failed || !readSystemKeys(IniFile(AppPath + SystemSetFile, IniFile::Deferred), &readError)) {
        LogInfo(u"Code:31301,加载系统关键文件[SystemSet.ini]失败！"_s + readError);
        setError(errorText, u"加载系统关键文件SystemSet.ini失败！\n"_s + readError);
        return false;
    }
    if (SecondNumber < 120)
        SecondNumber = 120;
    return true;
}

bool WriteSystemSettings(QString *errorText)
{
    // Collected and written once: a failure leaves the file as it was, not half of the keys new.
    IniFile ini(AppPath + SystemSetFile, IniFile::Deferred);
    bool ok = true;
    for (const SystemKey &k : SystemKeys)
        ok = ok && ini.writeInteger(SysSetSection, QString::fromUtf16(k.name), *k.value);
    ok = ok && ini.flush();
    if (!ok)
        setError(errorText, ini.errorString());
    return ok;
}
