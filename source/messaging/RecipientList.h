#pragma once
// The rules of the compose window's recipient list, apart from the window: which lines count
// as numbers, the limit of 100000 recipients with its messages for every way into the list,
// the collecting for de-duplication and the reading of number files.

#include "LineText.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace RecipientList {

inline constexpr int MaxRecipients = 100000;

// The lines of a memo text as the list counts them: split at line breaks (CR LF, LF or CR),
// a final empty line after the last break not counted; the empty text has no line.
QStringList linesOf(const QString &text);
// The number of line breaks that inserting this text adds, counted by the same rule.
qsizetype lineBreaks(QStringView text);

// A line as the list keeps it when it is a number: trimmed, and when the whole line is no
// number, its first 11 characters when those are one. A valid 12-character fixed-line number
// is therefore never cut. Empty when neither is a number.
QString acceptedNumber(const QString &line);

// How often a filter over n lines reports progress: every 100 lines up to 1000, else 1000.
int filterStep(qsizetype n);

// Keeps the accepted form of every line that is a number, in order, duplicates kept.
// progress(index) runs at every index divisible by the step.
QStringList filterValidNumbers(const QStringList &lines,
                               const std::function<void(qsizetype index)> &progress = {});

// The refusal texts of the limit, empty when the numbers may go in. valid: the numbers found;
// existing: the lines already in the list; resulting: the lines the list would hold afterwards
// when that is known (a paste inserts its invalid lines too), else -1. countedToEnd: false when
// the file was read only until its count passed the limit.
QString pasteRefusal(qsizetype valid, qsizetype existing, qsizetype resulting = -1);
QString importRefusal(qsizetype valid, qsizetype existing, bool countedToEnd = true);
QString addRefusal(qsizetype adding, qsizetype existing);
// Typing a line break into a full list.
QString fullListText();

// De-duplication: the non-blank lines as they stand (surrounding blanks kept, so two numbers
// that differ only by them stay apart), sorted ascending without repeats in the order of
// SortLargeStringList (LineOrder); blank lines counted. The text is the memo's plain text (lines
// separated by LF, a final empty line not counted). Of lines that are the same the first is kept.
// The result is one text, a few bytes a line. Runs on the user-interface thread, which handles
// its events between the steps of the sort.
struct DedupResult
{
    LineText numbers;
    qsizetype blankLines = 0;
};
DedupResult deduplicate(QString text);
// The sort of the de-duplication on its own.
void sortDistinct(QStringList &lines);
QString dedupMessage(qsizetype count, qsizetype blankLines);

// What a number file gives the list: its lines or the cells of one column that are numbers, in
// their accepted form and in order, duplicates kept. Reading stops at the first number past
// maxNumbers (complete is then false: the file was not counted to its end), and a text or CSV
// file longer than MaxNumberFileBytes is refused before any of it is read, so a file of any size
// costs at most that many numbers and bytes. rows: the lines or rows read, blank ones too.
inline constexpr qint64 MaxNumberFileBytes = 32LL << 20; // the most numbers, a few hundred bytes of text each
struct NumberLines
{
    QStringList numbers;
    qsizetype rows = 0;
    bool complete = true;
};

// A number file of the file import. Workbooks (.xls, .xlsx) and CSV files give one column
// (1-based) of a sheet, every row as data; other files give their lines whole. False with a
// reason that can be shown when the file cannot be read.
bool isTableFile(const QString &fileName);
bool readNumberColumn(const QString &fileName, const QString &sheet, int column, qsizetype maxNumbers,
                      NumberLines *found, QString *error);
// The same column of the sheet the workbook opens at, whatever sheet was chosen (the earlier
// release's import, and the number filter's).
bool readActiveSheetNumberColumn(const QString &fileName, int column, qsizetype maxNumbers, NumberLines *found,
                                 QString *error);
bool readNumberLines(const QString &fileName, qsizetype maxNumbers, NumberLines *found, QString *error);

} // namespace RecipientList
