/*
 * Prepares the environment of a child run under the file-fault library and reads the one-line
 * report that run leaves. preload() builds LD_PRELOAD, and setUp() adds the BRISVANE_FAULT_*
 * variables after deleting any old report. failedCall() and passedCalls() then read that report as
 * either "passed <count>" or the text of the failed call.
 */
#include "FileFaultRun.h"

#include <QFile>

#include <link.h>

#include <cstring>

namespace FileFaultRun {

namespace {

int findSanitizerRuntime(struct dl_phdr_info *info, size_t, void *found)
{
    // This is called once for each loaded object. It keeps any name containing "/libasan.so" and
    // returns 0 so the walk goes on to the end.
    if (info->dlpi_name && std::strstr(info->dlpi_name, "/libasan.so"))
        *static_cast<QString *>(found) = QFile::decodeName(info->dlpi_name);
    return 0;
}

} // namespace

QString preload()
{
    QString sanitizer;
    // The walk covers this process's own loaded objects: a test built with the sanitizer has its
    // runtime loaded, and a child of the same build needs it too.
    dl_iterate_phdr(findSanitizerRuntime, &sanitizer);
    const QString library = QString::fromUtf8(BRISVANE_FILE_FAULTS);
    return sanitizer.isEmpty() ? library : sanitizer + u':' + library;
}

void setUp(QProcessEnvironment &environment, const QString &folder, long n, const QString &report, const QString &calls,
           const QString &skip)
{
    // The old report is removed first so an earlier run's report cannot pass as this one. If no
    // report is written, failedCall() gives empty and passedCalls() gives -1.
    QFile::remove(report);
    environment.insert(QStringLiteral("LD_PRELOAD"), preload());
    environment.insert(QStringLiteral("BRISVANE_FAULT_DIR"), folder);
    environment.insert(QStringLiteral("BRISVANE_FAULT_AT"), QString::number(n));
    environment.insert(QStringLiteral("BRISVANE_FAULT_REPORT"), report);
    if (!calls.isEmpty())
        environment.insert(QStringLiteral("BRISVANE_FAULT_CALLS"), calls);
    if (!skip.isEmpty())
        environment.insert(QStringLiteral("BRISVANE_FAULT_SKIP"), skip);
}

namespace {

QString reportText(const QString &report)
{
    QFile file(report);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

const QString Passed = QStringLiteral("passed ");

} // namespace

QString failedCall(const QString &report)
{
    const QString text = reportText(report);
    return text.startsWith(Passed) ? QString() : text;
}

long passedCalls(const QString &report)
{
    const QString text = reportText(report);
    bool ok = false;
    // "passed 42" gives 42, and a missing or non-numeric report gives -1.
    const long calls = text.startsWith(Passed) ? text.mid(Passed.size()).toLong(&ok) : -1;
    return ok ? calls : -1;
}

} // namespace FileFaultRun
