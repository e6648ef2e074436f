#pragma once
// Fails one step of the program's whole-file reads (readFileWhole, readFileBlocks and what reads
// through them: IniFile, the login files, the lists of the program folder): the nth open or read,
// counted from 1 over every file, as a file system does that runs out of file handles
// ("Too many open files") or meets a bad block. A loop over n = 1, 2, ... until a run ends with
// the fault unused fails each step of a task in turn.

#include "SaveFile.h"

#include <QFileInfo>
#include <QString>

#include <memory>

class ReadFaultAt
{
public:
    // fileName: count the steps on files of that name only (empty: every file).
    explicit ReadFaultAt(int step, const QString &fileName = QString())
        : m_state(std::make_shared<State>())
    {
        m_state->failAt = step;
        std::shared_ptr<State> state = m_state;
        setReadFaultForTesting([state, fileName](const QString &path, const char *kind) -> QString {
            if (!fileName.isEmpty() && QFileInfo(path).fileName() != fileName)
                return QString();
            if (qstrcmp(kind, "open") == 0)
                ++state->opens;
            if (++state->steps != state->failAt)
                return QString();
            state->failed = QString::fromLatin1(kind) + u' ' + path;
            return qstrcmp(kind, "open") == 0 ? QStringLiteral("Too many open files")
                                              : QStringLiteral("Input/output error");
        });
    }
    ~ReadFaultAt() { setReadFaultForTesting({}); }
    ReadFaultAt(const ReadFaultAt &) = delete;
    ReadFaultAt &operator=(const ReadFaultAt &) = delete;

    // The step that failed ("open <path>" or "read <path>"); empty when the run took fewer steps.
    QString failed() const { return m_state->failed; }
    int steps() const { return m_state->steps; }
    int opens() const { return m_state->opens; }

private:
    struct State
    {
        int failAt = 0;
        int steps = 0;
        int opens = 0;
        QString failed;
    };
    std::shared_ptr<State> m_state;
};
