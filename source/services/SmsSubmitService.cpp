/*
 * Implements the Service1 client and the submit-answer handling shared with the MMS service. Each
 * operation builds a SoapRequest under the currently set Service1 namespace and posts it through
 * the single SoapClient the factory made. The four submissions all pass through callSubmission,
 * which reads the answer with readSubmitState and turns an acceptance that arrives under an HTTP
 * error into an error whose outcome is unknown. The other operations read their result elements
 * directly.
 */
#include "SmsSubmitService.h"

#include "ServiceBinding.h"
#include "ShownText.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using ServiceBinding::requiredResult;

namespace {

// The answer came, but it does not say what became of the package: the service may well have
// taken it, so this is an unknown outcome (SoapError::outcomeUnknown()), never a success and
// never a refusal.
[[noreturn]] void unreadableSubmission(const QString &detail)
{
    // This always throws a Malformed SoapError, so a caller never receives a half-read
    // CSubmitState.
    throw SoapError(SoapError::Malformed, u"服务器的提交应答无法识别："_s + detail, true, 200);
}

bool isIdCharacter(QChar c)
{
    // Only the visible ASCII range 0x21 to 0x7e passes. For example, "A1 2" fails because of its
    // space, and any non-ASCII letter fails too.
    return c.unicode() > 0x20 && c.unicode() < 0x7f;
}

} // namespace

CSubmitState readSubmitState(const SoapNode &node)
{
    // A missing or nil State must not read as 0, which would mean "accepted".
    const SoapNode *state = node.child(u"State");
    if (!state)
        unreadableSubmission(u"应答中没有提交状态 (State)"_s);
    CSubmitState s;
    // The checks below run only for State 0. A refusal with any other State is returned with
    // whatever MsgID it has, even an empty or long one.
    s.State = state->toInt();
    s.MsgID = node.childText(u"MsgID");
    s.MsgState = ShownText::cut(node.childText(u"MsgState"));
    s.Reserve = node.childInt(u"Reserve");
    if (s.State == 0) {
        // The id of an accepted package is the key of its local row: without a usable one the
        // package cannot be stored or followed.
        if (s.MsgID.isEmpty())
            unreadableSubmission(u"提交已受理，但应答中没有信息编号 (MsgID)"_s);
        // For example, a 51-character MsgID fails here against the limit of 50, because the local
        // row could not hold it.
        if (s.MsgID.size() > MaxMsgIdLength)
            unreadableSubmission(u"提交已受理，但信息编号 (MsgID) 长达 %1 个字符，超过 %2 个字符"_s.arg(s.MsgID.size())
                                     .arg(MaxMsgIdLength));
        if (!std::all_of(s.MsgID.cbegin(), s.MsgID.cend(), isIdCharacter))
            unreadableSubmission(u"提交已受理，但信息编号 (MsgID) 含有编号不能有的字符"_s);
    }
    return s;
}

CSubmitState callSubmission(const SoapClient &client, const SoapRequest &request)
{
    try {
        // On success the result element must be present, otherwise requiredResult throws
        // Malformed, and it is then read by readSubmitState.
        const SoapNode answer = client.call(request);
        return readSubmitState(requiredResult(answer, request.operation()));
    } catch (const SoapError &e) {
        // Only errors of kind Http can carry an answer worth reading here. Every other kind, such
        // as a time-out, is rethrown unchanged.
        const SoapNode *answer = e.kind() == SoapError::Http ? e.answer() : nullptr;
        const SoapNode *result = answer ? soapResult(*answer, request.operation()) : nullptr;
        if (!result)
            throw;
        // An answer that does not say what became of the package raises its own unknown outcome.
        const CSubmitState state = readSubmitState(*result);
        // A refusal under an HTTP error status leaves the original error standing, because nothing
        // was kept.
        if (state.State != 0)
            throw;
        // The new message appends the accepted MsgID so that the shown error names the package.
        // The HTTP status of the original error is kept.
        SoapError unknown(SoapError::Http, e.message() + u"，但应答说已受理（信息编号 %1）"_s.arg(state.MsgID), true,
                          e.httpStatus());
        // This marks the error as an unknown outcome, so callers treat the package as possibly
        // accepted and neither as refused nor as sent.
        unknown.markOutcomeUnknown();
        throw unknown;
    }
}

namespace {

// Every field is copied as text without checks. A row is read the same way whatever its SendState
// or ReportState says.
SingleResult readSingleResult(const SoapNode &n)
{
    SingleResult r;
    r.AccountId = n.childText(u"AccountId");
    r.MobilePhone = n.childText(u"MobilePhone");
    r.MsgContent = n.childText(u"MsgContent");
    r.ProductExtendId = n.childText(u"ProductExtendId");
    r.ResourceId = n.childText(u"ResourceId");
    r.CommitTime = n.childText(u"CommitTime");
    r.SendState = n.childText(u"SendState");
    r.ReportState = n.childText(u"ReportState");
    r.DepartMentName = n.childText(u"DepartMentName");
    r.Name = n.childText(u"Name");
    return r;
}

// Each instance owns one SoapClient, fixed at construction, and every operation posts through it.
class Service1SoapClient : public Service1Soap
{
public:
    explicit Service1SoapClient(SoapClient client) : m_client(std::move(client)) {}

    CSubmitState g_Submit(const QString &sname, const QString &spwd, const QString &scorpid, const QString &sprdid,
                          const QString &sdst, const QString &smsg) override
    {
        SoapRequest r = request(u"g_Submit"_s);
        // The children are added in the order of the method's parameters, and the key, where
        // present, always comes last.
        r.addString(u"sname"_s, sname).addString(u"spwd"_s, spwd).addString(u"scorpid"_s, scorpid);
        r.addString(u"sprdid"_s, sprdid).addString(u"sdst"_s, sdst).addString(u"smsg"_s, smsg);
        return submit(r);
    }

    CSubmitState g_SchedulerSubmit(const QString &sname, const QString &spwd, const QString &scorpid,
                                   const QString &sprdid, const QString &sbegindate, const QString &sdst,
                                   const QString &smsg) override
    {
        SoapRequest r = request(u"g_SchedulerSubmit"_s);
        r.addString(u"sname"_s, sname).addString(u"spwd"_s, spwd).addString(u"scorpid"_s, scorpid);
        r.addString(u"sprdid"_s, sprdid).addString(u"sbegindate"_s, sbegindate);
        r.addString(u"sdst"_s, sdst).addString(u"smsg"_s, smsg);
        return submit(r);
    }

    CSubmitState g_SubmitWithKey(const QString &sname, const QString &spwd, const QString &scorpid,
                                 const QString &sprdid, const QString &sdst, const QString &smsg,
                                 const QString &key) override
    {
        SoapRequest r = request(u"g_SubmitWithKey"_s);
        r.addString(u"sname"_s, sname).addString(u"spwd"_s, spwd).addString(u"scorpid"_s, scorpid);
        r.addString(u"sprdid"_s, sprdid).addString(u"sdst"_s, sdst).addString(u"smsg"_s, smsg);
        r.addString(u"key"_s, key);
        return submit(r);
    }

    CSubmitState g_SchedulerSubmitWithKey(const QString &sname, const QString &spwd, const QString &scorpid,
                                          const QString &sprdid, const QString &sbegindate, const QString &sdst,
                                          const QString &smsg, const QString &key) override
    {
        SoapRequest r = request(u"g_SchedulerSubmitWithKey"_s);
        r.addString(u"sname"_s, sname).addString(u"spwd"_s, spwd).addString(u"scorpid"_s, scorpid);
        r.addString(u"sprdid"_s, sprdid).addString(u"sbegindate"_s, sbegindate);
        r.addString(u"sdst"_s, sdst).addString(u"smsg"_s, smsg).addString(u"key"_s, key);
        return submit(r);
    }

    QString VersionInfo() override
    {
        // Unlike the other operations, a missing result gives an empty string here instead of a
        // Malformed error.
        const SoapNode answer = m_client.call(request(u"VersionInfo"_s));
        const SoapNode *result = soapResult(answer, u"VersionInfo"_s);
        return result ? result->text : QString();
    }

    CRemain Sm_GetRemain(const QString &sname, const QString &spwd, const QString &scorpid,
                         const QString &sprdid) override
    {
        SoapRequest r = request(u"Sm_GetRemain"_s);
        r.addString(u"sname"_s, sname).addString(u"spwd"_s, spwd).addString(u"scorpid"_s, scorpid);
        r.addString(u"sprdid"_s, sprdid);
        const SoapNode answer = m_client.call(r);
        const SoapNode &result = requiredResult(answer, u"Sm_GetRemain"_s);
        // State and Remain come back as read, and no State is turned into an error here.
        return {result.childInt(u"State"), result.childInt(u"Remain")};
    }

    int ChangePassword(const QString &account, const QString &oldPassword, const QString &newPassword) override
    {
        SoapRequest r = request(u"ChangePassword"_s);
        r.addString(u"account"_s, account).addString(u"oldPassword"_s, oldPassword);
        r.addString(u"newPassword"_s, newPassword);
        const SoapNode answer = m_client.call(r);
        // The result's integer is returned as the service sent it, and the caller interprets it.
        return requiredResult(answer, u"ChangePassword"_s).toInt();
    }

    SigleMsgInfo SingleInfoQuery(const QString &userName, const QString &passWord, const QString &accountId,
                                 const QString &accountPassWord, const QString &productextendId,
                                 const QString &mobilePhone, const QString &msgcontent, const QString &startTime,
                                 const QString &endTime, const QString &pageSize, const QString &curPage) override
    {
        SoapRequest r = request(u"SingleInfoQuery"_s);
        r.addString(u"userName"_s, userName).addString(u"passWord"_s, passWord);
        r.addString(u"accountId"_s, accountId).addString(u"accountPassWord"_s, accountPassWord);
        r.addString(u"productextendId"_s, productextendId).addString(u"mobilePhone"_s, mobilePhone);
        r.addString(u"msgcontent"_s, msgcontent).addString(u"startTime"_s, startTime);
        r.addString(u"endTime"_s, endTime).addString(u"pageSize"_s, pageSize).addString(u"curPage"_s, curPage);
        const SoapNode answer = m_client.call(r);
        const SoapNode &result = requiredResult(answer, u"SingleInfoQuery"_s);
        SigleMsgInfo info;
        // error is set only when the answer carries an error element. An answer without one leaves
        // the optional empty.
        if (const SoapNode *error = result.child(u"error"))
            info.error = Error{error->childText(u"errorid"), error->childText(u"errormsg")};
        // An absent result list leaves info.result empty. Only children named SingleResult are
        // read, and other children are skipped.
        if (const SoapNode *list = result.child(u"result")) {
            for (const SoapNode *item : list->childrenNamed(u"SingleResult"))
                info.result.append(readSingleResult(*item));
        }
        // totlenum is read separately from the list, so it can differ from result.size(), for
        // example when the rows are paged by pageSize and curPage.
        info.totlenum = result.childInt(u"totlenum");
        return info;
    }

private:
    static SoapRequest request(const QString &operation)
    {
        // The namespace is read at each call, so a later setNamespaceUri changes the SOAP action
        // of every request built after it.
        return SoapRequest(ServiceBinding::namespaceUri(ServiceBinding::Service::Service1), operation);
    }

    // All four submission operations go through here, so they share the acceptance checks and the
    // unknown-outcome handling.
    CSubmitState submit(const SoapRequest &r) const { return callSubmission(m_client, r); }

    SoapClient m_client;
};

} // namespace

std::unique_ptr<Service1Soap> GetService1Soap(bool useWSDL, const QString &addr, const SoapClient *httpRio)
{
    // The address, the WSDL mode and the time-outs are settled once in makeClient. The client
    // keeps that endpoint for its whole life.
    return std::make_unique<Service1SoapClient>(
        ServiceBinding::makeClient(ServiceBinding::Service::Service1, useWSDL, addr, httpRio));
}
