/*
 * Implements the delivery-history service HisSearch over a SoapClient. Every request starts with
 * username, password and msgid from request(); SingleQuery then adds phone, and BatchQuery adds
 * state and minid. CountQuery requires its result and reads it as a number, while the two text
 * queries go through textResult.
 */
#include "HistoryService.h"

#include "ServiceBinding.h"

using namespace Qt::StringLiterals;

namespace {

class HisSearchSoapClient : public HisSearchSoap
{
public:
    explicit HisSearchSoapClient(SoapClient client) : m_client(std::move(client)) {}

    int CountQuery(const QString &username, const QString &password, const QString &msgid) override
    {
        const SoapNode answer = m_client.call(request(u"CountQuery"_s, username, password, msgid));
        // A count must come back, so requiredResult is used here rather than the lenient lookup in
        // textResult.
        return ServiceBinding::requiredResult(answer, u"CountQuery"_s).toInt();
    }

    QString SingleQuery(const QString &username, const QString &password, const QString &msgid,
                        const QString &phone) override
    {
        SoapRequest r = request(u"SingleQuery"_s, username, password, msgid);
        // The phone parameter follows msgid.
        r.addString(u"phone"_s, phone);
        return textResult(r);
    }

    QString BatchQuery(const QString &username, const QString &password, const QString &msgid, int state,
                       int minid) override
    {
        SoapRequest r = request(u"BatchQuery"_s, username, password, msgid);
        // state and minid are sent as integers after msgid.
        r.addInt(u"state"_s, state).addInt(u"minid"_s, minid);
        return textResult(r);
    }

private:
    static SoapRequest request(const QString &operation, const QString &username, const QString &password,
                               const QString &msgid)
    {
        SoapRequest r(ServiceBinding::namespaceUri(ServiceBinding::Service::HisSearch), operation);
        // The order is username, password, msgid; each operation then appends its own parameters.
        r.addString(u"username"_s, username).addString(u"password"_s, password).addString(u"msgid"_s, msgid);
        return r;
    }

    // A text result the service left out is an empty text.
    QString textResult(const SoapRequest &r) const
    {
        const SoapNode answer = m_client.call(r);
        const SoapNode *result = soapResult(answer, r.operation());
        return result ? result->text : QString();
    }

    SoapClient m_client;
};

} // namespace

std::unique_ptr<HisSearchSoap> GetHisSearchSoap(bool useWSDL, const QString &addr, const SoapClient *httpRio)
{
    // A new client is made per call from the given arguments.
    return std::make_unique<HisSearchSoapClient>(
        ServiceBinding::makeClient(ServiceBinding::Service::HisSearch, useWSDL, addr, httpRio));
}
