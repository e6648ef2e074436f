#pragma once
#include <QString>

// The two programs share every library; the entry of each tells which release it is.
namespace BuildInfo {
void setRelease(const QString &release);
QString release();
bool isEarlierRelease();
// How long the program waits before it starts: the earlier release does not wait.
int initialWaitMilliseconds();
}
