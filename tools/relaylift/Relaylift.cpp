#include "Relaylift.h"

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
    QFile file(m_folder + u"update/relaylift.log"_s);
    if (file.open(QIODevice::Append)) {
        file.write((QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s) + u' ' + line + u'\n').toUtf8());
    }
}

bool Relaylift::fail(const QString &why)
{
    m_error = why;
    log(u"refused: "_s + why);
    return false;
}

bool Relaylift::install()
{
    const UpdateList::List list = UpdateList::read(m_folder + u"update/update.ini"_s);
    if (!list.ok())
        return fail(list.error);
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
    log(u"installed release "_s + list.version + u": "_s + m_installed.join(u", "_s));
    return true;
}
