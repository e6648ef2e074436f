#pragma once
// Numbers in files and on the wire are written the same under every desktop locale. Qt's own
// conversions never follow the C library's locale, but the C libraries the program writes
// through do: libxlsxwriter prints every number of a workbook (cells, column widths, margins)
// under the process's LC_NUMERIC, and QCoreApplication sets that from the environment, so a
// decimal-comma locale (de_DE, fr_FR) would write "46366,64" where the format wants "46366.64".
// What the user sees is not touched: QLocale reads the desktop's settings from the environment.

namespace ProcessLocale {

// C number formats for the whole process. Called once by every program's entry, right after its
// application object is made (which sets the locale from the environment).
void useCNumberFormats();

} // namespace ProcessLocale
