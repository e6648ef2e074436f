#pragma once
// The simulated operator: accounts, products, number rules, packages and their histories,
// loaded from a fixture file and kept in memory; packages submitted while it runs join them.

#include "SimXml.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

struct SimProduct
{
    struct Extend
    {
        int id = 0;
        int businessType = 0;
        int telecomSet = 0;
    };
    struct MmsExtend
    {
        int id = 0;
        int singleCharCount = 0;
    };
    int id = 0;
    QString name;
    QList<Extend> extends;
    QList<MmsExtend> mmsExtends;
};

struct SimAccount
{
    QString user;
    QString password;     // plain, as the submission services expect it
    QString passwordMd5;  // as the account service expects it
    QString accountId;
    QString clientName;
    QString state;
    int isSubAccount = 0;
    QString parent;  // the main account of a sub-account
    QString numRule;
    QList<int> productIds;
    QHash<int, qint64> remain;
};

struct SimHistoryItem
{
    QString phone;
    QString sendState;
    QString sendTime;
    QString doneTime;
    QString repErrCode;
    QString repState;
    QString repInfo;
};

struct SimPackage
{
    QString id;
    QString user;
    int productId = 0;
    QString message;
    QMap<QString, qint64> counters;  // CommitQuantity ... NotbackReportQuantity
    QString state;
    QDateTime startSendDateTime;
    QList<SimHistoryItem> history;
};

// What the service answers to one operation.
struct SimAnswer
{
    QList<SimNode> content;  // children of <operation>Response
    QString outcome;         // "ok", "refused" and the like, for the request log
};

class SimState
{
public:
    bool load(const QJsonObject &fixture, QString *error);

    // One operation of one service, with its parameters by name (already checked against the
    // declared list). Thread-safe.
    SimAnswer handle(const QString &service, const QString &operation, const QHash<QString, QString> &args);

    QString namespaceUri(const QString &service) const;

    // For the web pages and the controls; copies, taken under the lock.
    std::optional<SimAccount> account(const QString &user) const;
    QList<SimAccount> subAccountsOf(const QString &user) const;
    QString productName(int id) const;
    // Packages without their history items (a package may have a hundred thousand).
    std::optional<SimPackage> packageSummary(const QString &id) const;
    QList<SimPackage> packageSummariesOf(const QString &user) const;
    // Empty when the web site accepts the user with this password: the MD5 hex of the account's
    // password (as the account service takes it), or with plainPassword the password itself.
    QString loginProblem(const QString &user, const QString &password, bool plainPassword) const;
    bool setRemain(const QString &user, int productId, qint64 remain);

private:
    const SimAccount *findAccount(const QString &user) const;
    SimAnswer webInfo(const QString &operation, const QHash<QString, QString> &args);
    SimAnswer submit(const QString &operation, const QHash<QString, QString> &args, bool mms);
    SimAnswer service1Other(const QString &operation, const QHash<QString, QString> &args);
    SimAnswer hisSearch(const QString &operation, const QHash<QString, QString> &args);
    SimAnswer changePassword(const QHash<QString, QString> &args);
    const SimProduct *findProduct(int id) const;

    mutable std::mutex m_mutex;
    QHash<QString, QString> m_namespaces;
    QList<SimProduct> m_products;
    QList<SimAccount> m_accounts;
    QList<SimPackage> m_packages;
    QString m_defaultNumRule;
    QString m_historyUser;
    QString m_historyPassword;
    int m_historyPageSize = 500;
    qint64 m_nextPackageId = 1;
    int m_maxNumbers = 100000;
    QString m_versionInfo;
};

QString md5HexOfGbk(const QString &text);
