/*
 * Implements the MMS submission service MmsWebInterface over a SoapClient. Each submission builds
 * its request through request() with UserID, Password, CorpID and PrdID, then appends its own
 * parameters in the order shown, with the message buffer sent as base64. It hands the request to
 * callSubmission from the SMS service code, which returns the CSubmitState. The variants differ in
 * the buffer's element name (EmsBuffer or TmsBuffer), in a trailing Key, and in a BeginDate for
 * scheduled sends. ChangePassword stands apart, with its own parameters and a number as its
 * result.
 */
#include "MmsSubmitService.h"

#include "ServiceBinding.h"
#include "SmsSubmitService.h"

using namespace Qt::StringLiterals;

namespace {

class MmsWebInterfaceSoapClient : public MmsWebInterfaceSoap
{
public:
    // The client is moved in and owned for this object's lifetime.
    explicit MmsWebInterfaceSoapClient(SoapClient client) : m_client(std::move(client)) {}

    CSubmitState SubmitMmsWithEms(const QString &UserID, const QString &Password, const QString &CorpID,
                                  const QString &PrdID, const QString &DstID, const QString &MmsSubject,
                                  const QByteArray &EmsBuffer) override
    {
        SoapRequest r = request(u"SubmitMmsWithEms"_s, UserID, Password, CorpID, PrdID);
        // The EMS buffer's bytes go as base64 after DstID and MmsSubject.
        r.addString(u"DstID"_s, DstID).addString(u"MmsSubject"_s, MmsSubject).addBase64(u"EmsBuffer"_s, EmsBuffer);
        return submit(r);
    }

    CSubmitState SubmitMmsWithEmsAndKey(const QString &UserID, const QString &Password, const QString &CorpID,
                                        const QString &PrdID, const QString &DstID, const QString &MmsSubject,
                                        const QByteArray &EmsBuffer, const QString &Key) override
    {
        SoapRequest r = request(u"SubmitMmsWithEmsAndKey"_s, UserID, Password, CorpID, PrdID);
        r.addString(u"DstID"_s, DstID).addString(u"MmsSubject"_s, MmsSubject).addBase64(u"EmsBuffer"_s, EmsBuffer);
        // The key is the last parameter, after the buffer.
        r.addString(u"Key"_s, Key);
        return submit(r);
    }

    CSubmitState SubmitMms(const QString &UserID, const QString &Password, const QString &CorpID,
                           const QString &PrdID, const QString &DstID, const QString &MmsSubject,
                           const QByteArray &TmsBuffer) override
    {
        SoapRequest r = request(u"SubmitMms"_s, UserID, Password, CorpID, PrdID);
        // Same order as SubmitMmsWithEms, but the buffer element is named TmsBuffer.
        r.addString(u"DstID"_s, DstID).addString(u"MmsSubject"_s, MmsSubject).addBase64(u"TmsBuffer"_s, TmsBuffer);
        return submit(r);
    }

    CSubmitState SubmitMmsWithKey(const QString &UserID, const QString &Password, const QString &CorpID,
                                  const QString &PrdID, const QString &DstID, const QString &MmsSubject,
                                  const QByteArray &TmsBuffer, const QString &Key) override
    {
        SoapRequest r = request(u"SubmitMmsWithKey"_s, UserID, Password, CorpID, PrdID);
        r.addString(u"DstID"_s, DstID).addString(u"MmsSubject"_s, MmsSubject).addBase64(u"TmsBuffer"_s, TmsBuffer);
        // SubmitMmsWithKey is SubmitMms with the key added at the end.
        r.addString(u"Key"_s, Key);
        return submit(r);
    }

    CSubmitState SchedulerSubmitMms(const QString &UserID, const QString &Password, const QString &CorpID,
                                    const QString &PrdID, const QString &BeginDate, const QString &DstID,
                                    const QString &MmsSubject, const QByteArray &TmsBuffer) override
    {
        SoapRequest r = request(u"SchedulerSubmitMms"_s, UserID, Password, CorpID, PrdID);
        // In scheduled sends, BeginDate is passed through as text and comes before DstID.
        r.addString(u"BeginDate"_s, BeginDate).addString(u"DstID"_s, DstID);
        r.addString(u"MmsSubject"_s, MmsSubject).addBase64(u"TmsBuffer"_s, TmsBuffer);
        return submit(r);
    }

    CSubmitState SchedulerSubmitMmsWithEmsAndKey(const QString &UserID, const QString &Password,
                                                 const QString &CorpID, const QString &PrdID,
                                                 const QString &BeginDate, const QString &DstID,
                                                 const QString &MmsSubject, const QByteArray &EmsBuffer,
                                                 const QString &Key) override
    {
        SoapRequest r = request(u"SchedulerSubmitMmsWithEmsAndKey"_s, UserID, Password, CorpID, PrdID);
        r.addString(u"BeginDate"_s, BeginDate).addString(u"DstID"_s, DstID);
        // The key again closes the request, after EmsBuffer.
        r.addString(u"MmsSubject"_s, MmsSubject).addBase64(u"EmsBuffer"_s, EmsBuffer).addString(u"Key"_s, Key);
        return submit(r);
    }

    int ChangePassword(const QString &account, const QString &oldPassword, const QString &newPassword) override
    {
        // ChangePassword does not start from request(): it sends only account, oldPassword and
        // newPassword.
        SoapRequest r(ServiceBinding::namespaceUri(ServiceBinding::Service::MmsWebInterface), u"ChangePassword"_s);
        r.addString(u"account"_s, account).addString(u"oldPassword"_s, oldPassword);
        r.addString(u"newPassword"_s, newPassword);
        const SoapNode answer = m_client.call(r);
        // The result must be present and is returned as the integer the service sent.
        return ServiceBinding::requiredResult(answer, u"ChangePassword"_s).toInt();
    }

private:
    // Every submission starts with the same four parameters.
    static SoapRequest request(const QString &operation, const QString &userId, const QString &password,
                               const QString &corpId, const QString &prdId)
    {
        // All submissions share the MmsWebInterface namespace.
        SoapRequest r(ServiceBinding::namespaceUri(ServiceBinding::Service::MmsWebInterface), operation);
        r.addString(u"UserID"_s, userId).addString(u"Password"_s, password);
        r.addString(u"CorpID"_s, corpId).addString(u"PrdID"_s, prdId);
        return r;
    }

    // callSubmission comes from SmsSubmitService.h, so MMS and SMS submissions read their answers
    // through the same code.
    CSubmitState submit(const SoapRequest &r) const { return callSubmission(m_client, r); }

    SoapClient m_client;
};

} // namespace

std::unique_ptr<MmsWebInterfaceSoap> GetMmsWebInterfaceSoap(bool useWSDL, const QString &addr,
                                                            const SoapClient *httpRio)
{
    // Each call makes a new client from the given arguments through ServiceBinding::makeClient.
    return std::make_unique<MmsWebInterfaceSoapClient>(
        ServiceBinding::makeClient(ServiceBinding::Service::MmsWebInterface, useWSDL, addr, httpRio));
}
