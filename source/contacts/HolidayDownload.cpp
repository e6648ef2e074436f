/*
 * Fetches the provided holiday list over HTTP and stores it only once every check has passed: a
 * well-formed address, no redirect, a body within MaxBytes, status 200 and a body that decodes as
 * a holiday list. Each failure returns false with its reason in errorText and writes nothing.
 */
#include "HolidayDownload.h"

#include "HttpClient.h"
#include "InputHold.h"
#include "SaveFile.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace HolidayDownload {

bool fetch(QWidget *owner, const QString &baseUrl, const QString &targetFile, QString *errorText)
{
    const QUrl url(baseUrl + u'/' + QString::fromUtf16(HolidayFile::ProvidedFileName), QUrl::StrictMode);
    // The address needs a scheme and a host, so a blank baseUrl, which leaves only
    // "/VostanFeastDay.xml", is refused.
    if (baseUrl.trimmed().isEmpty() || !url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        *errorText = u"无效的下载地址 "_s + baseUrl;
        return false;
    }
    HttpClient http;
    http.setFollowRedirects(false);
    http.setMaxBodySize(MaxBytes);
    http.setStallTimeout(30000);
    // The user waits for the list; the window paints meanwhile.
    const HttpResponse response = InputHold::runAndWait(owner, [&http, &url] { return http.get(url); });
    if (response.error == HttpResponse::Deadline) {
        *errorText = u"%1 秒内未能下载完毕"_s.arg((response.limitMs + 999) / 1000);
        return false;
    }
    if (!response.ok()) {
        *errorText = response.errorText;
        return false;
    }
    if (response.status != 200) {
        *errorText = u"HTTP/1.1 "_s + QString::number(response.status);
        return false;
    }
    const HolidayFile::ReadResult list = HolidayFile::decode(response.body);
    if (!list.ok()) {
        *errorText = u"不是节假日列表: "_s + list.error;
        return false;
    }
    return saveFileWhole(targetFile, response.body, errorText);
}

}
