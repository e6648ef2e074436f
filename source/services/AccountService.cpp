/*
 * Implements the account service WebInfo over a SoapClient. Each operation builds a request that
 * starts with userName and password, sends it, and looks up the result element named after the
 * operation. The optional head and body of that result become the result structs through the
 * reader functions above the class. Login alone reads its body as plain text instead of going
 * through read(). GetWebInfoSoap wraps a client that ServiceBinding::makeClient builds for the
 * WebInfo service.
 */
#include "AccountService.h"

#include "BuildInfo.h"

#include <stdexcept>

#include "ServiceBinding.h"
#include "ShownText.h"

using namespace Qt::StringLiterals;
using ServiceBinding::readHead;
using ServiceBinding::requiredResult;

namespace {

// A missing head yields an empty optional, which the result structs keep so that callers find out
// through value().
std::optional<Head> headOf(const SoapNode &result)
{
    if (const SoapNode *node = result.child(u"head"))
        return readHead(*node);
    return std::nullopt;
}

// The quantities of a package status are always sent; one that is missing means a broken
// answer, and reading it as 0 would overwrite the package's counters with zeros.
int requiredQuantity(const SoapNode &n, QStringView name)
{
    const SoapNode *c = n.child(name);
    // Raised as a Malformed SoapError naming the missing element, so the whole call fails instead
    // of returning a partly read status.
    if (!c)
        throw SoapError(SoapError::Malformed, u"服务器 的应答无法识别：缺少 %1"_s.arg(name), true, 200);
    return c->toInt();
}

PackageStatusBody readPackageStatus(const SoapNode &n)
{
    PackageStatusBody b;
    // Only the State text is cut; the counters are plain integers.
    b.State = ShownText::cut(n.childText(u"State"));
    b.CommitQuantity = requiredQuantity(n, u"CommitQuantity");
    b.ChargeQuantity = requiredQuantity(n, u"ChargeQuantity");
    b.CancelQuantity = requiredQuantity(n, u"CancelQuantity");
    b.SendQuantity = requiredQuantity(n, u"SendQuantity");
    b.ForbiddenQuantity = requiredQuantity(n, u"ForbiddenQuantity");
    b.FailedQuantity = requiredQuantity(n, u"FailedQuantity");
    b.SuccessQuantity = requiredQuantity(n, u"SuccessQuantity");
    b.SuccessReportQuantity = requiredQuantity(n, u"SuccessReportQuantity");
    b.FailedReportQuantity = requiredQuantity(n, u"FailedReportQuantity");
    b.NotbackReportQuantity = requiredQuantity(n, u"NotbackReportQuantity");
    // The start time, unlike the counters, may be missing and is not required.
    b.StartSendDateTime = n.childDateTime(u"StartSendDateTime");
    return b;
}

// The items of an array element, each named after its class.
template<typename T, typename Read>
QList<T> readArray(const SoapNode *array, QStringView itemName, Read read)
{
    QList<T> items;
    // An absent array element reads as an empty list, the same as an array with no items.
    if (!array)
        return items;
    // One item per child that childrenNamed returns for itemName, read through read and kept in
    // that order.
    for (const SoapNode *item : array->childrenNamed(itemName))
        items.append(read(*item));
    return items;
}

Product readProduct(const SoapNode &n)
{
    Product p;
    p.ProductId = n.childInt(u"ProductId");
    p.ProductName = ShownText::cut(n.childText(u"ProductName"));
    // Each product's extensions are a nested array, read the same way.
    p.ProductExtendLst = readArray<ProductExtend>(n.child(u"ProductExtendLst"), u"ProductExtend", [](const SoapNode &e) {
        ProductExtend x;
        x.ProductExtendId = e.childInt(u"ProductExtendId");
        // The two codes are read as bytes to fit the quint8 fields.
        x.BusinessType = e.childByte(u"BusinessType");
        x.TelecomSet = e.childByte(u"TelecomSet");
        return x;
    });
    return p;
}

MmsProduct readMmsProduct(const SoapNode &n)
{
    MmsProduct p;
    p.ProductId = n.childInt(u"ProductId");
    p.MmsProductExtendLst = readArray<MmsProductExtend>(n.child(u"MmsProductExtendLst"), u"MmsProductExtend",
                                                        [](const SoapNode &e) {
                                                            MmsProductExtend x;
                                                            x.ProductExtendId = e.childInt(u"ProductExtendId");
                                                            x.SingleCharCount = e.childInt(u"SingleCharCount");
                                                            return x;
                                                        });
    return p;
}

AccountInfoBody readAccountInfo(const SoapNode &n)
{
    AccountInfoBody b;
    b.AccountId = ShownText::cut(n.childText(u"AccountId"));
    b.AccountStateDescript = ShownText::cut(n.childText(u"AccountStateDescript"));
    b.ClientName = ShownText::cut(n.childText(u"ClientName"));
    b.IsSubAccount = n.childInt(u"IsSubAccount");
    // The account's products: for each, its id, cut name and remaining quantity.
    b.AccountProduct = readArray<AccountProductResult>(n.child(u"AccountProduct"), u"AccountProductResult",
                                                       [](const SoapNode &e) {
                                                           AccountProductResult x;
                                                           x.ProductId = e.childInt(u"ProductId");
                                                           x.ProductName = ShownText::cut(e.childText(u"ProductName"));
                                                           x.Remain = e.childInt(u"Remain");
                                                           return x;
                                                       });
    return b;
}

class WebInfoSoapClient : public WebInfoSoap
{
public:
    // The client is moved in and owned by value for this object's lifetime.
    explicit WebInfoSoapClient(SoapClient client) : m_client(std::move(client)) {}

    LoginResult Login(const QString &userName, const QString &password) override
    {
        // The login's body is a plain text child, so it is kept as a QString and not passed
        // through read() like the other results.
        const SoapNode answer = call(credentials(u"Login"_s, userName, password));
        const SoapNode &result = requiredResult(answer, u"Login"_s);
        return {headOf(result), result.childText(u"body")};
    }

    NumRuleResult GetNumRule(const QString &userName, const QString &password) override
    {
        // The number-rule body holds a single numRule text.
        return read<NumRuleResult>(credentials(u"GetNumRule"_s, userName, password),
                                   [](const SoapNode &body) { return RegularString{body.childText(u"numRule")}; });
    }

    PackageStatusResult GetPackageStatusReport(const QString &userName, const QString &password,
                                               const QString &packageId) override
    {
        SoapRequest request = credentials(u"GetPackageStatusReport"_s, userName, password);
        // The package id follows the credentials in the request.
        request.addString(u"packageId"_s, packageId);
        return read<PackageStatusResult>(request, readPackageStatus);
    }

    ProductLstResult CltAllIdNameType(const QString &userName, const QString &password) override
    {
        return read<ProductLstResult>(credentials(u"CltAllIdNameType"_s, userName, password), [](const SoapNode &body) {
            // The product list comes inside a productLst element of Product items.
            return ProductLst{readArray<Product>(body.child(u"productLst"), u"Product", readProduct)};
        });
    }

    MmsProductLstResult CltAllMmsInfo(const QString &userName, const QString &password) override
    {
        return read<MmsProductLstResult>(credentials(u"CltAllMmsInfo"_s, userName, password), [](const SoapNode &body) {
            return MmsProductLst{readArray<MmsProduct>(body.child(u"mmsLst"), u"MmsProduct", readMmsProduct)};
        });
    }

    AccountProductInfoResult GetAccountInfo(const QString &userName, const QString &password) override
    {
        // The earlier release's account service has no such operation: nothing is sent.
        if (BuildInfo::isEarlierRelease())
            throw std::logic_error("GetAccountInfo is not an operation of this release's account service.");
        return read<AccountProductInfoResult>(credentials(u"GetAccountInfo"_s, userName, password), readAccountInfo);
    }

private:
    SoapRequest credentials(const QString &operation, const QString &userName, const QString &password) const
    {
        // Every WebInfo request carries userName, then password, as its first two parameters,
        // under the WebInfo namespace.
        SoapRequest request(ServiceBinding::namespaceUri(ServiceBinding::Service::WebInfo), operation);
        request.addString(u"userName"_s, userName).addString(u"password"_s, password);
        return request;
    }

    // All operations send through this one client member.
    SoapNode call(const SoapRequest &request) const { return m_client.call(request); }

    // Every result but the login's: a head and a body, each of which the service may leave out.
    template<typename Result, typename ReadBody>
    Result read(const SoapRequest &request, ReadBody readBody) const
    {
        const SoapNode answer = call(request);
        // Taking the name from request.operation() keeps the looked-up result tied to the
        // operation that was sent.
        const SoapNode &result = requiredResult(answer, request.operation());
        Result r;
        r.head = headOf(result);
        // Without a body element, readBody is never called and r.body stays empty.
        if (const SoapNode *body = result.child(u"body"))
            r.body = readBody(*body);
        return r;
    }

    SoapClient m_client;
};

} // namespace

// Each call makes a new client; the arguments go to ServiceBinding::makeClient unchanged.
std::unique_ptr<WebInfoSoap> GetWebInfoSoap(bool useWSDL, const QString &addr, const SoapClient *httpRio)
{
    return std::make_unique<WebInfoSoapClient>(
        ServiceBinding::makeClient(ServiceBinding::Service::WebInfo, useWSDL, addr, httpRio));
}
