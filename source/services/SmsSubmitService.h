#pragma once
// The SMS and WAP-push submission service Service1. The submission operations receive the
// plain password. Every operation raises SoapError when the call fails (see SoapClient.h);
// a submission whose error says outcomeUnknown() may have been accepted.

#include "SoapClient.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// The longest package id the local Message table keeps: its ID column is VARCHAR(50).
constexpr qsizetype MaxMsgIdLength = 50;

// The answer of every submission, of the SMS and the MMS service alike.
struct CSubmitState
{
    int State = 0;     // 0 = accepted
    QString MsgID;     // package id when accepted
    QString MsgState;  // refusal text
    int Reserve = 0;
};

struct CRemain
{
    int State = 0;
    int Remain = 0;
};

struct Error
{
    QString errorid;
    QString errormsg;
};

struct SingleResult
{
    QString AccountId;
    QString MobilePhone;
    QString MsgContent;
    QString ProductExtendId;
    QString ResourceId;
    QString CommitTime;
    QString SendState;
    QString ReportState;
    QString DepartMentName;
    QString Name;
};
using ArrayOfSingleResult = QList<SingleResult>;

struct SigleMsgInfo
{
    std::optional<Error> error;
    ArrayOfSingleResult result;
    int totlenum = 0;
};

class Service1Soap
{
public:
    virtual ~Service1Soap() = default;
    virtual CSubmitState g_Submit(const QString &sname, const QString &spwd, const QString &scorpid,
                                  const QString &sprdid, const QString &sdst, const QString &smsg) = 0;
    virtual CSubmitState g_SchedulerSubmit(const QString &sname, const QString &spwd, const QString &scorpid,
                                           const QString &sprdid, const QString &sbegindate, const QString &sdst,
                                           const QString &smsg) = 0;
    virtual CSubmitState g_SubmitWithKey(const QString &sname, const QString &spwd, const QString &scorpid,
                                         const QString &sprdid, const QString &sdst, const QString &smsg,
                                         const QString &key) = 0;
    virtual CSubmitState g_SchedulerSubmitWithKey(const QString &sname, const QString &spwd, const QString &scorpid,
                                                  const QString &sprdid, const QString &sbegindate,
                                                  const QString &sdst, const QString &smsg, const QString &key) = 0;
    virtual QString VersionInfo() = 0;
    virtual CRemain Sm_GetRemain(const QString &sname, const QString &spwd, const QString &scorpid,
                                 const QString &sprdid) = 0;
    virtual int ChangePassword(const QString &account, const QString &oldPassword, const QString &newPassword) = 0;
    virtual SigleMsgInfo SingleInfoQuery(const QString &userName, const QString &passWord, const QString &accountId,
                                         const QString &accountPassWord, const QString &productextendId,
                                         const QString &mobilePhone, const QString &msgcontent,
                                         const QString &startTime, const QString &endTime, const QString &pageSize,
                                         const QString &curPage) = 0;
};

std::unique_ptr<Service1Soap> GetService1Soap(bool useWSDL = false, const QString &addr = QString(),
                                              const SoapClient *httpRio = nullptr);

// Reads a CSubmitState answer element (shared with the MMS service). An answer that does not
// say what became of the package raises SoapError (Malformed, outcomeUnknown()): no State, a
// nil State, or an acceptance whose MsgID is missing, longer than MaxMsgIdLength or holds a
// character other than the visible ASCII ones. MsgState comes cut for showing (ShownText).
CSubmitState readSubmitState(const SoapNode &node);

// Posts a submission and reads its answer (shared with the MMS service). An answer that says
// the package was accepted (State 0 with a usable MsgID) under an HTTP error status raises a
// SoapError with outcomeUnknown(): the service may well have kept the package.
CSubmitState callSubmission(const SoapClient &client, const SoapRequest &request);
