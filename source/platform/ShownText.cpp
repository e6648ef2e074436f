/*
 * Shortens outside text for display: cut() caps it at MaxLength with an ellipsis, and left()
 * truncates without splitting a surrogate pair.
 */
#include "ShownText.h"

namespace ShownText {

QString cut(QStringView text)
{
    if (text.size() <= MaxLength)
        return text.toString();
    // MaxLength - 1 characters plus "…" makes MaxLength in all.
    return left(text, MaxLength - 1) + u'…';
}

QString left(QStringView text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text.toString();
    qsizetype keep = maxLength;
    // Keeping a high surrogate without its low half would leave a broken character, so the cut
    // moves back by one.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep).toString();
}

} // namespace ShownText
