#pragma once
// The export of the per-number history list in the report layout (ReportWorkbook): the listed
// numbers of one kind, in list order, every column as text.

#include <QList>
#include <QString>

#include <functional>

class HistoryListModel;

namespace HistoryExport {

// The kinds the export buttons take: every row, or the rows whose shown state is the kind.
inline constexpr char16_t AllKind[] = u"全部";

// trimmed user + "发送记录明细--" + kind + "记录"
QString title(const QString &user, const QString &kind);

// Writes the rows of the kind to fileName; widths are the list's column widths in pixels,
// fontPixelHeight the list's font. progress runs after every block of rows.
bool write(const HistoryListModel &list, const QString &kind, const QString &title, const QList<int> &widths,
           int fontPixelHeight, const QString &fileName, qint64 *rows, QString *error,
           const std::function<void()> &progress = {});

}
