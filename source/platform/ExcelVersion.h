#pragma once
// The Excel version the windows ask for before they offer workbook formats. The program reads
// .xls and .xlsx and writes .xlsx itself, which is what an installed Excel 2007 (version 12)
// offered, so that is the answer; no office suite is needed.

#include <QString>

namespace ExcelVersion {

// 12; 0 stands for "no Excel" and 11 for Excel 2003 (.xls only) in the windows' file filters.
int current();

// Why a version test failed, for the windows that log the failure of their own test.
QString missingText();

// Test seam: current() answers version from now on (0 or 11 to reach the windows' other file
// filters and their "no Excel" message); a negative value restores the real answer.
void setForTesting(int version);

}
