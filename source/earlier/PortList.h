#pragma once
// The port list of the login window comes from port.dat in the program folder, one entry a line.

#include <QString>
#include <QStringList>

namespace PortList {

// A port list holds a handful of short lines; a larger file is a damaged one, refused unread
// rather than shown as a box of endless entries.
inline constexpr qint64 MaxFileBytes = 1024 * 1024;

// Adds each line of the file that the list does not hold yet (compared without letter case),
// lines as they are. A missing file is created empty. False, with error set, when the file can
// be neither read nor created; what was added so far stays.
bool loadUniqueLines(QStringList *items, const QString &file, QString *error = nullptr);

// The box shown when port.dat cannot be used; the login goes on.
QString failureText();

}
