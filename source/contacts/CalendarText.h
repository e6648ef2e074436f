#pragma once
// Months and days as the holiday and birthday windows write them: "9月", "10日".

#include <QString>

namespace CalendarText {

// The number at the start of a month or day text ("9月" or "9" -> 9); 0 when it holds none.
int leadingNumber(const QString &text);
QString monthText(int month);
QString dayText(int day);

}
