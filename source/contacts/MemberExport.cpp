#include "MemberExport.h"

#include "DbDates.h"
#include "ExcelWriter.h"
#include "MemberRepository.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>

using namespace Qt::StringLiterals;

QString MemberExport::fileFilter(int excelVersion)
{
    if (excelVersion == 12 || excelVersion == 14)
        return u"txt文件 (*.txt)|*.txt|csv文件 (*.csv)|*.csv|xlsx文件 (*.xlsx) |*.xlsx"_s;
    return u"txt文件 (*.txt)|*.txt|csv文件 (*.csv)|*.csv"_s;
}

QString MemberExport::completedName(const QString &fileName, int filterIndex, int excelVersion)
{
    QString extension;
    if (filterIndex == 1)
        extension = u".txt"_s;
    else if (filterIndex == 2)
        extension = u".csv"_s;
    else if (filterIndex == 3 && (excelVersion == 12 || excelVersion == 14))
        extension = u".xlsx"_s;
    if (extension.isEmpty() || fileName.contains(extension))
        return fileName;
    return fileName + extension;
}

bool MemberExport::isOldWorkbookName(const QString &fileName)
{
    return fileName.trimmed().toLower().endsWith(u".xls"_s);
}

bool MemberExport::isWorkbookName(const QString &fileName)
{
    return QFileInfo(fileName.trimmed()).suffix().toLower() == u"xlsx"_s;
}

QString MemberExport::quoted(const QString &value)
{
    QString text = value;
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
        const QString column = MemberFields::columnOf(field.fieldName.toUpper());
        if (column.isEmpty()) {
            *error = u"未知的字段：%1"_s.arg(field.fieldName);
            return false;
        }
        if (column == u"Birthday")
            birthdayField = int(columns.size());
        columns.append(column);
    }
    QSqlQuery select(QSqlDatabase::database(connectionName));
    select.setForwardOnly(true);
    select.prepare(query.select(columns.join(u", "_s), u" ORDER BY Id"_s));
    const QVariantMap values = query.values();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        select.bindValue(u':' + it.key(), it.value());
    if (!select.exec()) {
        *error = select.lastError().text();
        return false;
    }
    QStringList captions;
    for (const MemberField &field : fields)
        captions.append(field.caption);
    return writeSelection(select, captions, birthdayField, Layout(), fileName, rows, error);
}

bool MemberExport::writeSelection(QSqlQuery &select, const QStringList &captions, int birthdayColumn,
                                  const Layout &layout, const QString &fileName, qint64 *rows, QString *error)
{
    *rows = 0;
    const auto cellText = [&](int k) {
        const QVariant v = select.value(k);
        if (k == birthdayColumn) {
            if (!layout.birthdayAsStored)
                return MemberRepository::birthdayText(v);
            // What is no date (NULL, day 0, text that is no date) goes as nothing.
            return DbDates::dateFromDb(v).isValid() ? v.toString() : QString();
        }
        return v.isNull() ? QString() : v.toString();
    };

    const QString target = fileName.trimmed();
    if (isWorkbookName(target)) {
        ExcelWriter writer;
        bool ok = writer.open(target, ExcelWriter::Memory::ConstantMemory) && writer.addSheet(layout.sheetName);
        for (int k = 0; ok && k < captions.size(); ++k)
            ok = writer.writeText(0, k, captions.at(k));
        int r = 1;
        while (ok && select.next()) {
            for (int k = 0; ok && k < captions.size(); ++k) {
                const QString text = cellText(k);
                ok = text.isEmpty() || writer.writeText(r, k, text);
            }
            ++r;
        }
        if (ok && select.lastError().isValid()) {
            *error = select.lastError().text();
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
    }

    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    QStringEncoder encoder("GB18030");
    QString line;
    for (const QString &caption : captions)
        line += (line.isEmpty() ? QString() : u","_s) + quoted(caption);
    QByteArray block = encoder.encode(line + u"\r\n"_s);
    qint64 count = 0;
    while (select.next()) {
        line.clear();
        for (int k = 0; k < captions.size(); ++k) {
            if (k > 0)
                line += u',';
            line += quoted(cellText(k));
        }
        line += u"\r\n"_s;
        block += encoder.encode(line);
        ++count;
        if (block.size() >= (1 << 16)) {
            if (file.write(block) != block.size())
                break;
            block.clear();
        }
    }
    if (select.lastError().isValid()) {
        *error = select.lastError().text();
        file.cancelWriting();
        return false;
    }
    if (file.write(block) != block.size() || !file.commit()) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    *rows = count;
    return true;
}
