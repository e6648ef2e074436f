#pragma once
// Process-wide state shared by every window, and the small routines that go with it.
// Plain globals, as the windows expect: one instance each, alive for the whole process.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QEventLoop>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

#include "BoundedRegex.h"
#include "PerlRegex.h"
#include "LineText.h"
#include "ProgramFolder.h"

struct OemTexts
{
    QString appTitle;       // application title
    QString loginPicture;   // login picture file, relative to AppPath
    QString mainTitle;      // main-window title
    QString aboutPicture;   // about-box picture file
    QString product;
    QString version;
    QString copyright;
};

struct ServiceAddresses
{
    QString sendingUrl;
    QString historyUrl;
    QString statisticsUrl;
    QString reportUrl;
    QString moUrl;
    QString searchDataInfo;
    QString uploadMobileCode;
    QString webServiceIp;
    QString webServicePort;
    int smsSubmitMax = 1000;
    int mmsSubmitMax = 500;
    QString smsSubmit;
    QString mmsSubmit;
    QString pcService;
    QString webFunctionPage;
    QString receiveMsg;
    QString accountDetails;
    QString billDetail;
    QString accountManager;
    QString publicNoticeUrl;
    // Optional: the history service's address and the namespace URIs of the four services;
    // empty keeps the built-in ones.
    QString hisSearch;
    QString webInfoNamespace;
    QString service1Namespace;
    QString mmsWebInterfaceNamespace;
    QString hisSearchNamespace;
};

// The fields that the files hold at a fixed width; the cut keeps whole characters.
struct LoginMemory
{
    QStringList history;    // scrambled lines of user.dat
    QString user;           // 20
    QString password;       // 20 (a remembered one is kept whole)
    // "savepwd": only "0" clears the box, so an empty flag (no user remembered) leaves it ticked.
    bool savePassword = true;
    QString server;         // 10
    QString port;           // 10
    QString proxy;          // 20
    QString ip;             // 40
    QString agentPort;      // 10
    QString agentUser;      // 20
    QString agentPassword;  // 20
    // "upUserUpProxy": on only when the file says "1".
    bool updateUsesProxy = false;
    QString updateProxyServer;    // 40
    QString updateProxyPort;      // 10
    QString updateProxyUser;      // 20
    QString updateProxyPassword;  // 20
};

struct SmsIniSettings
{
    QString adPage;
    QString mobileExpression;
    QString phsExpression;
};

struct ProductInfo
{
    QString productId;
    QString productExtendId;
    QString wapPushMaxLength;  // always "0"
};

struct ProductDetail
{
    QString productId;        // 10
    QString productExtendId;  // 10
    QString name;         // 20
    qint32 productType = 0;
    qint32 operatorId = 0;
    qint32 mmsType = 0;
    qint32 mmsVideoSize = 0;
    qint32 mmsOtherSize = 0;
};

struct ContactCard
{
    int id = 0;
    QString mobile;
    QString name;
    QString email;
    QString homeAddress;
    QDateTime birthday;  // null = none
    QString company;
    QString companyFax;
    QString companyPhone;
    QString companyAddress;
    QString department;
    QString position;
    QString remark;
    int oldGroupId = 0;
    int groupId = 0;
    QString groupName;
    QString telephone;
    QString standBy1;
    QString standBy2;
    QString standBy3;
    QString standBy4;
};

struct ContactGroup
{
    int id = 0;
    QString name;
};

// Where a number rule tells the user that it cannot be used: the windows show the text. Without a
// receiver (set by the program at start) nothing is told and the rule's log line says it.
using NumberRuleNotice = void (*)(const QString &text);
void setNumberRuleNotice(NumberRuleNotice notice);

// A number rule as the account hands it over: an expression that may still be empty. Every
// check is bounded (BoundedRegex): a text on which the expression runs away counts as not
// matching, and the rule is then told once to be unusable.
class NumberRule
{
public:
    explicit NumberRule(const QString &key = QString()) : m_key(key) {}
    void setExpression(const QString &expression);
    QString expression() const { return m_expression; }
    QString key() const { return m_key; }
    bool isEmpty() const { return m_expression.isEmpty(); }
    // False for an expression that does not compile; errorText() then says why.
    bool isValid() const { return m_expression.isEmpty() || m_regex.isValid(); }
    QString errorText() const;
    // True when the expression finds a match anywhere in the text; an empty or broken
    // expression finds nothing, and so does a check that reaches the bound.
    bool exec(const QString &text) const;
    // True once a check of this expression has reached the bound.
    bool limitReached() const { return m_limitReached.load(std::memory_order_relaxed); }
    // A broken expression is told (setNumberRuleNotice) once, at the first number check after it
    // was set; true when this call told it.
    bool reportIfBroken() const;
    // An expression that ran away on a number is told once, on the windows' thread, after the
    // check that found it; true when this call told it.
    bool reportIfUnusable() const;

private:
    QString m_key;
    QString m_expression;
    BoundedRegex m_regex;
    mutable bool m_reported = false;
    mutable std::atomic<bool> m_limitReached{false};
    mutable bool m_limitReported = false;
};

extern QString CurrentUserName;
extern QString CurrentPassword;
extern QString IsSubAccountText;
extern QString NumRuleText;
extern QString CorpId;
extern QString FeastDayUrlBase;
extern QString MsgStatesText;
extern QString ReportFlagText;
// Which web-page commands the delivery reports offer; nothing writes it.
extern QString ReportMenuFlags;
extern QString AppIdText;
extern QString TopUdText;
extern QString AppFlagText;
extern bool NetConnected;

constexpr bool LauncherBuild = true;
// The launch token that must open the first argument, before "|" and the icon file name.
inline constexpr char16_t LaunchToken[] = u"{5E3B9A21-7C40-4D68-9F15-2A6C0E8D7B93}";
// The icon file of the launch argument that the program's shortcut passes.
inline constexpr char16_t LaunchIconFile[] = u"Tallowmere.ico";
constexpr int ContactPageSize = 1000;
constexpr int MemberPageSize = 500;
constexpr int ReportPageSize = 20;

extern OemTexts OemInfo;
extern ServiceAddresses WebParams;
extern LoginMemory LoginSettings;
extern SmsIniSettings SmsConfig;

// SystemSet.ini
extern int AutoRun;
extern int MinState;
extern int DirectClose;
extern int SecondNumber;
extern int HolidaysTip;
extern int BirthdayTip;
extern int SkinIndex;

// The account's products as "id: name" lines, in service order.
extern QStringList ProductList;
extern QList<ProductInfo> ProductInfos;
extern QList<ProductDetail> ProductDetails;

extern NumberRule MobileRegExpr;
extern NumberRule XltRegExpr;
extern NumberRule YdRegExpr;
extern NumberRule LtRegExpr;
extern NumberRule DxRegExpr;

// Birthday date patterns of the member import (a full date, or a month and day, with one
// separator used twice); the last one, a mobile number, is kept for completeness.
extern PerlRegex DateRegexDash;
extern PerlRegex DateRegexDot;
extern PerlRegex DateRegexSlash;
extern PerlRegex MonthDayRegexDash;
extern PerlRegex MonthDayRegexDot;
extern PerlRegex MonthDayRegexSlash;
extern PerlRegex MobileNumberRegex;

ProductInfo findProductInfo(const QString &productId);
QString GetProductField(const QString &productId, const QString &fieldName);

// ---- Text and scrambling ----

// Appends every non-empty piece of text between separators to list (not cleared, not trimmed).
bool SplitWithoutSpace(QStringList &list, const QString &text, QChar separator);

// The symmetric scrambler of single values in the program's files. It works on stored bytes:
// the result of scrambling GBK text is in general no longer valid GBK, so it stays bytes.
QByteArray ScrambleConfigValue(const QByteArray &bytes);
// Scrambled bytes of a text (its GBK form) and the text behind scrambled bytes.
QByteArray ScrambleConfigText(const QString &text);
QString DescrambleConfigText(QByteArrayView scrambled);

// The coder of user.dat lines: encoding gives "|n|n|..." (decimal byte values); decoding a line
// that is not of that form (a piece that is no number, a value above 255) sets *ok to false
// and gives an empty text.
QString ScrambleHistoryLine(bool encode, const QString &text, bool *ok = nullptr);

// ---- Files and settings (names relative to AppPath unless a full path is passed) ----

bool WriteIniString(const QString &file, const QString &section, const QString &key, const QString &value);
QString ReadIniString(const QString &file, const QString &section, const QString &key);
void DeleteAppFile(const QString &name);
// The file is read whole first: one that is there but cannot be read is not written over.
bool AppendLineToAppFile(const QString &name, const QString &line, QString *error = nullptr);
// The lines of a file of the program folder (a missing one is created empty), split at CR LF, LF
// or a lone CR. Of a longer line only its first maxLineBytes bytes are kept (0: all of it). False
// with the reason when the file is there but could not be read to its end; *lines is then empty.
bool LoadAppFileLines(const QString &name, QStringList *lines, QString *error, qsizetype maxLineBytes = 0);
// The entry starts the program as its shortcut does: the program file and the launch argument
// it was started with (the token and the icon file, joined by "|").
void SetAutoRun(bool on);
QStringList AutoRunCommand();
void ReadSmsIni();

// ---- Timing and lists ----

// Waits the given time while the windows handle the events that `flags` lets through.
void DelayWithMessages(unsigned milliseconds, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);
// Leaves the distinct lines of list in ascending order (LineOrder: digit lines by their digits,
// other lines by the desktop locale without case); the windows handle their events between the
// steps of the sort.
void SortLargeStringList(QStringList &list);
// The same on the lines of a text (split at line feeds); blank lines are left out and counted.
LineText sortDistinctLines(QString text, qsizetype *blankLines);

// ---- Network and numbers ----

bool IsNetworkConnected(const QString &address = QString());
bool IsValidPhoneNumber(const QString &text);
bool IsMobileNumber(const QString &text);
// Numbers checked off the windows' thread tell the user nothing about the rules that judge them
// (IsValidPhoneNumber's). A window that has a list checked there tells it around the work: a
// broken rule before, a rule that ran away on a number after.
void reportNumberRulesBeforeCheck();
void reportNumberRulesAfterCheck();
