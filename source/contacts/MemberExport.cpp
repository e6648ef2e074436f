/*
 * Writes query results to a file chosen by its name: .xlsx through ExcelWriter, .xls through
 * XlsWriter, any other name as quoted comma-separated text in GB18030. write maps each chosen
 * field to its member column, runs the query in id order and passes the open selection to
 * writeSelection, which reads it one row at a time as it writes. fileFilter and completedName
 * serve the save dialog that picks the name.
 */
#include "MemberExport.h"

#include "DbDates.h"
#include "ExcelWriter.h"
#include "MemberRepository.h"
#include "SaveFile.h"
#include "SqlRows.h"
#include "XlsWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>

using namespace Qt::StringLiterals;

QString MemberExport::fileFilter(int excelVersion)
{
    if (excelVersion == 11)
        return u"txt文件 (*.txt)|*.txt|csv文件 (*.csv)|*.csv|xls文件 (*.xls)|*.xls"_s;
    if (excelVersion == 12 || excelVersion == 14)
        return u"txt文件 (*.txt)|*.txt|csv文件 (*.csv)|*.csv|xls文件 (*.xls)|*.xls|xlsx文件 (*.xlsx) |*.xlsx"_s;
    return u"txt文件 (*.txt)|*.txt|csv文件 (*.csv)|*.csv"_s;
}

QString MemberExport::completedName(const QString &fileName, int filterIndex, int excelVersion)
{
    QString extension;
    // filterIndex is the dialog's 1-based entry; .xls and .xlsx are added only for versions whose
    // filter offers them.
    if (filterIndex == 1)
        extension = u".txt"_s;
    else if (filterIndex == 2)
        extension = u".csv"_s;
    else if (filterIndex == 3 && (excelVersion == 11 || excelVersion == 12 || excelVersion == 14))
        extension = u".xls"_s;
    else if (filterIndex == 4 && (excelVersion == 12 || excelVersion == 14))
        extension = u".xlsx"_s;
    // Example: "list" with filter 2 gives "list.csv", "list.csv.old" stays as it is, and filter 3
    // with no Excel version adds nothing.
    if (extension.isEmpty() || fileName.contains(extension))
        return fileName;
    return fileName + extension;
}

bool MemberExport::isOldWorkbookName(const QString &fileName)
{
    // ".xlsx" does not end in ".xls", so the two workbook tests never both hold.
    return fileName.trimmed().toLower().endsWith(u".xls"_s);
}

bool MemberExport::isWorkbookName(const QString &fileName)
{
    return QFileInfo(fileName.trimmed()).suffix().toLower() == u"xlsx"_s;
}

QString MemberExport::quoted(const QString &value)
{
    QString text = value;
    // Example: a"b becomes "a""b".
    text.replace(u'"', u"\"\""_s);
    return u'"' + text + u'"';
}

bool MemberExport::write(const QString &connectionName, const MemberQuery &query, const QList<MemberField> &fields,
                         const QString &fileName, qint64 *rows, QString *error)
{
    *rows = 0;
    QStringList columns;
    int birthdayField = -1;
    for (const MemberField &field : fields) {
        // Field names are matched upper-cased.
        const QString column = MemberFields::columnOf(field.fieldName.toUpper());
        // An unknown field stops the export before anything is read.
        if (column.isEmpty()) {
            *error = u"未知的字段：%1"_s.arg(field.fieldName);
            return false;
        }
        // The birthday's position among the columns, or -1 when it is not exported.
        if (column == u"Birthday")
            birthdayField = int(columns.size());
        columns.append(column);
    }
    // Straight from the engine: a whole group is read row by row.
    SqlRows select(connectionName);
    if (!select.exec(query.select(columns.join(u", "_s), u" ORDER BY Id"_s), query.values())) {
        *error = select.lastError();
        return false;
    }
    QStringList captions;
    for (const MemberField &field : fields)
        captions.append(field.caption);
    return writeSelection(select, captions, birthdayField, Layout(), fileName, rows, error);
}

bool MemberExport::writeSelection(SqlRows &select, const QStringList &captions, int birthdayColumn,
                                  const Layout &layout, const QString &fileName, qint64 *rows, QString *error)
{
    *rows = 0;
    // The current row's text for column k; NULL gives an empty text.
    const auto cellText = [&](int k) {
        const QVariant v = select.value(k);
        if (k == birthdayColumn) {
            // The default Layout writes birthdays as the member list shows them.
            if (!layout.birthdayAsStored)
                return MemberRepository::birthdayText(v);
            // What is no date (NULL, day 0, text that is no date) goes as nothing.
            return DbDates::dateFromDb(v).isValid() ? v.toString() : QString();
        }
        return v.isNull() ? QString() : v.toString();
    };

    const QString target = fileName.trimmed();
    // Both workbook writers take the same calls: the heading row, then one row per member.
    const auto writeWorkbook = [&](auto &writer, bool opened) {
        // When opening failed, nothing is written and the writer's message becomes the error.
        bool ok = opened;
        for (int k = 0; ok && k < captions.size(); ++k)
            ok = writer.writeText(0, k, captions.at(k));
        int r = 1;
        while (ok && select.next()) {
            for (int k = 0; ok && k < captions.size(); ++k) {
                const QString text = cellText(k);
                // Empty cells are not written at all.
                ok = text.isEmpty() || writer.writeText(r, k, text);
            }
            ++r;
        }
        // A read error of the selection is reported ahead of the writer's, and the file is
        // discarded.
        if (ok && !select.lastError().isEmpty()) {
            *error = select.lastError();
            writer.discard();
            return false;
        }
        if (!ok || !writer.commit()) {
            *error = writer.errorString();
            writer.discard();
            return false;
        }
        *rows = r - 1;
        return true;
    };
    if (isWorkbookName(target)) {
        ExcelWriter writer;
        const bool opened = writer.open(target, ExcelWriter::Memory::ConstantMemory) && writer.addSheet(layout.sheetName);
        return writeWorkbook(writer, opened);
    }
    if (isOldWorkbookName(target)) {
        XlsWriter writer;
        const bool opened = writer.open(target) && writer.addSheet(u"sheet"_s);
        return writeWorkbook(writer, opened);
    }

    // A failed write names the file with its reason.
    const auto writeFailed = [&target, error](const QString &reason) {
        *error = reason + u"（"_s + QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath()) + u"）"_s;
        return false;
    };
    // QSaveFile writes to a temporary file, so the target appears only on commit.
    QSaveFile file(target);
    if (!openSaveFile(file))
        return writeFailed(file.errorString());
    // The text is encoded a block at a time: the encoder's cost is per call, not per character.
    QStringEncoder encoder("GB18030");
    QString text;
    bool written = true;
    // Writes the encoded buffer and empties it; once a write comes up short, written stays false.
    const auto flush = [&] {
        const QByteArray bytes = encoder.encode(text);
        text.resize(0);
        written = written && file.write(bytes) == bytes.size();
    };
    // The same quoting as quoted(), appended to the buffer without a copy for values holding no
    // quote.
    const auto appendQuoted = [&text](const QString &value) {
        text += u'"';
        if (value.contains(u'"'))
            text += QString(value).replace(u'"', u"\"\""_s);
        else
            text += value;
        text += u'"';
    };
    for (qsizetype k = 0; k < captions.size(); ++k) {
        if (k > 0)
            text += u',';
        appendQuoted(captions.at(k));
    }
    text += u"\r\n"_s;
    qint64 count = 0;
    while (select.next()) {
        for (int k = 0; k < captions.size(); ++k) {
            if (k > 0)
                text += u',';
            appendQuoted(cellText(k));
        }
        text += u"\r\n"_s;
        ++count;
        // The buffer is encoded and written once it reaches 32768 characters; a failed write stops
        // the reading.
        if (text.size() >= (1 << 15)) {
            flush();
            if (!written)
                break;
        }
    }
    // A read error of the selection drops the partial file.
    if (!select.lastError().isEmpty()) {
        *error = select.lastError();
        file.cancelWriting();
        return false;
    }
    // Writes what is left in the buffer after the last row.
    if (written)
        flush();
    QString reason;
    if (!written) {
        reason = writeFailureReason(file);
        file.cancelWriting();
        return writeFailed(reason);
    }
    // Only a committed file reports its row count.
    if (!commitSaveFile(file, &reason))
        return writeFailed(reason);
    *rows = count;
    return true;
}
