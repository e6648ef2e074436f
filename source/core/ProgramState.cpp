#include "ProgramState.h"

#include "Ansi.h"
#include "AutoStart.h"
#include "IniFile.h"
#include "LineOrder.h"
#include "Log.h"
#include "NetProbe.h"
#include "SaveFile.h"
#include "ShownText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

using namespace Qt::StringLiterals;

QString CurrentUserName;
QString CurrentPassword;
QString IsSubAccountText;
QString NumRuleText;
QString CorpId;
QString FeastDayUrlBase;
QString MsgStatesText;
QString ReportFlagText;
QString ReportMenuFlags;
QString AppIdText;
QString TopUdText;
QString AppFlagText;
bool NetConnected = false;

OemTexts OemInfo;
ServiceAddresses WebParams;
LoginMemory LoginSettings;
SmsIniSettings SmsConfig;

int AutoRun = 0;
int MinState = 0;
int DirectClose = 0;
int SecondNumber = 0;
int HolidaysTip = 0;
int BirthdayTip = 0;
int SkinIndex = 0;

QStringList ProductList;
QList<ProductInfo> ProductInfos;
QList<ProductDetail> ProductDetails;

NumberRule MobileRegExpr(u"MobileExpression"_s);
NumberRule XltRegExpr(u"XLTExpression"_s);
NumberRule YdRegExpr(u"YDExpression"_s);
NumberRule LtRegExpr(u"LTExpression"_s);
NumberRule DxRegExpr(u"DXExpression"_s);

PerlRegex DateRegexDash(
    uR"(^(?:(?!0000)[0-9]{4}([-])(?:(?:0?[1-9]|1[0-2])([-])(?:0?[1-9]|1[0-9]|2[0-8])|(?:0?[13-9]|1[0-2])([-])(?:29|30)|(?:0?[13578]|1[02])([-])31)|(?:[0-9]{2}(?:0[48]|[2468][048]|[13579][26])|(?:0[48]|[2468][048]|[13579][26])00)([-])0?2([-])29)$)"_s);
PerlRegex DateRegexDot(
    uR"(^(?:(?!0000)[0-9]{4}([.])(?:(?:0?[1-9]|1[0-2])([.])(?:0?[1-9]|1[0-9]|2[0-8])|(?:0?[13-9]|1[0-2])([.])(?:29|30)|(?:0?[13578]|1[02])([.])31)|(?:[0-9]{2}(?:0[48]|[2468][048]|[13579][26])|(?:0[48]|[2468][048]|[13579][26])00)([.])0?2([.])29)$)"_s);
PerlRegex DateRegexSlash(
    uR"(^(?:(?!0000)[0-9]{4}([/])(?:(?:0?[1-9]|1[0-2])([/])(?:0?[1-9]|1[0-9]|2[0-8])|(?:0?[13-9]|1[0-2])([/])(?:29|30)|(?:0?[13578]|1[02])([/])31)|(?:[0-9]{2}(?:0[48]|[2468][048]|[13579][26])|(?:0[48]|[2468][048]|[13579][26])00)([/])0?2([/])29)$)"_s);
PerlRegex MonthDayRegexDash(
    uR"(^(?:(?:0?[1-9]|1[0-2])([-])(?:0?[1-9]|1[0-9]|2[0-8])|(?:0?[13-9]|1[0-2])([-])(?:29|30)|(?:0?[13578]|1[02])([-])31|((?:0?2)([-])29))$)"_s);
PerlRegex MonthDayRegexDot(
    uR"(^(?:(?:0?[1-9]|1[0-2])([.])(?:0?[1-9]|1[0-9]|2[0-8])|(?:0?[13-9]|1[0-2])([.])(?:29|30)|(?:0?[13578]|1[02])([.])31|((?:0?2)([.])29))$)"_s);
PerlRegex MonthDayRegexSlash(
    uR"(^(?:(?:0?[1-9]|1[0-2])([/])(?:0?[1-9]|1[0-9]|2[0-8])|(?:0?[13-9]|1[0-2])([/])(?:29|30)|(?:0?[13578]|1[02])([/])31|((?:0?2)([/])29))$)"_s);
PerlRegex MobileNumberRegex(uR"(^1\d{10}$)"_s);

// ---- NumberRule ----

void NumberRule::setExpression(const QString &expression)
{
    m_expression = expression;
    m_regex.setPattern(expression);
    m_reported = false;
    m_limitReached.store(false, std::memory_order_relaxed);
    m_limitReported = false;
}

QString NumberRule::errorText() const
{
    if (isValid())
        return QString();
    return m_regex.errorString() + u" (offset %1)"_s.arg(m_regex.errorOffset());
}

namespace {

// Numbers are checked on the windows' thread; elsewhere nothing can be shown.
bool onWindowsThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

namespace {
NumberRuleNotice numberRuleNotice = nullptr;
} // namespace

void setNumberRuleNotice(NumberRuleNotice notice)
{
    numberRuleNotice = notice;
}

bool NumberRule::reportIfBroken() const
{
    if (isValid() || m_reported)
        return false;
    m_reported = true;
    // Elsewhere the log line of the rule says it.
    if (!onWindowsThread() || !numberRuleNotice)
        return false;
    numberRuleNotice(u"服务器提供的号码规则无效，无法检查号码，所有号码都被视为无效号码。\n"_s + m_key + u"="_s
                     + ShownText::cut(m_expression) + u"\n"_s + errorText());
    return true;
}

bool NumberRule::reportIfUnusable() const
{
    if (m_limitReported || !limitReached() || !onWindowsThread() || !numberRuleNotice)
        return false;
    m_limitReported = true;
    numberRuleNotice(u"服务器提供的号码规则过于复杂，无法用来检查号码，超出检查限度的号码都被视为无效号码。\n"_s
                     + m_key + u"="_s + ShownText::cut(m_expression));
    return true;
}

bool NumberRule::exec(const QString &text) const
{
    if (m_expression.isEmpty() || !m_regex.isValid())
        return false;
    switch (m_regex.match(text)) {
    case BoundedRegex::Outcome::Match:
        return true;
    case BoundedRegex::Outcome::NoMatch:
        return false;
    case BoundedRegex::Outcome::LimitReached:
        m_limitReached.store(true, std::memory_order_relaxed);
        return false;
    }
    return false;
}

// ---- Product tables ----

ProductInfo findProductInfo(const QString &productId)
{
    for (const ProductInfo &info : std::as_const(ProductInfos)) {
        if (info.productId == productId)
            return info;
    }
    return ProductInfo();
}

QString GetProductField(const QString &productId, const QString &fieldName)
{
    const QString wanted = productId.trimmed().toUpper();
    for (const ProductDetail &detail : std::as_const(ProductDetails)) {
        if (detail.productId.trimmed().toUpper() != wanted)
            continue;
        auto is = [&fieldName](QStringView name) { return fieldName.compare(name, Qt::CaseInsensitive) == 0; };
        if (is(u"sPrdName"))
            return detail.name;
        if (is(u"iPrdType"))
            return QString::number(detail.productType);
        if (is(u"iOperatorID"))
            return QString::number(detail.operatorId);
        if (is(u"iMmsType"))
            return QString::number(detail.mmsType);
        if (is(u"iMms_VideoSize"))
            return QString::number(detail.mmsVideoSize);
        if (is(u"iMms_ElseSize"))
            return QString::number(detail.mmsOtherSize);
        return QString();
    }
    return QString();
}

// ---- Text and scrambling ----

bool SplitWithoutSpace(QStringList &list, const QString &text, QChar separator)
{
    try {
        for (const QStringView piece : QStringView(text).split(separator, Qt::SkipEmptyParts))
            list.append(piece.toString());
        return true;
    } catch (const std::exception &e) {
        LogError(u"Code:70701,执行[SplitWithoutSpace]时发生错误,"_s + QString::fromLocal8Bit(e.what()));
        return false;
    }
}

namespace {

// The XOR sequence of both scramblers: the key depends on the position only, so running it
// again undoes it. The history coder resets its key sooner.
QByteArray xorSequence(QByteArrayView bytes, int resetAt)
{
    QByteArray out(bytes.size(), Qt::Uninitialized);
    quint16 k = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const qsizetype p = i + 1;
        if (k >= resetAt)
            k = 0;
        k = quint16(k + p % 3);
        out[i] = char(quint8(bytes[i]) ^ quint8(k & 0xff));
    }
    return out;
}

constexpr int ConfigReset = 99;
constexpr int HistoryReset = 5;

} // namespace

QByteArray ScrambleConfigValue(const QByteArray &bytes)
{
    return xorSequence(bytes, ConfigReset);
}

QByteArray ScrambleConfigText(const QString &text)
{
    return xorSequence(Ansi::toAnsi(text), ConfigReset);
}

QString DescrambleConfigText(QByteArrayView scrambled)
{
    return Ansi::fromAnsi(xorSequence(scrambled, ConfigReset));
}

QString ScrambleHistoryLine(bool encode, const QString &text, bool *ok)
{
    if (ok)
        *ok = true;
    if (encode) {
        const QByteArray scrambled = xorSequence(Ansi::toAnsi(text), HistoryReset);
        QString out;
        out.reserve(scrambled.size() * 4);
        for (char c : scrambled) {
            out += u'|';
            out += QString::number(quint8(c));
        }
        return out;
    }
    QStringList pieces;
    SplitWithoutSpace(pieces, text, u'|');
    QByteArray bytes;
    bytes.reserve(pieces.size());
    for (const QString &piece : std::as_const(pieces)) {
        bool number = false;
        const uint value = piece.toUInt(&number, 10);
        // A piece that is no byte value means a damaged line, not a character to guess.
        if (!number || value > 255 || piece.startsWith(u'+')) {
            if (ok)
                *ok = false;
            return QString();
        }
        bytes.append(char(value));
    }
    return Ansi::fromAnsi(xorSequence(bytes, HistoryReset));
}

// ---- Files and settings ----

bool WriteIniString(const QString &file, const QString &section, const QString &key, const QString &value)
{
    IniFile ini(file);
    if (ini.writeString(section, key, value))
        return true;
    LogError(ini.errorString());
    return false;
}

QString ReadIniString(const QString &file, const QString &section, const QString &key)
{
    return IniFile(file).readString(section, key, QString());
}

void DeleteAppFile(const QString &name)
{
    const QString path = AppPath + name;
    if (QFileInfo::exists(path))
        QFile::remove(path);
}

namespace {

// The lines and lists of the program folder are short; a file past this is no such file, and is
// refused before it is taken into memory.
constexpr qint64 MaxAppListFileBytes = 16 * 1024 * 1024;

} // namespace

bool AppendLineToAppFile(const QString &name, const QString &line, QString *error)
{
    // Appending in place could leave half a line behind; the file is rewritten whole instead.
    const QString path = AppPath + name;
    QByteArray bytes;
    QString reason;
    if (readFileWhole(path, MaxAppListFileBytes, &bytes, &reason) == FileRead::Failed) {
        LogError(reason);
        if (error)
            *error = reason;
        return false;
    }
    if (!bytes.isEmpty() && !bytes.endsWith('\n') && !bytes.endsWith('\r'))
        bytes += "\r\n";
    bytes += Ansi::toAnsi(line);
    bytes += "\r\n";
    return saveFileWhole(path, bytes, error);
}

bool LoadAppFileLines(const QString &name, QStringList *lines, QString *error, qsizetype maxLineBytes)
{
    lines->clear();
    const QString path = AppPath + name;
    // One pass, a block at a time, so that what is dropped of an overlong line never sits in
    // memory. The line breaks of the file: CR LF, LF or a lone CR.
    QByteArray line;
    bool afterCr = false;
    const FileRead outcome = readFileBlocks(
        path,
        [&](QByteArrayView block) {
            for (const char c : block) {
                if (c == '\r' || (c == '\n' && !afterCr)) {
                    lines->append(Ansi::fromAnsi(line));
                    line.clear();
                } else if (c != '\n' && (maxLineBytes <= 0 || line.size() < maxLineBytes)) {
                    line.append(c);
                }
                afterCr = c == '\r';
            }
            return QString();
        },
        error);
    if (outcome == FileRead::Missing) {
        saveFileWhole(path, QByteArray());
        return true;
    }
    if (outcome == FileRead::Failed) {
        lines->clear();
        return false;
    }
    if (!line.isEmpty())
        lines->append(Ansi::fromAnsi(line));
    return true;
}

QStringList AutoRunCommand()
{
    // Without the launch argument the program would end at once, silently.
    const QStringList arguments = QCoreApplication::arguments();
    QString launch = QString::fromUtf16(LaunchToken) + u'|' + QString::fromUtf16(LaunchIconFile);
    if (arguments.size() > 1 && arguments.at(1).startsWith(QString::fromUtf16(LaunchToken) + u'|'))
        launch = arguments.at(1);
    return {QCoreApplication::applicationFilePath(), launch};
}

void SetAutoRun(bool on)
{
    AutoStart::set(u"Brisvane"_s, AutoRunCommand(), on);
}

void ReadSmsIni()
{
    const IniFile ini(AppPath + u"sms.ini"_s);
    // An unreadable file leaves the built-in number rules, which check as the shipped file does.
    if (!ini.readable())
        LogError(ini.errorString());
    SmsConfig.adPage = ini.readString(u"config"_s, u"adpage"_s, QString());
    SmsConfig.mobileExpression = ini.readString(u"Expression"_s, u"MobileExpression"_s,
                                                u"^1(50|51|53|55|56|57|58|59|3[0-9])[0-9]{8}$"_s);
    SmsConfig.phsExpression = ini.readString(u"Expression"_s, u"XLTExpression"_s,
                                             u"^0[1-9]{1}[0-9]{1,2}[0-9]{7,8}$"_s);
}

// ---- Timing and lists ----

void DelayWithMessages(unsigned milliseconds, QEventLoop::ProcessEventsFlags flags)
{
    // A quit of the program ends the wait early, which is what the user wants of it then.
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(milliseconds), &loop, &QEventLoop::quit);
    loop.exec(flags);
}

namespace {

// The order of the de-duplication. Once the sort has taken longer than a frame of the screen,
// the windows handle their events between its steps; a short sort is over before they could
// show anything.
LineOrder sortingOrder()
{
    LineOrder order;
    QElapsedTimer started;
    started.start();
    order.setBetweenSteps([started] {
        QCoreApplication *app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread() && started.elapsed() >= 16)
            QCoreApplication::processEvents();
    });
    return order;
}

} // namespace

void SortLargeStringList(QStringList &list)
{
    // Handlers may run between the steps; they must not pull the lines from under us.
    const QStringList source = list;
    if (source.isEmpty())
        return;
    list = sortingOrder().sortDistinct(source);
}

LineText sortDistinctLines(QString text, qsizetype *blankLines)
{
    // The work stays on this thread: memory it lets go is used again for what comes after.
    return sortingOrder().sortDistinct(std::move(text), LineOrder::BlankLines::Drop, blankLines);
}

// ---- Network and numbers ----

bool IsNetworkConnected(const QString &address)
{
    if (address.isEmpty())
        return NetProbe::isNetworkConnected();

    // An address given by the caller: not the loopback, and known to the resolver.
    const QByteArray dotted = address.toLatin1();
    in_addr addr{};
    if (inet_pton(AF_INET, dotted.constData(), &addr) != 1)
        return false;
    if (dotted == "127.0.0.1")
        return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = addr;
    char host[NI_MAXHOST];
    return getnameinfo(reinterpret_cast<const sockaddr *>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                       NI_NAMEREQD) == 0;
}

bool IsValidPhoneNumber(const QString &text)
{
    reportNumberRulesBeforeCheck();
    // Only a text of a number's length can be valid; the rules need not judge any other.
    const int length = Ansi::byteLength(text);
    const bool valid = (length == 11 || length == 12) && (MobileRegExpr.exec(text) || XltRegExpr.exec(text));
    reportNumberRulesAfterCheck();
    return valid;
}

void reportNumberRulesBeforeCheck()
{
    MobileRegExpr.reportIfBroken();
    XltRegExpr.reportIfBroken();
}

void reportNumberRulesAfterCheck()
{
    MobileRegExpr.reportIfUnusable();
    XltRegExpr.reportIfUnusable();
}

bool IsMobileNumber(const QString &text)
{
    MobileRegExpr.reportIfBroken();
    const bool valid = Ansi::byteLength(text) == 11 && MobileRegExpr.exec(text);
    MobileRegExpr.reportIfUnusable();
    return valid;
}
