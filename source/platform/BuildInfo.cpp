/*
 * Holds the release text in a function-local static, so setRelease changes what release,
 * isEarlierRelease and initialWaitMilliseconds report from then on.
 */
#include "BuildInfo.h"

using namespace Qt::StringLiterals;

namespace {
QString &releaseText()
{
    static QString text = u"3.0.2.9"_s;
    return text;
}
}

namespace BuildInfo {
void setRelease(const QString &release) { releaseText() = release; }
QString release() { return releaseText(); }
bool isEarlierRelease() { return releaseText() == u"3.0.1.8"_s; }
int initialWaitMilliseconds() { return isEarlierRelease() ? 0 : 1200; }
}
