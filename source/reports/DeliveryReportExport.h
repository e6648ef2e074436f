#pragma once
// The export of the package list to a workbook in the report layout (ReportWorkbook): a row per
// package with its own values, in the grid's columns. Either every package under the filter,
// read at once without pages, most recently queried first; or the rows a list holds, in its
// order, with the message text cut to what the grid shows.

#include "ReportFilter.h"
#include "ReportWorkbook.h"

#include <QSqlQuery>
#include <QString>

#include <functional>
#include <memory>

class Dataset;

class DeliveryReportExport
{
public:
    // One grid column: the field it shows, its caption and its width in pixels.
    struct GridColumn
    {
        QString field;
        QString caption;
        int width = 64;
    };
    // The title is merged over the first twelve columns, A to L, whatever the grid holds.
    static constexpr int TitleColumns = 12;
    // The grid shows the message text up to this many ANSI bytes.
    static constexpr int ShownBodyBytes = 1000;

    // How a field of the table Message is written: its numbers as numbers, the start date as a
    // date-time, the message text whole, every other field as text.
    static ReportWorkbook::Kind kindOf(const QString &field);
    // The message text as the grid shows it: its first ShownBodyBytes ANSI bytes, whole
    // characters only.
    static QString shownBody(const QString &body);

    // user: the title's user name (trimmed here); fontPixelHeight: the grid's font, for widths.
    DeliveryReportExport(const QString &user, const QList<GridColumn> &columns, int fontPixelHeight);
    ~DeliveryReportExport();

    // Reads every package under the filter; false with the database's text.
    bool readFiltered(const QString &connectionName, const ReportFilter &filter);
    // Takes the rows the list holds (it must stay open until write() ends).
    void takeListed(const Dataset *rows);
    // True when there is no package to export.
    bool isEmpty() const;

    // Writes the rows to fileName. progress runs after every block of rows.
    bool write(const QString &fileName, const std::function<void()> &progress = {});
    QString errorString() const { return m_error; }
    qint64 rowCount() const { return m_rows; }

    QString title() const;

private:
    QList<ReportWorkbook::Column> workbookColumns() const;

    QString m_user;
    QList<GridColumn> m_columns;
    int m_fontPixelHeight;
    std::unique_ptr<QSqlQuery> m_query;
    bool m_queryHasRow = false;
    const Dataset *m_listed = nullptr;
    QString m_error;
    qint64 m_rows = 0;
};
