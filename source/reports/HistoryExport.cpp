/*
 * Writes the rows of a HistoryListModel into a ReportWorkbook file, keeping all rows or only those
 * of one state, with the model's captions as the column headers.
 */
#include "HistoryExport.h"

#include "HistoryListModel.h"
#include "ReportWorkbook.h"

using namespace Qt::StringLiterals;

namespace HistoryExport {

QString title(const QString &user, const QString &kind)
{
    // The user is trimmed; the kind sits between fixed text.
    return user.trimmed() + u"发送记录明细--"_s + kind + u"记录"_s;
}

bool write(const HistoryListModel &list, const QString &kind, const QString &title, const QList<int> &widths,
           int fontPixelHeight, const QString &fileName, qint64 *rows, QString *error,
           const std::function<void()> &progress)
{
    constexpr int BlockRows = 1000;
    QList<ReportWorkbook::Column> columns;
    for (int c = 0; c < HistoryListModel::ColumnCount; ++c) {
        // A column without a given width counts as 64 pixels before conversion.
        columns.append({list.headerData(c, Qt::Horizontal).toString(),
                        ReportWorkbook::workbookWidth(widths.value(c, 64), fontPixelHeight),
                        ReportWorkbook::Kind::Text});
    }
    ReportWorkbook book(title, columns, HistoryListModel::ColumnCount);
    if (!book.open(fileName)) {
        *error = book.errorString();
        return false;
    }
    // AllKind keeps every row; any other kind keeps rows whose State text equals it exactly.
    const bool everyRow = kind == QStringView(AllKind);
    QVariantList values;
    for (int row = 0; row < list.rowCount(); ++row) {
        if (!everyRow && list.text(row, HistoryListModel::State) != kind)
            continue;
        values.clear();
        for (int c = 0; c < HistoryListModel::ColumnCount; ++c)
            values.append(list.text(row, c));
        if (!book.appendRow(values)) {
            *error = book.errorString();
            return false;
        }
        // Counted in written rows, so skipped rows do not count: progress runs at 1000, 2000 and
        // so on.
        if (progress && book.rowCount() % BlockRows == 0)
            progress();
    }
    // Nothing counts as written until commit; on failure *rows is left untouched.
    if (!book.commit()) {
        *error = book.errorString();
        return false;
    }
    *rows = book.rowCount();
    return true;
}

}
