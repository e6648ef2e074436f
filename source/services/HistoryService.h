#pragma once
// The delivery-history service HisSearch. BatchQuery answers an XML fragment as text, which
// the history window reads. Every operation raises SoapError when the call fails.

#include "SoapClient.h"

#include <QString>

#include <memory>

class HisSearchSoap
{
public:
    virtual ~HisSearchSoap() = default;
    virtual int CountQuery(const QString &username, const QString &password, const QString &msgid) = 0;
    virtual QString SingleQuery(const QString &username, const QString &password, const QString &msgid,
                                const QString &phone) = 0;
    virtual QString BatchQuery(const QString &username, const QString &password, const QString &msgid, int state,
                               int minid) = 0;
};

std::unique_ptr<HisSearchSoap> GetHisSearchSoap(bool useWSDL = false, const QString &addr = QString(),
                                                const SoapClient *httpRio = nullptr);
