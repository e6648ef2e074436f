#include "SmsSubmitService.h"

#include "ServiceBinding.h"

using namespace Qt::StringLiterals;
using ServiceBinding::requiredResult;

CSubmitState readSubmitState(const SoapNode &node)
{
    CSubmitState s;
    s.State = node.childInt(u"State");
    s.MsgID = node.childText(u"MsgID");
    s.MsgState = node.childText(u"MsgState");
    s.Reserve = node.childInt(u"Reserve");
    return s;
}

namespace {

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

class Service1SoapClient : public Service1Soap
{
public:
    explicit Service1SoapClient(SoapClient client) : m_client(std::move(client)) {}

    CSubmitState g_Submit(const QString &sname, const QString &spwd, const QString &scorpid, const QString &sprdid,
                          const QString &sdst, const QString &smsg) override
    {
        SoapRequest r = request(u"g_Submit"_s);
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
        return {result.childInt(u"State"), result.childInt(u"Remain")};
    }

    int ChangePassword(const QString &account, const QString &oldPassword, const QString &newPassword) override
    {
        SoapRequest r = request(u"ChangePassword"_s);
        r.addString(u"account"_s, account).addString(u"oldPassword"_s, oldPassword);
        r.addString(u"newPassword"_s, newPassword);
        const SoapNode answer = m_client.call(r);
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
        if (const SoapNode *error = result.child(u"error"))
            info.error = Error{error->childText(u"errorid"), error->childText(u"errormsg")};
        if (const SoapNode *list = result.child(u"result")) {
            for (const SoapNode *item : list->childrenNamed(u"SingleResult"))
                info.result.append(readSingleResult(*item));
        }
        info.totlenum = result.childInt(u"totlenum");
        return info;
    }

private:
    static SoapRequest request(const QString &operation)
    {
        return SoapRequest(ServiceBinding::namespaceUri(ServiceBinding::Service::Service1), operation);
    }

    CSubmitState submit(const SoapRequest &r) const
    {
        const SoapNode answer = m_client.call(r);
        return readSubmitState(requiredResult(answer, r.operation()));
    }

    SoapClient m_client;
};

} // namespace

std::unique_ptr<Service1Soap> GetService1Soap(bool useWSDL, const QString &addr, const SoapClient *httpRio)
{
    return std::make_unique<Service1SoapClient>(
        ServiceBinding::makeClient(ServiceBinding::Service::Service1, useWSDL, addr, httpRio));
}
