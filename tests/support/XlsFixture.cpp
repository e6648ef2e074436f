/*
 * Writes the fixture through XlsWriter, rows and columns counted from zero (row 3, column 0 is
 * A4), and makes the second sheet active; the && chain stops at the first failing call.
 */
#include "XlsFixture.h"

#include "XlsWriter.h"

using namespace Qt::StringLiterals;

bool XlsFixture::writeSecondActive(const QString &fileName, QString *error)
{
    XlsWriter writer;
    const bool ok = writer.open(fileName) && writer.addSheet(u"一"_s) && writer.writeText(0, 0, u"13700000001"_s)
                    && writer.writeText(1, 0, u"13700000002"_s) && writer.addSheet(u"二"_s)
                    && writer.writeText(1, 0, u"13800000001"_s) && writer.writeText(1, 1, u"甲"_s)
                    && writer.writeText(2, 1, u"乙"_s) && writer.writeNumber(3, 0, 13900000002.0)
                    && writer.writeText(5, 1, u"丙"_s) && writer.setActiveSheet(1) && writer.commit();
    // *error must point somewhere; it is written only on failure.
    if (!ok)
        *error = writer.errorString();
    return ok;
}
