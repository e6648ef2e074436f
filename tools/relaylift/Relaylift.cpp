#include "Relaylift.h"

#include "IniFile.h"
#include "UpdateList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {
const QString NewSuffix = u".relaylift-new"_s;
const QString OldSuffix = u".relaylift-old"_s;
}

Relaylift::Relaylift(const QString &programFolder)
    : m_folder(QDir(programFolder).absolutePath() + u'/')
{
}

void Relaylift::log(const QString &line) const
{
    // The log is kept from install to install; past this size it starts afresh rather than grow
    // for ever. A few lines an install, so it holds years of them.
    constexpr qint64 MaxLogBytes = 256 * 1024;
    QFile file(m_folder + QString::fromUtf16(UpdateList::UpdaterLogFile));
    const QIODevice::OpenMode mode = file.size() > MaxLogBytes ? QIODevice::WriteOnly | QIODevice::Truncate
                                                                 : QIODevice::Append;
    if (file.open(mode)) {
        file.write((QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s) + u' ' + line + u'\n').toUtf8());
    }
}

bool Relaylift::fail(const QString &why)
{
    m_error = why;
    refuse(why);
    return false;
}

void Relaylift::refuse(const QString &why)
{
    log(u"refused: "_s + why);
    const QString handOver = m_folder + QString::fromUtf16(UpdateList::HandOverFile);
    const QString refused = m_folder + QString::fromUtf16(UpdateList::RefusedFile);
    if (QFileInfo::exists(handOver)) {
        QFile::remove(refused);
        if (!QFile::rename(handOver, refused))
            QFile::remove(handOver);
    }
}

void Relaylift::recordInstalled(const QString &handOver, const QStringList &sections)
{
    // Every section with its keys joins what was installed before, so the earlier release finds
    // a file it installed current.
    const IniFile from(handOver);
    IniFile record(m_folder + QString::fromUtf16(UpdateList::InstalledFile), IniFile::Deferred);
    for (const QString &section : sections) {
        record.eraseSection(section);
        for (const QString &key : from.keys(section))
            record.writeBytes(section, key, from.readBytes(section, key));
        if (from.keys(section).isEmpty())
            record.writeString(section, QString::fromUtf16(UpdateList::VersionKey), QString());
    }
    if (record.flush()) {
        QFile::remove(handOver);
        return;
    }
    // The record must survive in some form, or the earlier release would fetch the same files
    // again at every start: this hand-over alone then stands for what was installed.
    log(u"cannot write "_s + QString::fromUtf16(UpdateList::InstalledFile) + u"; it now holds this install only"_s);
    const QString installed = m_folder + QString::fromUtf16(UpdateList::InstalledFile);
    QFile::remove(installed);
    QFile::rename(handOver, installed);
}

bool Relaylift::install()
{
    const QString handOver = m_folder + QString::fromUtf16(UpdateList::HandOverFile);
    if (!QFileInfo::exists(handOver)) {
        // Nothing was handed over; there is nothing to record either.
        m_error = u"nothing was handed over: "_s + QString::fromUtf16(UpdateList::HandOverFile) + u" is missing"_s;
        log(u"refused: "_s + m_error);
        return false;
    }
    const UpdateList::List list = UpdateList::readFiles(handOver);
    if (!list.ok())
        return fail(list.error);
    if (const QString problem = UpdateList::placementProblem(m_folder, list.names); !problem.isEmpty())
        return fail(problem);
    for (const QString &name : list.names) {
        if (!QFileInfo(m_folder + u"update/"_s + name).isFile())
            return fail(u"update/ is incomplete: "_s + name + u" is missing"_s);
    }

    // Copy phase: every new file lies beside its target before anything is replaced.
    QStringList staged;
    const auto dropStaged = [&staged] {
        for (const QString &s : std::as_const(staged))
            QFile::remove(s);
    };
    for (const QString &name : list.names) {
        const QString target = m_folder + name;
        const QString source = m_folder + u"update/"_s + name;
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
            dropStaged();
            return fail(u"cannot make the folder of "_s + name);
        }
        const QString next = target + NewSuffix;
        QFile::remove(next);
        if (!QFile::copy(source, next)) {
            dropStaged();
            return fail(u"cannot copy "_s + name);
        }
        staged << next;
        // A replaced file keeps its permissions, so the program stays executable.
        const QFileDevice::Permissions permissions
            = QFileInfo::exists(target) ? QFile::permissions(target) : QFile::permissions(source);
        QFile::setPermissions(next, permissions | QFileDevice::WriteOwner);
    }

    // Swap phase, undone whole on the first failure.
    QList<QPair<QString, bool>> swapped;  // target, whether an old file was kept aside
    const auto rollBack = [&swapped] {
        for (auto it = swapped.crbegin(); it != swapped.crend(); ++it) {
            QFile::remove(it->first);
            if (it->second)
                QFile::rename(it->first + OldSuffix, it->first);
        }
    };
    for (const QString &name : list.names) {
        const QString target = m_folder + name;
        const bool existed = QFileInfo::exists(target);
        bool ok = !beforeSwap || beforeSwap(target);
        if (ok && existed) {
            QFile::remove(target + OldSuffix);
            ok = QFile::rename(target, target + OldSuffix);
        }
        if (ok && !QFile::rename(target + NewSuffix, target)) {
            if (existed)
                QFile::rename(target + OldSuffix, target);
            ok = false;
        }
        if (!ok) {
            rollBack();
            dropStaged();
            return fail(u"cannot replace "_s + name + u"; every file was put back"_s);
        }
        swapped.append({target, existed});
    }
    for (const auto &[target, existed] : std::as_const(swapped)) {
        if (existed)
            QFile::remove(target + OldSuffix);
        m_installed << target.mid(m_folder.size());
    }
    recordInstalled(handOver, list.sections);
    // The copies are in place now; what a later list brings is downloaded afresh.
    for (const QString &name : std::as_const(list.names))
        QFile::remove(m_folder + u"update/"_s + name);
    log((list.version.isEmpty() ? u"installed: "_s : u"installed release "_s + list.version + u": "_s)
        + m_installed.join(u", "_s));
    return true;
}
