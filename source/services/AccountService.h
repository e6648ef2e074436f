#pragma once
// The account service WebInfo: login, number rules, package status, products, MMS limits
// and account information. The password parameter always carries the MD5 hex of the password.
// Every operation raises SoapError when the call fails (see SoapClient.h). The texts meant for
// a person (ErrorMessage, the account's names and state, product names, a package's State)
// come cut to ShownText::MaxLength.

#include "SoapClient.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

struct Head
{
    int ProcessStatus = 0;  // 0 = success
    int ErrorType = 0;
    QString ErrorMessage;
};

// head and body are empty when the service sent none; callers reach them with value(), so a
// missing part becomes an error instead of a crash.
struct LoginResult
{
    std::optional<Head> head;
    QString body;
};

struct RegularString
{
    QString numRule;
};

struct NumRuleResult
{
    std::optional<Head> head;
    std::optional<RegularString> body;
};

struct PackageStatusBody
{
    QString State;
    int CommitQuantity = 0;
    int ChargeQuantity = 0;
    int CancelQuantity = 0;
    int SendQuantity = 0;
    int ForbiddenQuantity = 0;
    int FailedQuantity = 0;
    int SuccessQuantity = 0;
    int SuccessReportQuantity = 0;
    int FailedReportQuantity = 0;
    int NotbackReportQuantity = 0;
    QDateTime StartSendDateTime;  // local time; invalid when the service sent none
};

struct PackageStatusResult
{
    std::optional<Head> head;
    std::optional<PackageStatusBody> body;
};

struct ProductExtend
{
    int ProductExtendId = 0;
    quint8 BusinessType = 0;
    quint8 TelecomSet = 0;
};
using ArrayOfProductExtend = QList<ProductExtend>;

struct Product
{
    int ProductId = 0;
    QString ProductName;
    ArrayOfProductExtend ProductExtendLst;
};
using ArrayOfProduct = QList<Product>;

struct ProductLst
{
    ArrayOfProduct productLst;
};

struct ProductLstResult
{
    std::optional<Head> head;
    std::optional<ProductLst> body;
};

struct MmsProductExtend
{
    int ProductExtendId = 0;
    int SingleCharCount = 0;
};
using ArrayOfMmsProductExtend = QList<MmsProductExtend>;

struct MmsProduct
{
    int ProductId = 0;
    ArrayOfMmsProductExtend MmsProductExtendLst;
};
using ArrayOfMmsProduct = QList<MmsProduct>;

struct MmsProductLst
{
    ArrayOfMmsProduct mmsLst;
};

struct MmsProductLstResult
{
    std::optional<Head> head;
    std::optional<MmsProductLst> body;
};

struct AccountProductResult
{
    int ProductId = 0;
    QString ProductName;
    int Remain = 0;
};
using ArrayOfAccountProductResult = QList<AccountProductResult>;

struct AccountInfoBody
{
    QString AccountId;
    QString AccountStateDescript;
    QString ClientName;
    int IsSubAccount = 0;
    ArrayOfAccountProductResult AccountProduct;
};

struct AccountProductInfoResult
{
    std::optional<Head> head;
    std::optional<AccountInfoBody> body;
};

class WebInfoSoap
{
public:
    virtual ~WebInfoSoap() = default;
    virtual LoginResult Login(const QString &userName, const QString &password) = 0;
    virtual NumRuleResult GetNumRule(const QString &userName, const QString &password) = 0;
    virtual PackageStatusResult GetPackageStatusReport(const QString &userName, const QString &password,
                                                       const QString &packageId) = 0;
    virtual ProductLstResult CltAllIdNameType(const QString &userName, const QString &password) = 0;
    virtual MmsProductLstResult CltAllMmsInfo(const QString &userName, const QString &password) = 0;
    // Not offered by release 3.0.1.8's service.
    virtual AccountProductInfoResult GetAccountInfo(const QString &userName, const QString &password) = 0;
};

// A client for one call. An empty address uses the built-in endpoint of the account service;
// httpRio, when given, lends its time-outs.
std::unique_ptr<WebInfoSoap> GetWebInfoSoap(bool useWSDL = false, const QString &addr = QString(),
                                            const SoapClient *httpRio = nullptr);
