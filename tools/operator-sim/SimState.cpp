/*
 * Simulates the operator's SOAP services over an in-memory state of products, accounts and message
 * packages, loaded once from a fixture's JSON by load(). handle() takes a service name, an
 * operation and its argument map, locks the shared mutex and sends the request to one of five
 * handlers, each building a tree of SimNode results and an outcome of "ok" or "refused".
 * Submissions change state: they draw down an account's remaining quantity and append a package
 * whose history the history-search and single-number queries read back. The copying accessors take
 * the same lock, so callers never hold pointers into the lists.
 */
#include "SimState.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QStringEncoder>

using namespace Qt::StringLiterals;

namespace {

// The order here fixes both how package counters are read from the fixture and the order of the
// counter elements in a package status report.
const QStringList CounterNames = {
    u"CommitQuantity"_s, u"ChargeQuantity"_s, u"CancelQuantity"_s, u"SendQuantity"_s,
    u"ForbiddenQuantity"_s, u"FailedQuantity"_s, u"SuccessQuantity"_s, u"SuccessReportQuantity"_s,
    u"FailedReportQuantity"_s, u"NotbackReportQuantity"_s,
};

QString isoDateTime(const QDateTime &value)
{
    // Converting to a fixed offset from UTC makes the ISO text carry the numeric offset.
    return value.toOffsetFromUtc(value.offsetFromUtc()).toString(Qt::ISODate);
}

QDateTime parseLocal(const QString &text)
{
    // Formats are tried in order and the first valid parse wins, so "2024-5-18 9:05:00" falls
    // through to the third format; a date alone gives midnight.
    for (const QString &format : {u"yyyy-MM-dd HH:mm:ss"_s, u"yyyy-MM-dd H:mm:ss"_s, u"yyyy-M-d H:mm:ss"_s,
                                  u"yyyy-MM-dd"_s, u"yyyy-M-d"_s}) {
        const QDateTime value = QDateTime::fromString(text.trimmed(), format);
        if (value.isValid())
            return value;
    }
    // Text matching none of the formats gets a last try as ISO 8601; an invalid result tells
    // callers the text was unusable.
    return QDateTime::fromString(text.trimmed(), Qt::ISODate);
}

SimNode head(int status, const QString &message = QString())
{
    SimNode h(u"head"_s);
    h.add(u"ProcessStatus"_s, status);
    // ErrorType is 1 for every nonzero status, so callers only choose the status.
    h.add(u"ErrorType"_s, status == 0 ? 0 : 1);
    // A null message leaves ErrorMessage out, while an empty but non-null one still writes the
    // element.
    if (!message.isNull())
        h.add(u"ErrorMessage"_s, message);
    return h;
}

SimAnswer refusedHead(const QString &operation, int status, const QString &message)
{
    SimNode result(operation + u"Result"_s);
    result.add(head(status, message));
    return {{result}, u"refused"_s};
}

SimAnswer submitState(const QString &operation, int state, const QString &msgId, const QString &msgState)
{
    SimNode result(operation + u"Result"_s);
    result.add(u"State"_s, state);
    // MsgID is written only for an accepted submission; refusals pass an empty id.
    if (!msgId.isEmpty())
        result.add(u"MsgID"_s, msgId);
    result.add(u"MsgState"_s, msgState);
    result.add(u"Reserve"_s, 0);
    // The outcome follows the state alone: only state 0 counts as "ok".
    return {{result}, state == 0 ? u"ok"_s : u"refused"_s};
}

SimHistoryItem historyItem(const QJsonObject &o)
{
    // sendState and repState go through QVariant so the fixture may give them as numbers or
    // strings; note the capitalised "RepInfo" key.
    return {o.value(u"phone"_s).toString(), o.value(u"sendState"_s).toVariant().toString(),
            o.value(u"sendTime"_s).toString(), o.value(u"doneTime"_s).toString(),
            o.value(u"repErrCode"_s).toString(), o.value(u"repState"_s).toVariant().toString(),
            o.value(u"RepInfo"_s).toString()};
}

// Items for a package of many numbers: consecutive numbers from firstPhone, in ten: seven
// delivered, one undelivered, one failed to send, one blocked.
bool appendGeneratedHistory(const QJsonObject &generated, QList<SimHistoryItem> *history)
{
    // A missing count reads as -1 and so is refused below.
    const qint64 count = generated.value(u"count"_s).toInteger(-1);
    bool numeric = false;
    const qint64 first = generated.value(u"firstPhone"_s).toString().toLongLong(&numeric);
    // The first number must be exactly 11 characters and numeric; counts above ten million are
    // refused before any memory is reserved.
    if (count < 0 || count > 10000000 || !numeric || generated.value(u"firstPhone"_s).toString().size() != 11)
        return false;
    // Without a sendTime in the fixture, the default time string here is used.
    const QDateTime sent = parseLocal(generated.value(u"sendTime"_s).toString(u"2024-05-18 10:00:00"_s));
    history->reserve(history->size() + count);
    for (qint64 i = 0; i < count; ++i) {
        // Every hundred numbers share one second: item 250 is sent two seconds after the start.
        const QDateTime at = sent.addSecs(i / 100);
        const QString sendTime = at.toString(u"yyyy-MM-dd HH:mm:ss"_s);
        const QString doneTime = at.addSecs(6).toString(u"yyyy-MM-dd HH:mm:ss"_s);
        const QString phone = QString::number(first + i);
        // Positions 0 to 6 of each ten fall through to the delivered default.
        switch (i % 10) {
        case 7:
            history->append({phone, u"1"_s, sendTime, doneTime, u"UNDELIV"_s, u"2"_s, u"空号"_s});
            break;
        case 8:
            // The send failure and blocked cases have no done time or report fields, as nothing
            // came back for them.
            history->append({phone, u"2"_s, sendTime, QString(), QString(), QString(), u"发送失败"_s});
            break;
        case 9:
            history->append({phone, u"10"_s, sendTime, QString(), QString(), QString(), u"屏蔽"_s});
            break;
        default:
            history->append({phone, u"1"_s, sendTime, doneTime, u"DELIVRD"_s, u"0"_s, u"成功"_s});
        }
    }
    return true;
}

} // namespace

QString md5HexOfGbk(const QString &text)
{
    // The text is encoded as GBK before hashing, so the digest depends on those bytes rather than
    // on UTF-8.
    QStringEncoder gbk("GBK");
    const QByteArray bytes = gbk.encode(text);
    // toHex gives lowercase hex, the form loginProblem and webInfo compare against.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

bool SimState::load(const QJsonObject &root, QString *error)
{
    // Built-in namespace URIs come first; the fixture's "namespaces" object can replace or add
    // entries.
    m_namespaces = {{u"WebInfo"_s, u"http://tempuri.org/"_s},
                    {u"Service1"_s, u"http://tempuri.org/"_s},
                    {u"MmsWebInterface"_s, u"http://mmswebinterface.org/"_s},
                    {u"HisSearch"_s, u"http://tempuri.org/"_s}};
    const QJsonObject namespaces = root.value(u"namespaces"_s).toObject();
    for (auto it = namespaces.begin(); it != namespaces.end(); ++it)
        m_namespaces[it.key()] = it.value().toString();

    m_defaultNumRule = root.value(u"numRule"_s).toString();
    const QJsonObject history = root.value(u"historyCredential"_s).toObject();
    m_historyUser = history.value(u"user"_s).toString();
    m_historyPassword = history.value(u"password"_s).toString();
    // The page size is at least 1, so a zero or negative fixture value cannot produce empty pages.
    m_historyPageSize = qMax(1, root.value(u"historyPageSize"_s).toInt(500));
    m_nextPackageId = root.value(u"nextPackageId"_s).toInteger(100000001);
    m_maxNumbers = root.value(u"maxNumbersPerSubmission"_s).toInt(100000);
    m_versionInfo = root.value(u"versionInfo"_s).toString(u"Service1 1.0"_s);

    for (const QJsonValue &v : root.value(u"products"_s).toArray()) {
        const QJsonObject o = v.toObject();
        SimProduct p;
        p.id = o.value(u"id"_s).toInt();
        p.name = o.value(u"name"_s).toString();
        for (const QJsonValue &e : o.value(u"extends"_s).toArray()) {
            const QJsonObject x = e.toObject();
            p.extends.append({x.value(u"id"_s).toInt(), x.value(u"businessType"_s).toInt(),
                              x.value(u"telecomSet"_s).toInt()});
        }
        for (const QJsonValue &e : o.value(u"mmsExtends"_s).toArray()) {
            const QJsonObject x = e.toObject();
            p.mmsExtends.append({x.value(u"id"_s).toInt(), x.value(u"singleCharCount"_s).toInt()});
        }
        m_products.append(p);
    }

    for (const QJsonValue &v : root.value(u"accounts"_s).toArray()) {
        const QJsonObject o = v.toObject();
        SimAccount a;
        a.user = o.value(u"user"_s).toString();
        a.password = o.value(u"password"_s).toString();
        // When the fixture has no passwordMd5, it is derived from the plain password, keeping both
        // login styles working for one account.
        a.passwordMd5 = o.value(u"passwordMd5"_s).toString(md5HexOfGbk(a.password));
        // accountId and numRule fall back to the user name and the fixture-wide numRule.
        a.accountId = o.value(u"accountId"_s).toString(a.user);
        a.clientName = o.value(u"clientName"_s).toString();
        a.state = o.value(u"state"_s).toString();
        a.isSubAccount = o.value(u"isSubAccount"_s).toInt();
        a.parent = o.value(u"parent"_s).toString();
        a.numRule = o.value(u"numRule"_s).toString(m_defaultNumRule);
        for (const QJsonValue &p : o.value(u"products"_s).toArray()) {
            const QJsonObject x = p.toObject();
            const int id = x.value(u"id"_s).toInt();
            a.productIds.append(id);
            // Each product the account holds gets its own remaining quantity; a missing remain
            // reads as 0.
            a.remain.insert(id, x.value(u"remain"_s).toInteger());
        }
        m_accounts.append(a);
    }

    for (const QJsonValue &v : root.value(u"packages"_s).toArray()) {
        const QJsonObject o = v.toObject();
        SimPackage p;
        // Going through QVariant accepts the package id as a JSON number or string.
        p.id = o.value(u"id"_s).toVariant().toString();
        p.user = o.value(u"user"_s).toString();
        p.productId = o.value(u"productId"_s).toInt();
        p.message = o.value(u"message"_s).toString();
        p.state = o.value(u"State"_s).toString();
        for (const QString &name : CounterNames)
            p.counters[name] = o.value(name).toInteger();
        p.startSendDateTime = parseLocal(o.value(u"StartSendDateTime"_s).toString());
        for (const QJsonValue &h : o.value(u"history"_s).toArray())
            p.history.append(historyItem(h.toObject()));
        const QJsonObject generated = o.value(u"generatedHistory"_s).toObject();
        // Generated items are appended after any explicit history; a malformed generatedHistory
        // fails the whole load with a message naming the package.
        if (!generated.isEmpty() && !appendGeneratedHistory(generated, &p.history)) {
            *error = u"package %1: generatedHistory needs count and an 11-digit firstPhone"_s.arg(p.id);
            return false;
        }
        m_packages.append(p);
    }
    return true;
}

QString SimState::namespaceUri(const QString &service) const
{
    // An unknown service gives an empty string.
    return m_namespaces.value(service);
}

std::optional<SimAccount> SimState::account(const QString &user) const
{
    std::lock_guard lock(m_mutex);
    // The account is copied out under the lock, so the caller holds no pointer into m_accounts.
    if (const SimAccount *a = findAccount(user))
        return *a;
    return std::nullopt;
}

QList<SimAccount> SimState::subAccountsOf(const QString &user) const
{
    std::lock_guard lock(m_mutex);
    QList<SimAccount> result;
    for (const SimAccount &a : m_accounts) {
        // The empty-parent check means top-level accounts never count as sub-accounts, even for an
        // empty user name.
        if (!a.parent.isEmpty() && a.parent == user)
            result.append(a);
    }
    return result;
}

QString SimState::productName(int id) const
{
    std::lock_guard lock(m_mutex);
    const SimProduct *p = findProduct(id);
    return p ? p->name : QString();
}

std::optional<SimPackage> SimState::packageSummary(const QString &id) const
{
    std::lock_guard lock(m_mutex);
    for (const SimPackage &p : m_packages) {
        if (p.id == id) {
            SimPackage summary = p;
            // Summaries drop the history, which may hold millions of generated items.
            summary.history.clear();
            return summary;
        }
    }
    return std::nullopt;
}

QList<SimPackage> SimState::packageSummariesOf(const QString &user) const
{
    std::lock_guard lock(m_mutex);
    QList<SimPackage> result;
    for (const SimPackage &p : m_packages) {
        if (p.user == user) {
            result.append(p);
            result.last().history.clear();
        }
    }
    return result;
}

QString SimState::loginProblem(const QString &user, const QString &password, bool plainPassword) const
{
    std::lock_guard lock(m_mutex);
    const SimAccount *a = findAccount(user);
    if (!a)
        return user.isEmpty() ? u"no user name"_s : u"unknown user %1"_s.arg(user);
    // plainPassword picks which stored form is compared; an empty result below means the login is
    // accepted.
    if (password != (plainPassword ? a->password : a->passwordMd5))
        return plainPassword ? u"wrong password"_s : u"the password is not the lowercase MD5 hex of the account's"_s;
    return QString();
}

bool SimState::setRemain(const QString &user, int productId, qint64 remain)
{
    std::lock_guard lock(m_mutex);
    auto *a = const_cast<SimAccount *>(findAccount(user));
    // Refuses an unknown user, a product the account does not hold, and a negative quantity.
    if (!a || !a->productIds.contains(productId) || remain < 0)
        return false;
    a->remain[productId] = remain;
    return true;
}

// Returns the first account with the name; callers hold m_mutex, and the pointer stays valid only
// while m_accounts is unchanged.
const SimAccount *SimState::findAccount(const QString &user) const
{
    for (const SimAccount &a : m_accounts) {
        if (a.user == user)
            return &a;
    }
    return nullptr;
}

// Same lookup rule as findAccount, by product id.
const SimProduct *SimState::findProduct(int id) const
{
    for (const SimProduct &p : m_products) {
        if (p.id == id)
            return &p;
    }
    return nullptr;
}

SimAnswer SimState::handle(const QString &service, const QString &operation, const QHash<QString, QString> &args)
{
    std::lock_guard lock(m_mutex);
    if (service == u"WebInfo")
        return webInfo(operation, args);
    if (service == u"HisSearch")
        return hisSearch(operation, args);
    // ChangePassword is checked before the MMS and g_ tests, so it is handled as a password change
    // on any service except WebInfo and HisSearch.
    if (operation == u"ChangePassword")
        return changePassword(args);
    if (service == u"MmsWebInterface")
        return submit(operation, args, true);
    // Service1 operations with the g_ prefix are SMS submissions; everything else goes to
    // service1Other.
    if (operation.startsWith(u"g_"))
        return submit(operation, args, false);
    return service1Other(operation, args);
}

SimAnswer SimState::webInfo(const QString &operation, const QHash<QString, QString> &args)
{
    const SimAccount *account = findAccount(args.value(u"userName"_s));
    // Every WebInfo operation needs the MD5 form of the password, unlike the Service1 operations,
    // which compare the plain one.
    if (!account || account->passwordMd5 != args.value(u"password"_s))
        return refusedHead(operation, 1, u"用户名或密码错误"_s);

    SimNode result(operation + u"Result"_s);
    // An operation matched by none of the branches below still answers "ok" with just this head.
    result.add(head(0, QString()));
    if (operation == u"Login") {
        result.add(u"body"_s, u"登录成功"_s);
    } else if (operation == u"GetNumRule") {
        result.add(SimNode(u"body"_s)).add(u"numRule"_s, account->numRule);
    } else if (operation == u"GetPackageStatusReport") {
        const QString id = args.value(u"packageId"_s);
        const SimPackage *package = nullptr;
        for (const SimPackage &p : m_packages) {
            // The package must belong to the logged-in user; if several match, the last one wins.
            if (p.id == id && p.user == account->user)
                package = &p;
        }
        if (!package)
            return refusedHead(operation, 2, u"信息包[%1]不存在"_s.arg(id));
        SimNode &body = result.add(SimNode(u"body"_s));
        body.add(u"State"_s, package->state);
        for (const QString &name : CounterNames)
            body.add(name, package->counters.value(name));
        // A package with no valid start time leaves StartSendDateTime out.
        if (package->startSendDateTime.isValid())
            body.add(u"StartSendDateTime"_s, isoDateTime(package->startSendDateTime));
    } else if (operation == u"CltAllIdNameType") {
        SimNode &list = result.add(SimNode(u"body"_s)).add(SimNode(u"productLst"_s));
        for (int id : account->productIds) {
            const SimProduct *p = findProduct(id);
            // Product ids the account lists but the fixture does not define are skipped here,
            // whereas GetAccountInfo still lists them with an empty name.
            if (!p)
                continue;
            SimNode &product = list.add(SimNode(u"Product"_s));
            product.add(u"ProductId"_s, p->id);
            product.add(u"ProductName"_s, p->name);
            SimNode &extends = product.add(SimNode(u"ProductExtendLst"_s));
            for (const SimProduct::Extend &e : p->extends) {
                SimNode &x = extends.add(SimNode(u"ProductExtend"_s));
                x.add(u"ProductExtendId"_s, e.id);
                x.add(u"BusinessType"_s, e.businessType);
                x.add(u"TelecomSet"_s, e.telecomSet);
            }
        }
    } else if (operation == u"CltAllMmsInfo") {
        SimNode &list = result.add(SimNode(u"body"_s)).add(SimNode(u"mmsLst"_s));
        for (int id : account->productIds) {
            const SimProduct *p = findProduct(id);
            // Only products with MMS extends appear in the MMS list.
            if (!p || p->mmsExtends.isEmpty())
                continue;
            SimNode &product = list.add(SimNode(u"MmsProduct"_s));
            product.add(u"ProductId"_s, p->id);
            SimNode &extends = product.add(SimNode(u"MmsProductExtendLst"_s));
            for (const SimProduct::MmsExtend &e : p->mmsExtends) {
                SimNode &x = extends.add(SimNode(u"MmsProductExtend"_s));
                x.add(u"ProductExtendId"_s, e.id);
                x.add(u"SingleCharCount"_s, e.singleCharCount);
            }
        }
    } else if (operation == u"GetAccountInfo") {
        SimNode &body = result.add(SimNode(u"body"_s));
        body.add(u"AccountId"_s, account->accountId);
        body.add(u"AccountStateDescript"_s, account->state);
        body.add(u"ClientName"_s, account->clientName);
        body.add(u"IsSubAccount"_s, account->isSubAccount);
        SimNode &products = body.add(SimNode(u"AccountProduct"_s));
        for (int id : account->productIds) {
            const SimProduct *p = findProduct(id);
            SimNode &x = products.add(SimNode(u"AccountProductResult"_s));
            x.add(u"ProductId"_s, id);
            x.add(u"ProductName"_s, p ? p->name : QString());
            x.add(u"Remain"_s, account->remain.value(id));
        }
    }
    return {{result}, u"ok"_s};
}

SimAnswer SimState::submit(const QString &operation, const QHash<QString, QString> &args, bool mms)
{
    // SMS and MMS submissions carry the same fields under different argument names.
    const QString user = args.value(mms ? u"UserID"_s : u"sname"_s);
    const QString password = args.value(mms ? u"Password"_s : u"spwd"_s);
    const QString productText = args.value(mms ? u"PrdID"_s : u"sprdid"_s);
    const QString numbersText = args.value(mms ? u"DstID"_s : u"sdst"_s);
    const QString message = args.value(mms ? u"MmsSubject"_s : u"smsg"_s);
    const QString beginKey = mms ? u"BeginDate"_s : u"sbegindate"_s;

    SimAccount *account = const_cast<SimAccount *>(findAccount(user));
    // Checks run in a fixed order and the first failure decides the state: credentials -1, product
    // -2, empty list -3, too many numbers -4, empty text -5, bad start time -7, empty or
    // undecodable MMS -8, balance -6.
    if (!account || account->password != password)
        return submitState(operation, -1, QString(), u"用户名或密码错误"_s);
    bool numeric = false;
    const int productId = productText.trimmed().toInt(&numeric);
    const SimProduct *product = numeric ? findProduct(productId) : nullptr;
    if (!product || !account->productIds.contains(productId) || product->extends.isEmpty())
        return submitState(operation, -2, QString(), u"产品[%1]不存在或未开通"_s.arg(productText));
    // Only the first extend's business type decides the kind; types 2 and 4 count as MMS, and a
    // mismatch either way is refused.
    const int type = product->extends.first().businessType;
    if (mms != (type == 2 || type == 4))
        return submitState(operation, -2, QString(), u"产品[%1]不能用于此类信息"_s.arg(productText));

    QStringList numbers;
    // Blank entries are dropped, so "13800000000, ,13900000000" gives two numbers.
    for (const QString &n : numbersText.split(u',')) {
        if (!n.trimmed().isEmpty())
            numbers.append(n.trimmed());
    }
    if (numbers.isEmpty())
        return submitState(operation, -3, QString(), u"号码列表为空"_s);
    if (numbers.size() > m_maxNumbers)
        return submitState(operation, -4, QString(), u"号码数量超过%1个"_s.arg(m_maxNumbers));

    if (mms) {
        // EmsBuffer is used when present, otherwise TmsBuffer; whitespace is stripped before
        // strict Base64 decoding.
        const QString bufferKey = args.contains(u"EmsBuffer"_s) ? u"EmsBuffer"_s : u"TmsBuffer"_s;
        QByteArray encoded = args.value(bufferKey).toLatin1();
        encoded.replace(' ', "").replace('\n', "").replace('\r', "").replace('\t', "");
        const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.isEmpty())
            return submitState(operation, -8, QString(), u"彩信内容为空或无法解码"_s);
    } else if (message.trimmed().isEmpty()) {
        return submitState(operation, -5, QString(), u"短信内容为空"_s);
    }

    const QDateTime now = QDateTime::currentDateTime();
    QDateTime start = now;
    // Without a begin date the package starts now; a begin date that cannot be parsed is refused
    // rather than ignored.
    if (args.contains(beginKey)) {
        start = parseLocal(args.value(beginKey));
        if (!start.isValid())
            return submitState(operation, -7, QString(), u"定时发送时间格式错误"_s);
    }
    // The balance is checked last, so a refused request never charges; with 10 remaining and 3
    // numbers, 7 remain.
    if (account->remain.value(productId) < numbers.size())
        return submitState(operation, -6, QString(), u"账户余额不足"_s);
    account->remain[productId] -= numbers.size();

    SimPackage p;
    // Package ids count up from the fixture's nextPackageId, one per accepted submission.
    p.id = QString::number(m_nextPackageId++);
    p.user = account->user;
    p.productId = productId;
    p.message = message;
    p.startSendDateTime = start;
    const qint64 n = numbers.size();
    p.counters[u"CommitQuantity"_s] = n;
    // A start in the future leaves the package waiting with only the commit counter set.
    if (start > now) {
        p.state = u"等待发送"_s;
    } else {
        p.state = u"发送完毕"_s;
        // An immediate package completes at once: every number is charged, sent and delivered with
        // a success report.
        for (const char *name : {"ChargeQuantity", "SendQuantity", "SuccessQuantity", "SuccessReportQuantity"})
            p.counters[QString::fromLatin1(name)] = n;
        const QString sent = start.toString(u"yyyy-MM-dd HH:mm:ss"_s);
        // Each item's done time is five seconds after the start.
        const QString done = start.addSecs(5).toString(u"yyyy-MM-dd HH:mm:ss"_s);
        for (const QString &number : std::as_const(numbers))
            p.history.append({number, u"1"_s, sent, done, u"DELIVRD"_s, u"0"_s, u"成功"_s});
    }
    m_packages.append(p);
    return submitState(operation, 0, p.id, u"提交成功"_s);
}

SimAnswer SimState::changePassword(const QHash<QString, QString> &args)
{
    SimAccount *account = const_cast<SimAccount *>(findAccount(args.value(u"account"_s)));
    SimNode result(u"ChangePasswordResult"_s);
    const QString newPassword = args.value(u"newPassword"_s);
    // A wrong old password, an unknown account or an empty new password all give text "1".
    if (!account || account->password != args.value(u"oldPassword"_s) || newPassword.isEmpty()) {
        result.text = u"1"_s;
        return {{result}, u"refused"_s};
    }
    account->password = newPassword;
    // Updating the MD5 too keeps WebInfo logins in step with the new password.
    account->passwordMd5 = md5HexOfGbk(newPassword);
    result.text = u"0"_s;
    return {{result}, u"ok"_s};
}

SimAnswer SimState::service1Other(const QString &operation, const QHash<QString, QString> &args)
{
    if (operation == u"VersionInfo")
        return {{SimNode(u"VersionInfoResult"_s, m_versionInfo)}, u"ok"_s};

    // A wrong password, unknown account or product not held all give state -1 with remain 0.
    if (operation == u"Sm_GetRemain") {
        const SimAccount *account = findAccount(args.value(u"sname"_s));
        SimNode result(u"Sm_GetRemainResult"_s);
        const int productId = args.value(u"sprdid"_s).toInt();
        if (!account || account->password != args.value(u"spwd"_s) || !account->productIds.contains(productId)) {
            result.add(u"State"_s, -1);
            result.add(u"Remain"_s, 0);
            return {{result}, u"refused"_s};
        }
        result.add(u"State"_s, 0);
        result.add(u"Remain"_s, account->remain.value(productId));
        return {{result}, u"ok"_s};
    }

    // SingleInfoQuery: the records of one number across the account's packages.
    SimNode result(u"SingleInfoQueryResult"_s);
    const SimAccount *account = findAccount(args.value(u"userName"_s));
    // The error element is added before the result list, so it comes first in the answer.
    SimNode &error = result.add(SimNode(u"error"_s));
    if (!account || account->password != args.value(u"passWord"_s)) {
        error.add(u"errorid"_s, u"1"_s);
        error.add(u"errormsg"_s, u"用户名或密码错误"_s);
        result.add(u"totlenum"_s, 0);
        return {{result}, u"refused"_s};
    }
    error.add(u"errorid"_s, u"0"_s);
    error.add(u"errormsg"_s, QString(u""_s));
    SimNode &list = result.add(SimNode(u"result"_s));
    const QString phone = args.value(u"mobilePhone"_s);
    int total = 0;
    for (const SimPackage &p : std::as_const(m_packages)) {
        if (p.user != account->user)
            continue;
        for (const SimHistoryItem &h : p.history) {
            // An empty mobilePhone matches every record of the account.
            if (!phone.isEmpty() && h.phone != phone)
                continue;
            ++total;
            SimNode &item = list.add(SimNode(u"SingleResult"_s));
            item.add(u"AccountId"_s, account->accountId);
            item.add(u"MobilePhone"_s, h.phone);
            item.add(u"MsgContent"_s, p.message);
            item.add(u"ProductExtendId"_s, QString::number(p.productId));
            item.add(u"ResourceId"_s, p.id);
            item.add(u"CommitTime"_s, h.sendTime);
            item.add(u"SendState"_s, h.sendState);
            item.add(u"ReportState"_s, h.repState);
            item.add(u"DepartMentName"_s, QString());
            item.add(u"Name"_s, QString());
        }
    }
    result.add(u"totlenum"_s, total);
    return {{result}, u"ok"_s};
}

SimAnswer SimState::hisSearch(const QString &operation, const QHash<QString, QString> &args)
{
    // History search uses the fixture's separate historyCredential, not the accounts.
    const bool allowed = args.value(u"username"_s) == m_historyUser && args.value(u"password"_s) == m_historyPassword;
    const QString msgId = args.value(u"msgid"_s);
    const SimPackage *package = nullptr;
    // Packages are found by id alone, for any user; an unknown id gives an empty item list rather
    // than a refusal.
    for (const SimPackage &p : m_packages) {
        if (p.id == msgId)
            package = &p;
    }
    const QList<SimHistoryItem> items = package ? package->history : QList<SimHistoryItem>();
    const QString resultName = operation + u"Result"_s;

    if (operation == u"CountQuery")
        return {{SimNode(resultName, QString::number(allowed ? items.size() : -1))}, allowed ? u"ok"_s : u"refused"_s};

    QList<SimNode> fragment;
    if (!allowed) {
        fragment = {SimNode(u"errCode"_s, u"1"_s), SimNode(u"errDesc"_s, u"用户名或密码错误"_s)};
        // The errCode fragment is serialised into the text of the result node rather than added as
        // child elements.
        return {{SimNode(resultName, writeSimFragment(fragment))}, u"refused"_s};
    }
    auto itemNode = [](const SimHistoryItem &h) {
        SimNode item(u"item"_s);
        item.add(u"phone"_s, h.phone);
        item.add(u"sendState"_s, h.sendState);
        item.add(u"sendTime"_s, h.sendTime);
        item.add(u"doneTime"_s, h.doneTime);
        item.add(u"repErrCode"_s, h.repErrCode);
        item.add(u"repState"_s, h.repState);
        item.add(u"RepInfo"_s, h.repInfo);
        return item;
    };

    SimNode list(u"itemlist"_s);
    int count = 0;
    int maxId = 0;
    // SingleQuery returns every item for the phone without paging, and its maxID stays 0.
    if (operation == u"SingleQuery") {
        const QString phone = args.value(u"phone"_s);
        for (const SimHistoryItem &h : items) {
            if (h.phone == phone) {
                list.add(itemNode(h));
                ++count;
            }
        }
    } else {
        // Item ids are positions from 1; a page holds the items after minid.
        const int minId = qMax(0, args.value(u"minid"_s).toInt());
        maxId = minId;
        // With page size 500 and 1200 items, minid 0 returns items 1 to 500 with maxID 500, minid
        // 500 the next 500, and minid past the end returns none with maxID equal to minid.
        for (int i = minId; i < items.size() && count < m_historyPageSize; ++i) {
            list.add(itemNode(items.at(i)));
            ++count;
            maxId = i + 1;
        }
    }
    // The fragment order is fixed: errCode, errDesc, itemCount, maxID, then the item list.
    fragment = {SimNode(u"errCode"_s, u"0"_s), SimNode(u"errDesc"_s, QString()),
                SimNode(u"itemCount"_s, QString::number(count)), SimNode(u"maxID"_s, QString::number(maxId)), list};
    return {{SimNode(resultName, writeSimFragment(fragment))}, u"ok"_s};
}
