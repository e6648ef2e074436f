#pragma once
// The two holiday lists, VostanFeastDay.xml (provided, replaced by a download) and
// UserDefinedFeastDay.xml (the user's own). The files declare GB2312; they are written in
// GB18030, which gives GBK bytes for every GBK character and loses nothing beyond it, and read
// as GB18030 for the same reason.

#include <QByteArray>
#include <QList>
#include <QString>

struct Holiday
{
    QString name;   // FeastName
    QString type;   // FeastType: "阳历", "阴历" or "西方"
    QString month;  // FeastMonth, "9月"
    QString day;    // FeastDate, "10日"

    bool operator==(const Holiday &other) const = default;
};

namespace HolidayFile {

inline constexpr char16_t ProvidedFileName[] = u"VostanFeastDay.xml";
inline constexpr char16_t UserFileName[] = u"UserDefinedFeastDay.xml";

struct ReadResult
{
    QList<Holiday> holidays;  // what could be read, also when the rest could not
    QString error;            // empty when the whole file read
    bool ok() const { return error.isEmpty(); }
};

QByteArray encode(const QList<Holiday> &holidays);
ReadResult decode(const QByteArray &bytes);

ReadResult read(const QString &fileName);
// Written to a temporary name and renamed into place; the old file stays on failure.
bool write(const QString &fileName, const QList<Holiday> &holidays, QString *errorText);

}
