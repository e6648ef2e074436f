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

namespace XlsGlobals {

// freexl reads a shared string on into one more record only: a longer one (Excel stores texts
// of up to 32767 characters over as many records as they need) comes out as bytes from beyond
// the record, or makes the whole file fail. When the workbook holds such a string,
// repairSharedStrings() reads every shared string itself (as UTF-8, in table order) into
// *strings and makes *copy, a compound file of the same workbook whose shared strings are their
// own indexes ("0", "1", ...), which freexl reads whole; a text cell's index then names its
// text. False (nothing made) when no string needs it, or with *error when the stream is broken.
bool repairSharedStrings(CompoundFile::Reader &file, std::string *copy, std::vector<std::string> *strings,
                         std::string *error);

} // namespace XlsGlobals
