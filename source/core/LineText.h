#pragma once
// Lines held as one text: each line followed by a line feed except the last. A list of a million
// numbers takes a few bytes per line this way, against some seventy as a list of strings. The
// count is kept beside the text, which alone cannot tell no line from one empty line.

#include <QString>
#include <QStringList>
#include <QStringTokenizer>

struct LineText
{
    LineText() = default;
    LineText(QString joined, qsizetype lineCount) : text(std::move(joined)), count(lineCount) {}

    QString text;
    qsizetype count = 0;

    QStringList lines() const
    {
        QStringList result;
        if (count == 0)
            return result;
        result.reserve(count);
        for (const QStringView line : QStringTokenizer{text, u'\n'})
            result.append(line.toString());
        return result;
    }
};
