#include "ShownText.h"

namespace ShownText {

QString cut(QStringView text)
{
    if (text.size() <= MaxLength)
        return text.toString();
    qsizetype keep = MaxLength - 1;
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep).toString() + u'…';
}

} // namespace ShownText
