/*
 * Declares the abstract client of the MMS submission service, six submission operations that
 * answer with the CSubmitState shared with the SMS service plus a password change, and a factory
 * that hands the caller sole ownership of an implementation. The submission operations differ only
 * in which buffer they carry (EmsBuffer or TmsBuffer), whether a Key follows it, and whether a
 * BeginDate schedules the send.
 */
#pragma once
// The MMS submission service MmsWebInterface. EmsBuffer and TmsBuffer travel as base64;
// UserID and Password are the user name and the plain password. Every operation raises
// SoapError when the call fails (see SoapClient.h).

#include "SmsSubmitService.h"  // CSubmitState, of the same shape for both services

#include <QByteArray>
#include <QString>

#include <memory>

// Callers hold this only through the std::unique_ptr returned by GetMmsWebInterfaceSoap, and its
// virtual destructor lets that pointer delete the implementation.
class MmsWebInterfaceSoap
{
public:
    virtual ~MmsWebInterfaceSoap() = default;
    // This operation and its WithKey twin carry an EmsBuffer, while SubmitMms and SubmitMmsWithKey
    // carry a TmsBuffer in the same position.
    virtual CSubmitState SubmitMmsWithEms(const QString &UserID, const QString &Password, const QString &CorpID,
                                          const QString &PrdID, const QString &DstID, const QString &MmsSubject,
                                          const QByteArray &EmsBuffer) = 0;
    virtual CSubmitState SubmitMmsWithEmsAndKey(const QString &UserID, const QString &Password,
                                                const QString &CorpID, const QString &PrdID, const QString &DstID,
                                                const QString &MmsSubject, const QByteArray &EmsBuffer,
                                                const QString &Key) = 0;
    virtual CSubmitState SubmitMms(const QString &UserID, const QString &Password, const QString &CorpID,
                                   const QString &PrdID, const QString &DstID, const QString &MmsSubject,
                                   const QByteArray &TmsBuffer) = 0;
    virtual CSubmitState SubmitMmsWithKey(const QString &UserID, const QString &Password, const QString &CorpID,
                                          const QString &PrdID, const QString &DstID, const QString &MmsSubject,
                                          const QByteArray &TmsBuffer, const QString &Key) = 0;
    // The scheduled forms put BeginDate between PrdID and DstID, so a positional mix-up with the
    // immediate forms shifts every later argument.
    virtual CSubmitState SchedulerSubmitMms(const QString &UserID, const QString &Password, const QString &CorpID,
                                            const QString &PrdID, const QString &BeginDate, const QString &DstID,
                                            const QString &MmsSubject, const QByteArray &TmsBuffer) = 0;
    virtual CSubmitState SchedulerSubmitMmsWithEmsAndKey(const QString &UserID, const QString &Password,
                                                         const QString &CorpID, const QString &PrdID,
                                                         const QString &BeginDate, const QString &DstID,
                                                         const QString &MmsSubject, const QByteArray &EmsBuffer,
                                                         const QString &Key) = 0;
    // This answers with a bare int rather than a CSubmitState, so the submit-state checks play no
    // part in this operation.
    virtual int ChangePassword(const QString &account, const QString &oldPassword, const QString &newPassword) = 0;
};

// With the defaults, no WSDL mode, an empty address and no httpRio, the factory is called with
// nothing but its default arguments.
std::unique_ptr<MmsWebInterfaceSoap> GetMmsWebInterfaceSoap(bool useWSDL = false, const QString &addr = QString(),
                                                            const SoapClient *httpRio = nullptr);
