#pragma once
// An Excel 97-2003 workbook saved showing its second sheet, written by the program's XlsWriter
// (the same cells as tests/data/tables/second_active.xlsx): sheet "一" has 13700000001 and
// 13700000002 in A1:A2; sheet "二", the active one, has A2 "13800000001", A4 the number
// 13900000002, and B2 "甲", B3 "乙", B6 "丙".

#include <QString>

namespace XlsFixture {

// False with *error when it cannot be written.
bool writeSecondActive(const QString &fileName, QString *error);

} // namespace XlsFixture
