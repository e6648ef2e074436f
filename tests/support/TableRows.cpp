/*
 * Calls readRow until it returns false and collects each row it filled, in order.
 */
#include "TableRows.h"

#include "TableSource.h"

QList<QStringList> allRows(TableSource &source)
{
    QList<QStringList> rows;
    QStringList row;
    while (source.readRow(row))
        rows << row;
    return rows;
}
