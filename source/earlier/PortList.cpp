#include "PortList.h"

#include "Ansi.h"
#include "SaveFile.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace PortList {

bool loadUniqueLines(QStringList *items, const QString &file, QString *error)
{
    QFile in(file);
    if (!QFileInfo::exists(file)) {
        if (!in.open(QIODevice::WriteOnly)) {
            if (error)
                *error = in.errorString();
            return false;
        }
        return true;
    }
    QByteArray bytes;
    QString reason;
    if (readFileWhole(file, MaxFileBytes, &bytes, &reason) != FileRead::Read) {
        if (error)
            *error = reason;
        return false;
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
