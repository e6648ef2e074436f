#include "FileFaultRun.h"

#include <QFile>

#include <link.h>

#include <cstring>

namespace FileFaultRun {

namespace {

int findSanitizerRuntime(struct dl_phdr_info *info, size_t, void *found)
{
    if (info->dlpi_name && std::strstr(info->dlpi_name, "/libasan.so"))
        *static_cast<QString *>(found) = QFile::decodeName(info->dlpi_name);
    return 0;
}

} // namespace

QString preload()
{
    QString sanitizer;
    dl_iterate_phdr(findSanitizerRuntime, &sanitizer);
    const QString library = QString::fromUtf8(BRISVANE_FILE_FAULTS);
    return sanitizer.isEmpty() ? library : sanitizer + u':' + library;
}

void setUp(QProcessEnvironment &environment, const QString &folder, long n, const QString &report, const QString &calls,
           const QString &skip)
{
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

QString failedCall(const QString &report)
{
    QFile file(report);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

} // namespace FileFaultRun
