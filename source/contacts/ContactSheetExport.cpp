/*
 * Writes a dataset's records into a workbook with a fixed set of columns. write first checks that
 * the source is open and finds every title among its fields. It then picks the old-format writer
 * for names MemberExport::isOldWorkbookName accepts and the newer writer otherwise. Both feed one
 * shared row loop that writes the title row, then one row per record, reporting progress. Any
 * failure sets a Result and message in the Outcome and stops; rows is set only for Written.
 */
#include "ContactSheetExport.h"

#include "Dataset.h"
#include "ExcelWriter.h"
#include "MemberExport.h"
#include "XlsWriter.h"

using namespace Qt::StringLiterals;

namespace ContactSheetExport {

const QStringList &titles()
{
    // Built once; the titles serve both as column headers and as the field names looked up in the
    // source, in column order.
    static const QStringList list = {u"手机"_s, u"姓名"_s,   u"组别"_s,     u"称呼"_s,     u"传真"_s, u"电话"_s,
                                     u"EMail"_s, u"QQ"_s,    u"邮编"_s,     u"单位"_s,     u"地址"_s, u"生日"_s,
                                     u"性别"_s, u"加入时间"_s, u"到期时间"_s, u"备注"_s, u"农历生日"_s};
    return list;
}

Outcome write(Dataset *source, const QString &fileName, const std::function<void(int, int)> &progress)
{
    Outcome out;
    if (!source || !source->isOpen()) {
        out.result = Result::Refused;
        out.message = u"没有可以导出的数据!"_s;
        return out;
    }
    // Every field is looked up before anything is written.
    QList<int> columns;
    for (const QString &title : titles()) {
        const int column = source->fieldIndex(title);
        if (column < 0) {
            out.result = Result::Refused;
            out.message = u"导出的数据中没有字段[%1]，不能导出！"_s.arg(title);
            return out;
        }
        columns.append(column);
    }

    const int total = source->recordCount();
    // Both workbook writers take the same rows; each writes a text cell its own way.
    const auto writeRows = [&](auto &writer, auto writeText) {
        bool ok = true;
        // ok is part of every loop condition, so the first failed write stops all further writing.
        for (int c = 0; ok && c < titles().size(); ++c)
            ok = writeText(0, c, titles().at(c));
        if (progress)
            progress(0, total);
        for (int r = 0; ok && r < total; ++r) {
            for (int c = 0; ok && c < columns.size(); ++c) {
                const QVariant value = source->valueAt(r, columns.at(c));
                const QString text = value.isNull() ? QString() : value.toString();
                // Null and empty values are skipped, leaving a blank cell. Record r lands on sheet
                // row r + 1 because row 0 holds the titles; for example, record 0's third field
                // goes to cell (1, 2).
                ok = text.isEmpty() || writeText(r + 1, c, text);
            }
            // Also reported for a row in which a write failed; the outer loop then stops.
            if (progress)
                progress(r + 1, total);
        }
        // A failed write or commit discards the partial output and returns false; out already
        // carries the failure for the caller to return.
        if (!ok || !writer.commit()) {
            out.result = Result::Failed;
            out.message = writer.errorString();
            writer.discard();
            return false;
        }
        return true;
    };
    // The trimmed name decides both the format and the target file.
    const QString target = fileName.trimmed();
    if (MemberExport::isOldWorkbookName(target)) {
        XlsWriter writer;
        // An open or sheet failure here returns the writer's own error, without calling discard.
        if (!writer.open(target) || !writer.addSheet()) {
            out.result = Result::Failed;
            out.message = writer.errorString();
            return out;
        }
        // Every cell is text (the text format, size 10): numbers keep their leading zeros.
        if (!writeRows(writer, [&writer](int r, int c, const QString &text) { return writer.writeText(r, c, text); }))
            return out;
    } else {
        ExcelWriter writer;
        // Any failure to open or add a sheet with this writer is reported as NoWriter with its
        // fixed message, not with the writer's error.
        if (!writer.open(target) || !writer.addSheet()) {
            out.result = Result::NoWriter;
            out.message = u"您的机器里未安装Microsoft Excel。"_s;
            return out;
        }
        // Every cell is text in size 10, the titles included: numbers keep their leading zeros.
        const int textStyle = writer.addStyle({10, false, false, u"@"_s});
        // A negative style index means the style could not be added.
        if (textStyle < 0) {
            out.result = Result::Failed;
            out.message = writer.errorString();
            writer.discard();
            return out;
        }
        if (!writeRows(writer, [&writer, textStyle](int r, int c, const QString &text) {
                return writer.writeText(r, c, text, textStyle);
            }))
            return out;
    }
    out.result = Result::Written;
    // Counts records only, not the title row.
    out.rows = total;
    return out;
}

}
