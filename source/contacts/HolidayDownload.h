#pragma once
// The provided holiday list from the holiday service: fetched without proxy or redirect, and
// accepted only when it reads as a holiday list, so a portal page or a cut-off answer never
// replaces the file the user has.

#include "HolidayFile.h"

#include <QString>

class QWidget;

namespace HolidayDownload {

// A list is far smaller than this; anything larger is not one.
inline constexpr qint64 MaxBytes = 1024 * 1024;

// Downloads baseUrl + "/VostanFeastDay.xml" and writes it over targetFile. False with the
// reason when nothing was written. The user waits for it with input held (InputHold), at most
// InputHold::callLimit(); closing `owner`'s window gives it up (AsyncTask::Abandoned, nothing
// written).
bool fetch(QWidget *owner, const QString &baseUrl, const QString &targetFile, QString *errorText);
}
