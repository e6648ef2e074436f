/*
 * Splits a recipient list into three parts: the valid numbers joined by commas, the non-blank
 * lines that fail the check, and a count of blank lines. A progress callback fires about a hundred
 * times per list. successText turns that split into the acceptance message. joinUnchanged is the
 * alternative that joins every line as it stands.
 */
#include "SubmitWalk.h"

#include "ProgramState.h"

using namespace Qt::StringLiterals;

namespace SubmitWalk {

// Integer division: 250 lines give a step of 2, so progress runs at 0, 2, 4 and so on. 99 lines
// give 0, so progress runs at every line; 100 lines give 1.
int progressStep(qsizetype lineCount)
{
    return int(lineCount / 100);
}

QString joinUnchanged(const QStringList &lines, const std::function<void(qsizetype)> &progress)
{
    QString numbers;
    const int step = progressStep(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The comma depends on the text collected so far, not on the index. So ["", "a", "", "b"]
        // gives "a,,b": the leading empty line vanishes, but a later one leaves an empty field.
        if (!numbers.isEmpty())
            numbers += u',';
        numbers += lines.at(i);
        if (progress && (step == 0 || i % step == 0))
            progress(i);
    }
    return numbers;
}

SubmitWalkResult walk(const QStringList &lines, const std::function<void(qsizetype)> &progress)
{
    SubmitWalkResult result;
    const int step = progressStep(lines.size());
    // Numbers are 11 or 12 characters: reserve once so that 100000 of them append without
    // repeated growth.
    result.numbers.reserve(lines.size() * 13);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (IsValidPhoneNumber(line)) {
            // Keyed to the valid count, so the comma comes before every valid number but the
            // first, whatever invalid or blank lines lie between.
            if (result.validCount > 0)
                result.numbers += u',';
            result.numbers += line;
            ++result.validCount;
        } else if (!line.trimmed().isEmpty()) {
            result.invalid.append(line);
        } else {
            ++result.blankCount;
        }
        if (progress && (step == 0 || i % step == 0))
            progress(i);
    }
    // Gives back the reserve left unused when lines were rejected.
    result.numbers.squeeze();
    return result;
}

QString successText(const QString &msgId, const SubmitWalkResult &result)
{
    const QString lineBreak = u"\n\r"_s;
    QString text = u"信息已经提交成功！"_s + lineBreak + u"本次("_s + msgId + u")共提交有效号码"_s
                   + QString::number(result.validCount) + u"个。"_s;
    if (!result.invalid.isEmpty())
        text += lineBreak + u"号码列表中包含无效号码"_s + QString::number(result.invalid.size()) + u"个。"_s;
    if (result.blankCount > 0)
        text += lineBreak + u"号码列表中包含无效空行"_s + QString::number(result.blankCount) + u"个。"_s;
    return text;
}

} // namespace SubmitWalk
