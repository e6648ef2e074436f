#include "RecipientList.h"

#include "TableSource.h"
#include "ProgramState.h"

#include <QFileInfo>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace RecipientList {

namespace {

// Between the parts of every limit message, as the program has always written it.
const QString Break = u"\n\r"_s;
const QString LimitHead = u"信息发送最大支持100000个发送对象,"_s;

} // namespace

QStringList linesOf(const QString &text)
{
    QStringList lines;
    if (text.isEmpty())
        return lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator) {
            lines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

qsizetype lineBreaks(QStringView text)
{
    qsizetype breaks = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator) {
            ++breaks;
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
        }
    }
    return breaks;
}

QString acceptedNumber(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return QString();
    if (IsValidPhoneNumber(trimmed))
        return trimmed;
    if (trimmed.size() > 11) {
        const QString cut = trimmed.left(11);
        if (IsValidPhoneNumber(cut))
            return cut;
    }
    return QString();
}

int filterStep(qsizetype n)
{
    return n <= 1000 ? 100 : 1000;
}

QStringList filterValidNumbers(const QStringList &lines, const std::function<void(qsizetype)> &progress)
{
    QStringList kept;
    kept.reserve(lines.size());
    const int step = filterStep(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString number = acceptedNumber(lines.at(i));
        if (!number.isEmpty())
            kept.append(std::move(number));
        if (progress && i % step == 0)
            progress(i);
    }
    return kept;
}

namespace {

// The words of one way into the list: its failure head, its empty case, its verb and what to
// do next.
struct LimitWords
{
    QString failed;
    QString nothingFound;
    QString verb;
    QString retry;
};

QString limitRefusal(const LimitWords &words, qsizetype valid, qsizetype existing, bool overLimit,
                     bool countedToEnd = true)
{
    if (valid == 0)
        return words.nothingFound;
    if (valid > MaxRecipients) {
        // A count that stopped past the limit knows only that there are more.
        const QString count = countedToEnd ? QString::number(valid) : u"超过"_s + QString::number(MaxRecipients);
        return words.failed + Break + LimitHead + u"指定文件中包含"_s + count + u"个号码"_s + Break +
            u"请重新指定文件！"_s;
    }
    if (!overLimit)
        return QString();
    const qsizetype room = MaxRecipients - existing;
    if (room > 0)
        return words.failed + Break + LimitHead + u"可再"_s + words.verb + QString::number(room) + u"个号码"_s + Break
               + words.retry;
    return words.failed + Break + LimitHead + u"不可再"_s + words.verb + u"号码！"_s;
}

} // namespace

QString pasteRefusal(qsizetype valid, qsizetype existing, qsizetype resulting)
{
    static const LimitWords words{u"粘贴失败！"_s, u"当前剪贴板中，未发现有效号码！"_s, u"添加"_s,
                                  u"请重新指定要粘贴的号码！"_s};
    // The paste inserts the clipboard text as it stands, invalid lines too, so the lines it
    // really adds are held to the limit as well as the numbers it carries.
    return limitRefusal(words, valid, existing, valid + existing > MaxRecipients || resulting > MaxRecipients);
}

QString importRefusal(qsizetype valid, qsizetype existing, bool countedToEnd)
{
    static const LimitWords words{u"导入失败！"_s, u"指定文件中，未发现有效号码！"_s, u"导入"_s, u"请重新指定文件！"_s};
    return limitRefusal(words, valid, existing, valid + existing > MaxRecipients, countedToEnd);
}

QString addRefusal(qsizetype adding, qsizetype existing)
{
    if (existing >= MaxRecipients)
        return u"添加失败！"_s + Break + LimitHead + u"不可再添加号码！"_s;
    const qsizetype room = MaxRecipients - existing;
    if (room < adding)
        return u"添加失败！"_s + Break + LimitHead + u"可再添加"_s + QString::number(room) + u"个号码"_s + Break
               + u"请重新指定要添加的号码！"_s;
    return QString();
}

QString fullListText()
{
    return LimitHead + u"不可再添加号码！"_s;
}

DedupResult deduplicate(QString text)
{
    DedupResult result;
    result.numbers = sortDistinctLines(std::move(text), &result.blankLines);
    return result;
}

void sortDistinct(QStringList &lines)
{
    SortLargeStringList(lines);
}

QString dedupMessage(qsizetype count, qsizetype blankLines)
{
    QString text = u"号码滤重完毕,滤重后共有 "_s + QString::number(count) + u" 个号码。"_s;
    if (blankLines > 0)
        text += Break + u"原号码列表中包含"_s + QString::number(blankLines) + u"个空行,已删除。"_s;
    return text;
}

bool isTableFile(const QString &fileName)
{
    // By the extension: a text file whose folder or name holds ".xls" elsewhere is read as text.
    const QString suffix = QFileInfo(fileName.trimmed()).suffix().toLower();
    return suffix == u"xls"_s || suffix == u"xlsx"_s || suffix == u"csv"_s;
}

namespace {

// The checks both column readers make first: a workbook or CSV name, a column from 1 on. Null
// when the name is not for them (nothing to report); else the name, trimmed.
std::optional<QString> columnFileName(const QString &fileName, int column, QString *error)
{
    const QString name = fileName.trimmed();
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (name.isEmpty() || (suffix != u"xls"_s && suffix != u"xlsx"_s && suffix != u"csv"_s)) {
        if (error)
            error->clear();
        return std::nullopt;
    }
    if (column < 1) {
        if (error)
            *error = u"column "_s + QString::number(column);
        return std::nullopt;
    }
    return name;
}

// Takes the lines or cells of a number file into *result: false at the first number past maxNumbers.
std::function<bool(const QString &line)> numberTaker(NumberLines *result, qsizetype maxNumbers)
{
    return [result, maxNumbers](const QString &line) {
        ++result->rows;
        QString number = acceptedNumber(line);
        if (number.isEmpty())
            return true;
        result->numbers.append(std::move(number));
        result->complete = result->numbers.size() <= maxNumbers;
        return result->complete;
    };
}

// One column of a sheet (by name; the active one when null) of a workbook or CSV file.
bool readColumnNumbers(const QString &fileName, const std::optional<QString> &sheet, int column,
                       qsizetype maxNumbers, NumberLines *found, QString *error)
{
    const std::optional<QString> name = columnFileName(fileName, column, error);
    if (!name)
        return false;
    TableSource source;
    source.setMaxTextBytes(MaxNumberFileBytes);
    NumberLines result;
    const bool ok = source.open(*name)
                    && (sheet ? source.selectSheet(*sheet, TableSource::Header::GenericNames)
                              : source.selectSheet(source.activeSheet(), TableSource::Header::GenericNames))
                    && source.readColumn(column - 1, numberTaker(&result, maxNumbers));
    if (!ok) {
        if (error)
            *error = source.errorString();
        return false;
    }
    *found = std::move(result);
    return true;
}

} // namespace

bool readNumberColumn(const QString &fileName, const QString &sheet, int column, qsizetype maxNumbers,
                      NumberLines *found, QString *error)
{
    // A CSV file is one sheet named after the file; whatever sheet name came with it, that
    // one sheet is read.
    const bool csv = QFileInfo(fileName.trimmed()).suffix().toLower() == u"csv"_s;
    return readColumnNumbers(fileName, csv ? QString() : sheet, column, maxNumbers, found, error);
}

bool readActiveSheetNumberColumn(const QString &fileName, int column, qsizetype maxNumbers, NumberLines *found,
                                 QString *error)
{
    return readColumnNumbers(fileName, std::nullopt, column, maxNumbers, found, error);
}

bool readNumberLines(const QString &fileName, qsizetype maxNumbers, NumberLines *found, QString *error)
{
    NumberLines result;
    if (!TableSource::readLines(fileName, numberTaker(&result, maxNumbers), error, MaxNumberFileBytes))
        return false;
    *found = std::move(result);
    return true;
}

} // namespace RecipientList
