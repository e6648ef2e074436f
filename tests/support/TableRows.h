#pragma once
// Every remaining row of the sheet a TableSource has selected, for comparing with a table of rows.

#include <QList>
#include <QStringList>

class TableSource;

QList<QStringList> allRows(TableSource &source);
