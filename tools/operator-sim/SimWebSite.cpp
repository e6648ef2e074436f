/*
 * Serves the simulated operator web site: a request path is matched case-insensitively against a
 * fixed table of pages, the credentials each kind of page takes from the query are checked through
 * SimState, and the answer is built as a SimResource. A refused login is redirected to the log-on
 * page, except on the text-data page, which answers in plain text. Other pages get an HTML page
 * that echoes the query and carries a script exercising window.external, which reports back to
 * /web/event. Notices, bills and received messages come from the fixture's "web" object; accounts
 * and packages are read only through SimState's copying accessors.
 */
#include "SimWebSite.h"

#include "SimState.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

// How a page takes its login from the address.
enum class Login {
    // Pages that take no credentials: find never calls loginProblem for them, so they always
    // render and the user stays empty.
    None,
    Account,  // UserName, Password (MD5 hex): the account pages
    Member,   // user, pwd (MD5 hex): the certification templates' {user_name}, {password}
    Report,   // ud, pwd (MD5 hex): the report templates' {ud}, {pwd}
    Plain,    // user, pass (the password itself): the text-data page
};

struct Page
{
    // find compares this with the lower-cased request path, so an entry with any upper-case letter
    // could never match.
    QString path;  // lower case
    // Becomes the resource's operation, the body's data-page attribute and the script's sim.page,
    // so /web/event reports name the page they came from.
    QString name;  // in the request log and for the failure controls
    QString title;
    Login login;
};

const QList<Page> &pages()
{
    static const QList<Page> list = {
        {u"/home/notice"_s, u"PublicNoticeUrl"_s, u"公告栏"_s, Login::None},
        {u"/home/index"_s, u"WebFunPage"_s, u"账户中心"_s, Login::Account},
        {u"/account/details"_s, u"AccountDetails"_s, u"账户详情"_s, Login::Account},
        {u"/account/bill"_s, u"BillDetail"_s, u"账单明细"_s, Login::Account},
        {u"/account/manage"_s, u"AccountManager"_s, u"子账号与密码"_s, Login::Account},
        {u"/message/receive"_s, u"ReceiveMsg"_s, u"接收短信"_s, Login::Account},
        {u"/account/logon"_s, u"LogOn"_s, u"登录"_s, Login::None},
        {u"/member/upload"_s, u"UpLoadMobileCode"_s, u"提交认证"_s, Login::Member},
        {u"/member/search"_s, u"SearchDataInfo"_s, u"查询认证"_s, Login::Member},
        {u"/report/sending"_s, u"SendingURL"_s, u"查看发送直播"_s, Login::Report},
        {u"/report/history"_s, u"HistoryURL"_s, u"号码状态查询"_s, Login::Report},
        {u"/report/statistics"_s, u"StatisticsURL"_s, u"查看数据分析"_s, Login::Report},
        {u"/report/monitor"_s, u"ReportURL"_s, u"监测报告"_s, Login::Report},
        {u"/txtdata/data.aspx"_s, u"TxtData"_s, QString(), Login::Plain},
        {u"/web/event"_s, u"PageEvent"_s, QString(), Login::None},
    };
    return list;
}

// The account pages a general account page links to, with the address suffix the client uses.
const QList<QPair<QString, QString>> &accountLinks()
{
    // The first of each pair is the path as linked, in mixed case, which find still matches after
    // lower-casing; the second is the page name, used as the link's id and text.
    static const QList<QPair<QString, QString>> list = {
        {u"/Account/Details"_s, u"AccountDetails"_s}, {u"/Account/Bill"_s, u"BillDetail"_s},
        {u"/Account/Manage"_s, u"AccountManager"_s},  {u"/Message/Receive"_s, u"ReceiveMsg"_s},
    };
    return list;
}

// Names match case-insensitively and the first occurrence wins; a missing parameter and one given
// with an empty value both yield an empty string.
QString value(const SimQuery &query, const QString &name)
{
    for (const auto &p : query) {
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return p.second;
    }
    return QString();
}

// Strict UTF-8 is tried first and any invalid sequence sends the whole value to GB18030; for
// example a lone byte 0xC4 followed by an ASCII letter is not valid UTF-8, so that parameter is
// decoded as GB18030.
QString decodedText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder gbk("GB18030");
    return gbk.decode(bytes);
}

QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

// Every cell is HTML-escaped; header rows pass "th" as the tag.
QString row(const QStringList &cells, const QString &tag = u"td"_s)
{
    QString html = u"<tr>"_s;
    for (const QString &c : cells)
        html += u'<' + tag + u'>' + esc(c) + u"</"_s + tag + u'>';
    return html + u"</tr>\n"_s;
}

// The page's script: the two calls to window.external, their report to /web/event, the
// state shown on the page and the call made at load when the query asks for one.
const QString &pageScript()
{
    // SIM_SETTINGS is replaced by htmlPage with a JSON object holding page, auto and, except on
    // the log-on page, logOnAddress. The beacon image sends each call's result to /web/event,
    // which find answers with 204. At load the script calls a method by itself only when auto
    // names one of the two methods.
    static const QString script = uR"(<script>
(function () {
  var sim = SIM_SETTINGS;
  function report(call, result) {
    var beacon = new Image();
    beacon.src = '/web/event?page=' + encodeURIComponent(sim.page) + '&call=' + encodeURIComponent(call) +
                 '&result=' + encodeURIComponent(result);
  }
  function call(name) {
    var result;
    try {
      var ext = window.external;
      if (!ext || typeof ext[name] !== 'function') {
        result = 'missing';
      } else {
        if (name === 'ExternalInvalidSession')
          ext.ExternalInvalidSession(sim.logOnAddress || window.location.href);
        else
          ext.ExternalMethod();
        result = 'called';
      }
    } catch (e) {
      result = 'error: ' + e;
    }
    document.getElementById('externalResult').textContent = name + ': ' + result;
    report(name, result);
    return result;
  }
  window.simCallExternal = call;
  document.getElementById('externalMethod').addEventListener('click', function () { call('ExternalMethod'); });
  document.getElementById('externalInvalidSession').addEventListener('click', function () {
    call('ExternalInvalidSession');
  });
  function loaded() {
    var ext = window.external;
    var present = !!ext && typeof ext.ExternalMethod === 'function' &&
                  typeof ext.ExternalInvalidSession === 'function';
    document.getElementById('externalState').textContent = present ? 'present' : 'absent';
    if (sim.auto === 'ExternalMethod' || sim.auto === 'ExternalInvalidSession')
      call(sim.auto);
  }
  if (document.readyState === 'complete')
    loaded();
  else
    window.addEventListener('load', loaded);
})();
</script>
)"_s;
    return script;
}

QByteArray htmlPage(const Page &page, const QString &content, const SimQuery &query, const QJsonObject &settings)
{
    QString args;
    for (const auto &p : query)
        args += u"<tr><th>%1</th><td id=\"arg-%1\">%2</td></tr>\n"_s.arg(esc(p.first), esc(p.second));
    // JSON inside a script element: no "<" may close it early.
    QString json = QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact));
    json.replace(u'<', u"\\u003c"_s);
    QString script = pageScript();
    script.replace(u"SIM_SETTINGS"_s, json);
    // All five values go in one multi-argument arg call, so a "%1" inside the content or script is
    // not substituted again; the title and the query cells are escaped here, while the content and
    // script are already HTML.
    const QString html =
        u"<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head><meta charset=\"utf-8\"><title>%1</title></head>\n"
        "<body data-page=\"%2\">\n<h1 id=\"heading\">%1</h1>\n%3"
        "<h2>请求参数</h2>\n<table id=\"query\">\n%4</table>\n"
        "<p><button id=\"externalMethod\" type=\"button\">密码已修改</button>\n"
        "<button id=\"externalInvalidSession\" type=\"button\">登录已过期</button></p>\n"
        "<p>window.external: <span id=\"externalState\">unknown</span></p>\n"
        "<p id=\"externalResult\"></p>\n%5</body>\n</html>\n"_s.arg(esc(page.title), page.name, content, args, script);
    return html.toUtf8();
}

} // namespace

// A "?" is treated like "&", so "a=1?b=2" yields a=1 and b=2. "+" becomes a space before
// percent-decoding, so an encoded "%2B" survives as a plus. A part without "=" gets an empty
// value, empty parts are skipped, and order and duplicates are kept.
SimQuery parseLenientQuery(const QByteArray &rawQuery)
{
    SimQuery result;
    QByteArray text = rawQuery;
    text.replace('?', '&');
    for (const QByteArray &part : text.split('&')) {
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf('=');
        QByteArray name = eq < 0 ? part : part.left(eq);
        QByteArray val = eq < 0 ? QByteArray() : part.mid(eq + 1);
        name.replace('+', ' ');
        val.replace('+', ' ');
        result.append({decodedText(QByteArray::fromPercentEncoding(name)),
                       decodedText(QByteArray::fromPercentEncoding(val))});
    }
    return result;
}

SimWebSite::SimWebSite(const SimState &state) : m_state(state) {}

// Missing keys give no entries; entries are appended, so loading twice repeats them.
void SimWebSite::load(const QJsonObject &fixture)
{
    const QJsonObject web = fixture.value(u"web"_s).toObject();
    for (const QJsonValue &v : web.value(u"notices"_s).toArray()) {
        const QJsonObject o = v.toObject();
        m_notices.append({o.value(u"date"_s).toString(), o.value(u"title"_s).toString(), o.value(u"text"_s).toString()});
    }
    for (const QJsonValue &v : web.value(u"bills"_s).toArray()) {
        const QJsonObject o = v.toObject();
        m_bills.append({o.value(u"user"_s).toString(), o.value(u"month"_s).toString(), o.value(u"productId"_s).toInt(),
                        o.value(u"quantity"_s).toInteger(), o.value(u"amount"_s).toString()});
    }
    for (const QJsonValue &v : web.value(u"receivedMessages"_s).toArray()) {
        const QJsonObject o = v.toObject();
        m_received.append({o.value(u"user"_s).toString(), o.value(u"phone"_s).toString(), o.value(u"text"_s).toString(),
                           o.value(u"time"_s).toString()});
    }
}

// For a path that is on no page, r is returned as default-constructed, with no service or
// operation set.
SimResource SimWebSite::find(const QString &path, const QByteArray &rawQuery, const QString &origin) const
{
    const SimQuery query = parseLenientQuery(rawQuery);
    SimResource r;
    const QString lower = path.toLower();
    const Page *page = nullptr;
    for (const Page &p : pages()) {
        if (p.path == lower)
            page = &p;
    }
    if (!page)
        return r;
    r.service = u"Web"_s;
    r.operation = page->name;

    if (page->name == u"PageEvent") {
        // The script's beacon ends here with no body; what it reported is kept only in the query
        // the request carried.
        r.status = 204;
        return r;
    }

    // The names under which each kind of page takes the user and the password.
    static const QHash<Login, QPair<QString, QString>> credentialNames{
        {Login::Account, {u"UserName"_s, u"Password"_s}},
        {Login::Member, {u"user"_s, u"pwd"_s}},
        {Login::Report, {u"ud"_s, u"pwd"_s}},
        {Login::Plain, {u"user"_s, u"pass"_s}},
    };
    QString user;
    QString problem;
    // Login::None has no entry here, so user and problem stay empty for those pages.
    if (credentialNames.contains(page->login)) {
        const auto &[userName, passwordName] = credentialNames.value(page->login);
        user = value(query, userName);
        // Only the text-data page compares the password itself; the others pass an MD5 hex digest.
        problem = m_state.loginProblem(user, value(query, passwordName), page->login == Login::Plain);
    }

    // The text-data page never redirects: a refusal is told in the text body and logged as
    // refused.
    if (page->login == Login::Plain) {
        r.contentType = "text/plain; charset=utf-8";
        if (!problem.isEmpty()) {
            r.outcome = u"refused"_s;
            r.problem = problem;
            r.body.bytes = u"用户名或密码错误\r\n"_s.toUtf8();
            return r;
        }
        r.body.bytes = textData(user);
        return r;
    }

    // A login the site does not accept goes to the log-on page, which names the page to return to.
    const QString logOnAddress = origin + u"/Account/LogOn?returnUrl="_s + origin + path;
    if (!problem.isEmpty()) {
        r.status = 302;
        r.location = logOnAddress.toUtf8();
        r.outcome = u"refused"_s;
        r.problem = problem;
        r.contentType = "text/html; charset=utf-8";
        r.body.bytes = u"<html><body>Object moved to <a href=\"%1\">here</a>.</body></html>\n"_s.arg(esc(logOnAddress)).toUtf8();
        return r;
    }

    QString content;
    if (!user.isEmpty()) {
        // An absent account leaves the client name empty rather than failing the page.
        const std::optional<SimAccount> account = m_state.account(user);
        content += u"<p>账号：<span id=\"user\">%1</span>（<span id=\"clientName\">%2</span>）</p>\n"_s.arg(
            esc(user), esc(account ? account->clientName : QString()));
    }
    if (page->login == Login::Account)
        content += accountSection(page->name, user, value(query, u"Password"_s));
    else if (page->login == Login::Report)
        content += reportSection(user, query);
    else if (page->login == Login::Member)
        content += u"<p id=\"certification\">%1：请上传或查询会员手机号码的认证资料。</p>\n"_s.arg(esc(page->title));
    else if (page->name == u"LogOn") {
        // The return address as the client takes it: all after "returnUrl=", a query of its own too.
        const qsizetype at = rawQuery.indexOf("returnUrl=");
        const QString returnUrl = at < 0 ? QString() : QString::fromUtf8(rawQuery.mid(at + 10));
        content += u"<p>登录已过期，请重新登录。返回地址：<span id=\"returnUrl\">%1</span></p>\n"
                   "<form><label>用户名 <input id=\"logOnUser\" name=\"UserName\"></label>\n"
                   "<label>密码 <input id=\"logOnPassword\" name=\"Password\" type=\"password\"></label></form>\n"_s.arg(
                       esc(returnUrl));
    }
    else if (page->name == u"PublicNoticeUrl") {
        content += u"<ul id=\"notices\">\n"_s;
        for (const Notice &n : m_notices)
            content += u"<li><span class=\"date\">%1</span> <b>%2</b> %3</li>\n"_s.arg(esc(n.date), esc(n.title), esc(n.text));
        content += u"</ul>\n"_s;
    }

    // The auto parameter is passed through even when empty; the script acts only on the two method
    // names.
    QJsonObject settings{{u"page"_s, page->name}, {u"auto"_s, value(query, u"auto"_s)}};
    // The log-on page reports its own address; any other page the log-on address for itself.
    if (page->name != u"LogOn")
        settings.insert(u"logOnAddress"_s, logOnAddress);
    r.contentType = "text/html; charset=utf-8";
    r.body.bytes = htmlPage(*page, content, query, settings);
    return r;
}

// Returns nothing for an unknown user. On the general page each link carries the same user and
// digest plus flag=1, so following it logs in again with the MD5 hex the client gave; the user is
// percent-encoded before escaping, the digest only escaped.
QString SimWebSite::accountSection(const QString &page, const QString &user, const QString &digest) const
{
    const std::optional<SimAccount> account = m_state.account(user);
    if (!account)
        return QString();
    QString html;
    if (page == u"WebFunPage") {
        html += u"<ul id=\"links\">\n"_s;
        for (const auto &link : accountLinks()) {
            html += u"<li><a id=\"link-%1\" href=\"%2?UserName=%3&amp;Password=%4&amp;flag=1\">%1</a></li>\n"_s.arg(
                link.second, link.first, esc(QString::fromLatin1(QUrl::toPercentEncoding(user))), esc(digest));
        }
        html += u"<li><a id=\"newWindow\" href=\"/Home/Notice\" target=\"_blank\">公告栏（新窗口）</a></li>\n</ul>\n"_s;
    } else if (page == u"AccountDetails") {
        html += u"<table id=\"account\">\n"_s + row({u"账户编号"_s, account->accountId}) +
                row({u"账户状态"_s, account->state}) +
                row({u"子账号"_s, account->isSubAccount ? u"是"_s : u"否"_s}) + u"</table>\n"_s;
        html += u"<table id=\"products\">\n"_s + row({u"产品编号"_s, u"产品名称"_s, u"余额"_s}, u"th"_s);
        for (int id : account->productIds)
            html += row({QString::number(id), m_state.productName(id), QString::number(account->remain.value(id))});
        html += u"</table>\n"_s;
    } else if (page == u"BillDetail") {
        html += u"<table id=\"bills\">\n"_s + row({u"月份"_s, u"产品"_s, u"条数"_s, u"金额"_s}, u"th"_s);
        for (const Bill &b : m_bills) {
            if (b.user == user)
                html += row({b.month, m_state.productName(b.productId), QString::number(b.quantity), b.amount});
        }
        html += u"</table>\n"_s;
    } else if (page == u"AccountManager") {
        html += u"<table id=\"subAccounts\">\n"_s + row({u"子账号"_s, u"名称"_s, u"状态"_s}, u"th"_s);
        for (const SimAccount &a : m_state.subAccountsOf(user))
            html += row({a.user, a.clientName, a.state});
        html += u"</table>\n<form id=\"passwordForm\"><label>原密码 <input id=\"oldPassword\" type=\"password\"></label>\n"
                "<label>新密码 <input id=\"newPassword\" type=\"password\"></label></form>\n"_s;
    } else if (page == u"ReceiveMsg") {
        html += u"<table id=\"received\">\n"_s + row({u"手机号码"_s, u"内容"_s, u"时间"_s}, u"th"_s);
        for (const Received &m : m_received) {
            if (m.user == user)
                html += row({m.phone, m.text, m.time});
        }
        html += u"</table>\n"_s;
    }
    return html;
}

// A package belonging to another user gets the same "does not exist" answer as a missing id, so
// the report pages never show another account's package.
QString SimWebSite::reportSection(const QString &user, const SimQuery &query) const
{
    const QString msgId = value(query, u"msgid"_s);
    QString html;
    if (msgId.isEmpty())
        return u"<p id=\"package\">未指定信息包</p>\n"_s;
    const std::optional<SimPackage> package = m_state.packageSummary(msgId);
    if (!package || package->user != user)
        return u"<p id=\"package\">信息包[%1]不存在</p>\n"_s.arg(esc(msgId));
    html += u"<table id=\"package\">\n"_s + row({u"信息包"_s, package->id}) + row({u"状态"_s, package->state}) +
            row({u"内容"_s, package->message});
    // QMap iterates in key order, so the counters appear sorted by name rather than in fixture
    // order.
    for (auto it = package->counters.cbegin(); it != package->counters.cend(); ++it)
        html += row({it.key(), QString::number(it.value())});
    return html + u"</table>\n"_s;
}

// One tab-separated line per package of the user after a header line, each ended with CRLF; a
// package without CommitQuantity shows 0, and an invalid start time gives an empty field.
QByteArray SimWebSite::textData(const QString &user) const
{
    QString text = u"信息包\t状态\t提交数量\t发送时间\r\n"_s;
    for (const SimPackage &p : m_state.packageSummariesOf(user)) {
        text += u"%1\t%2\t%3\t%4\r\n"_s.arg(p.id, p.state, QString::number(p.counters.value(u"CommitQuantity"_s)),
                                           p.startSendDateTime.toString(u"yyyy-MM-dd HH:mm:ss"_s));
    }
    return text.toUtf8();
}
