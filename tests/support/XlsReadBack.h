#pragma once
// Reads back an .xls the program wrote with a second reader that shares no code with it:
// python3-xlrd (Debian's package, installed by scripts/install-deps.sh), run as /usr/bin/python3.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace XlsReadBack {

// The workbook as xlrd sees it:
//   {"sheets": [{"name": ..., "selected": bool, "rows": [[[type, value], ...], ...]}]}
// with xlrd's cell types (0 empty, 1 text, 2 number). False with *error when xlrd fails.
bool withXlrd(const QString &fileName, QJsonObject *book, QString *error);

// The size and SHA-1 of a stream of a compound file, through xlrd's own compound-file reader.
bool streamWithXlrd(const QString &fileName, const QString &streamName, qint64 *size, QByteArray *sha1,
                    QString *error);

} // namespace XlsReadBack
