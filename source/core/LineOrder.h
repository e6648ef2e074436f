#pragma once
// The order in which number lists are sorted without repeats (the de-duplicate button). A line
// made only of the digits 0-9 compares with another such line digit by digit, so that "2" follows
// "13800138000"; every other comparison follows the locale's collation without case (Chinese
// names in pinyin order under zh_CN), and lines the collation finds equal are told apart by their
// case-folded text, so that only lines differing in case alone are the same line. The C locale has
// no collation and compares code units without case.
//
// Sorting is quick on lists of millions: digit lines of up to 17 digits are sorted as integer
// keys that keep their order, the few other lines by collation keys, and the two runs merged.

#include "LineText.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>

class LineOrder
{
public:
    enum class BlankLines { Keep, Drop };

    explicit LineOrder(const QLocale &locale = QLocale::system());

    // Negative, zero (the same line) or positive.
    int compare(QStringView a, QStringView b) const;

    // Called between the steps of a sort (after the lines are collected, after they are sorted),
    // where the windows may handle their events.
    void setBetweenSteps(std::function<void()> fn) { m_betweenSteps = std::move(fn); }

    // The distinct lines in this order; of lines that are the same, the first is kept.
    QStringList sortDistinct(const QStringList &lines) const;
    // The same for the lines of a text, split at line feeds (a final one ends the last line and
    // starts no other). With Drop, lines that are empty or hold only white space are left out and
    // counted in *dropped.
    LineText sortDistinct(QString text, BlankLines blanks = BlankLines::Keep, qsizetype *dropped = nullptr) const;

private:
    void betweenSteps() const;

    QCollator m_collator;
    bool m_codeUnits = false;  // no collation tables: code units compared without case
    std::function<void()> m_betweenSteps;
};
