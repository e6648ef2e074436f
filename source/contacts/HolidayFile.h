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
    QString error;            // empty when the whole file read; a file that is no text of its
                              // declared encoding (or holds NUL bytes) reads no holidays
    bool unread = false; // the file is there but could not be opened or read: nothing of
                         // it is known, and nothing may be written over it on that account
    bool missing = false; // there is no such file
    bool ok() const { return error.isEmpty(); }
};

// Whether a text can be written into the file and read back: XML cannot hold control characters
// other than tab and line breaks (not even as references), U+FFFE, U+FFFF or half a surrogate pair.
bool isWritable(QStringView text);

QByteArray encode(const QList<Holiday> &holidays);
ReadResult decode(const QByteArray &bytes);

ReadResult read(const QString &fileName);
// Written to a temporary name and renamed into place; the old file stays on failure. A list with
// a text that is not writable is refused whole, before anything is written.
bool write(const QString &fileName, const QList<Holiday> &holidays, QString *errorText);

}
