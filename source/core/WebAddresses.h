#pragma once
// The addresses of the service's web pages as the program builds them: the log-in goes into the
// address as the user name and the MD5 of the password, placed as they are (nothing is
// encoded, the service reads them so). And the one rule that keeps those credentials at home:
// only pages on the service's own hosts may steer the browser that carries them.

#include <QString>
#include <QUrl>

#include <optional>

struct LoginMemory;
struct ServiceAddresses;

// page + "?UserName=" + user + "&Password=" + digest, then "&flag=1" when flagged.
QString AccountPageAddress(const QString &page, const LoginMemory &login, bool flagged);

// A certification page: every "{user_name}" becomes the user, then every "{password}" the
// digest (case-sensitive).
QString CertificationAddress(const QString &pageTemplate, const LoginMemory &login);

// The day a package was submitted, from its id: "20" + characters 1-2 + "-" + 3-4 + "-" + 5-6
// ("120315A01" gives "2012-03-15").
QString PackageDay(const QString &msgId);

// The delivery reports' pages: "{ud}" becomes the user, "{pwd}" the digest, then, where the page
// takes them, "{day}" the day and "{msgid}" the package id (every occurrence, case-sensitive).
enum class ReportPlaceholders { Login, LoginAndMessage, LoginDayAndMessage };
QString ReportPageAddress(const QString &pageTemplate, const LoginMemory &login, ReportPlaceholders which,
                          const QString &msgId = QString(), const QString &day = QString());

// The service's plain-text page of the user's packages, on the scheme, host and port of the
// account service: the user name and the password itself (trimmed), their GBK bytes
// percent-encoded.
QString TextDataAddress(const QString &accountService, const QString &user, const QString &password);

// The return address of a log-on page's address: what follows the first "returnUrl=", unchanged,
// when the address holds both "/Account/LogOn" and "returnUrl=" (case-sensitive); else none.
std::optional<QString> LogOnReturnAddress(const QString &logOnAddress);

// True when the address is on the scheme, host and port of one of the configured pages or
// service endpoints (http or https only; the default port of the scheme counts as written).
bool IsServiceAddress(const QUrl &address, const ServiceAddresses &params);
