#pragma once
// What the workbook globals of an Excel 97-2003 file say about its sheets: the kind of each
// sheet tab, and which tab was selected when the workbook was saved (the first window record's
// current-tab field). freexl does not tell the selected tab, so brisvane-xls-reader reads it
// here from the workbook stream itself. Plain C++ without Qt, like CompoundFile.

#include "CompoundFile.h"

#include <cstddef>
#include <string>
#include <vector>

namespace XlsGlobals {

struct Sheets
{
    std::vector<bool> worksheet;  // per sheet tab, in tab order: a worksheet (not a chart, macro...)
    int selectedTab = -1;         // -1 when the workbook names none
};

// Reads the globals of the workbook stream ("Workbook", or "Book" of older files) up to their
// end. False with *error when the file holds no readable workbook globals.
bool read(CompoundFile::Reader &file, Sheets *sheets, std::string *error);

// The index, among listedCount sheets a reader lists (every tab, or the worksheets only), of the
// sheet to open at: the selected tab when it is a worksheet that the list holds, else -1.
int openingSheet(const Sheets &sheets, std::size_t listedCount);

} // namespace XlsGlobals
