#include "CalendarText.h"

using namespace Qt::StringLiterals;

namespace CalendarText {

int leadingNumber(const QString &text)
{
    int value = 0;
    bool any = false;
    for (const QChar c : text.trimmed()) {
        if (!c.isDigit())
            break;
        value = value * 10 + c.digitValue();
        any = true;
        // Nothing a calendar holds is this long; stop before the value can overflow.
        if (value > 9999)
            break;
    }
    return any ? value : 0;
}

QString monthText(int month)
{
    return QString::number(month) + u"月"_s;
}

QString dayText(int day)
{
    return QString::number(day) + u"日"_s;
}

}
