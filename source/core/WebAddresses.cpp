/*
 * Builds the service's page addresses from a page or template plus the remembered log-in, and
 * decides whether an address belongs to the service. Every log-in address carries the user name as
 * typed and the MD5 hex of the password from MD5HexOfString; only TextDataAddress sends the
 * password itself, percent-encoded. IsServiceAddress compares origins through originOf, so scheme,
 * host and port decide, never the path.
 */
#include "WebAddresses.h"

#include "Ansi.h"
#include "Md5.h"
#include "ProgramState.h"

using namespace Qt::StringLiterals;

namespace {

// Scheme and host are kept lower-case and the port always filled in, so the defaulted equality
// matches addresses that differ only in case or in writing the default port.
struct Origin
{
    QString scheme;
    QString host;
    int port = -1;

    bool operator==(const Origin &) const = default;
};

std::optional<Origin> originOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return std::nullopt;
    return Origin{scheme, url.host().toLower(), url.port(scheme == u"https" ? 443 : 80)};
}

} // namespace

QString AccountPageAddress(const QString &page, const LoginMemory &login, bool flagged)
{
    QString address = page + u"?UserName="_s + login.user + u"&Password="_s + MD5HexOfString(login.password);
    if (flagged)
        address += u"&flag=1"_s;
    return address;
}

QString CertificationAddress(const QString &pageTemplate, const LoginMemory &login)
{
    QString address = pageTemplate;
    address.replace(u"{user_name}"_s, login.user, Qt::CaseSensitive);
    address.replace(u"{password}"_s, MD5HexOfString(login.password), Qt::CaseSensitive);
    return address;
}

QString PackageDay(const QString &msgId)
{
    // mid() past the end gives empty text, so a short id still yields a day-shaped text: "12"
    // gives "2012--".
    return u"20"_s + msgId.mid(0, 2) + u'-' + msgId.mid(2, 2) + u'-' + msgId.mid(4, 2);
}

QString ReportPageAddress(const QString &pageTemplate, const LoginMemory &login, ReportPlaceholders which,
                          const QString &msgId, const QString &day)
{
    QString address = pageTemplate;
    address.replace(u"{ud}"_s, login.user, Qt::CaseSensitive);
    address.replace(u"{pwd}"_s, MD5HexOfString(login.password), Qt::CaseSensitive);
    // Login replaces only {ud} and {pwd}; LoginAndMessage adds {msgid}; LoginDayAndMessage puts in
    // {day} before {msgid}.
    if (which == ReportPlaceholders::LoginDayAndMessage)
        address.replace(u"{day}"_s, day, Qt::CaseSensitive);
    if (which != ReportPlaceholders::Login)
        address.replace(u"{msgid}"_s, msgId, Qt::CaseSensitive);
    return address;
}

QString TextDataAddress(const QString &accountService, const QString &user, const QString &password)
{
    const QUrl service(accountService.trimmed(), QUrl::TolerantMode);
    // Only scheme, host and port remain; user info in the configured service address is dropped,
    // so only user and pass reach the page.
    const QString origin = service.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                                            | QUrl::RemoveUserInfo)
                               .toString(QUrl::FullyEncoded);
    auto encoded = [](const QString &text) {
        return QString::fromLatin1(Ansi::toAnsi(text.trimmed()).toPercentEncoding());
    };
    return origin + u"/txtdata/data.aspx?user="_s + encoded(user) + u"&pass="_s + encoded(password);
}

std::optional<QString> LogOnReturnAddress(const QString &logOnAddress)
{
    const QString key = u"returnUrl="_s;
    if (!logOnAddress.contains(u"/Account/LogOn"_s, Qt::CaseSensitive))
        return std::nullopt;
    const qsizetype at = logOnAddress.indexOf(key, 0, Qt::CaseSensitive);
    if (at < 0)
        return std::nullopt;
    // The rest of the address is returned as is, neither decoded nor cut at "&":
    // "…/Account/LogOn?returnUrl=%2Fhome&x=1" gives "%2Fhome&x=1".
    return logOnAddress.mid(at + key.size());
}

bool IsServiceAddress(const QUrl &address, const ServiceAddresses &params)
{
    const std::optional<Origin> origin = originOf(address);
    if (!origin)
        return false;
    const QString configured[] = {
        params.sendingUrl,  params.historyUrl, params.statisticsUrl,  params.reportUrl,     params.moUrl,
        params.searchDataInfo, params.uploadMobileCode, params.smsSubmit, params.mmsSubmit, params.pcService,
        params.webFunctionPage,  params.receiveMsg, params.accountDetails, params.billDetail,    params.accountManager,
        params.publicNoticeUrl,
    };
    for (const QString &text : configured) {
        // Pages left blank in the configuration match nothing, rather than parsing to an invalid
        // address.
        if (text.trimmed().isEmpty())
            continue;
        if (originOf(QUrl(text.trimmed(), QUrl::TolerantMode)) == origin)
            return true;
    }
    return false;
}
