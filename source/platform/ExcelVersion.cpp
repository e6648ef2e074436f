/*
 * Answers 12, or the value a test stored with setForTesting while that value is zero or more.
 */
#include "ExcelVersion.h"

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

constexpr int ReadsAndWritesXlsx = 12;
// Negative means no test value.
std::atomic<int> g_testVersion{-1};

}

namespace ExcelVersion {

int current()
{
    const int forced = g_testVersion.load();
    return forced >= 0 ? forced : ReadsAndWritesXlsx;
}

QString missingText()
{
    return u"没有可用的Excel程序"_s;
}

void setForTesting(int version)
{
    g_testVersion.store(version);
}

}
