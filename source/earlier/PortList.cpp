#include "PortList.h"

#include "Ansi.h"
#include "SaveFile.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace PortList {

bool loadUniqueLines(QStringList *items, const QString &file, QString *error)
{
    QByteArray bytes;
    QString readError;
    const FileRead read = readFileWhole(file, MaxFileBytes, &bytes, &readError);
    if (read == FileRead::Failed) {
        // Not known, so not made afresh either: an empty one would take the place of the list.
        if (error)
            *error = readError;
        return false;
    }
    if (read == FileRead::Missing) {
        QFile in(file);
        // Made only where there is none: a list that appeared meanwhile is not emptied.
        if (!in.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (error)
                *error = in.errorString();
            return false;
        }
        return true;
    }
    QList<QByteArray> lines = bytes.split('\n');
    // A final line break ends the last line; it does not start an empty one.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray line : std::as_const(lines)) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QString entry = Ansi::fromAnsi(line);
        if (!items->contains(entry, Qt::CaseInsensitive))
            items->append(entry);
    }
    return true;
}

QString failureText()
{
    return u"访问port.dat失败,在 Vista 或 Windows7 下,请\"以系统管理员身份运行\"该程序!"_s;
}

}
