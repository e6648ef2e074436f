#pragma once
// The fixed-layout workbook of the old address book: 17 columns whose titles are also the fields
// read from the source, row 1 the titles, then one row per record, every cell as text. The
// workbook is written under a temporary name and put in place when complete: an Excel 97-2003
// workbook for a name ending in ".xls", else an .xlsx. A source without one of the 17 fields is
// refused before anything is written, so an existing file stays as it was.

#include <QString>
#include <QStringList>

#include <functional>

class Dataset;

namespace ContactSheetExport {

// 手机, 姓名, ... 农历生日, in column order.
const QStringList &titles();

enum class Result { Written, NoWriter, Refused, Failed };

struct Outcome
{
    Result result = Result::Failed;
    QString message;  // what to show for NoWriter and Refused, the reason for Failed
    int rows = 0;
};

// progress(done, total) after each record, and once with (0, total) before the first.
Outcome write(Dataset *source, const QString &fileName, const std::function<void(int done, int total)> &progress = {});

}
