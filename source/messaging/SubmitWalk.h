#pragma once
// The walk of one submission over the recipient list: the valid lines go to the service as
// they stand, joined by ",", in list order; the other non-blank lines stay behind for
// correction; blank lines are counted.

#include <QString>
#include <QStringList>

#include <functional>

struct SubmitWalkResult
{
    QString numbers;       // the valid lines joined by ","
    int validCount = 0;
    QStringList invalid;   // non-blank lines that are no number, as they stand, in order
    int blankCount = 0;
};

namespace SubmitWalk {

// Progress every line count / 100 lines, every line for lists under 100 lines.
int progressStep(qsizetype lineCount);

// progress(index) runs at every line when the step is 0, else at every index divisible by it.
SubmitWalkResult walk(const QStringList &lines, const std::function<void(qsizetype index)> &progress = {});

// The earlier release sends every line unchanged: the lines joined by ",", except that an empty
// line met before anything was collected adds nothing.
QString joinUnchanged(const QStringList &lines, const std::function<void(qsizetype index)> &progress = {});

// The text that reports an accepted package.
QString successText(const QString &msgId, const SubmitWalkResult &result);

} // namespace SubmitWalk
