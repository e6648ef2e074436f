#pragma once
#include <QDateTime>
#include <functional>

// Everything that depends on the date (schedules, birthdays, midnight tips) asks here,
// so tests can set the day.
namespace Clock {
QDateTime now();
QDate today();
void setNow(std::function<QDateTime()> source);  // empty function restores the system clock
}
