#pragma once
// Dates as the windows write them into their edits and read them back: "yyyy-MM-dd", the short
// date form the program sets up for the whole process. Reading is lenient the way the old date
// conversion was: one or two digits for month and day, and a year of up to four digits (one or
// two digits fall in the fifty years either side of today).

#include <QDate>
#include <QString>

#include <optional>

namespace ShortDate {

QString text(const QDate &date);
// The date a text stands for; nothing when it is no date. *error (when given) then says why,
// as the conversion's exception did.
std::optional<QDate> parse(const QString &text, QString *error = nullptr);

}
