/*
 * Drives one child process of the program under test through the QProcess member. The constructor
 * picks a dialog log file for this runner, setEnvironment queues variables, and start or
 * startCommand builds the environment and launches. waitForExit, waitUntil, unexpectedEnd and kill
 * all act on that same process, and dialogs parses the log the child wrote. The destructor kills a
 * child that is still running, and removes the log only when no lock folder was given, so a log
 * kept in a test's lock folder stays there.
 */
#include "ProgramRunner.h"

#include "ProgramEnd.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QThread>
#include <QUuid>

using namespace Qt::StringLiterals;

ProgramRunner::ProgramRunner(const QString &programDir, const QString &lockDir)
    : m_programDir(programDir)
    , m_lockDir(lockDir)
{
    const QString logDir = m_lockDir.isEmpty() ? QDir::tempPath() : m_lockDir;
    // A fresh UUID per runner keeps two runners in one test, or two tests sharing a temp folder,
    // from writing to the same dialog log.
    m_dialogLog = logDir + u"/dialogs-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces) + u".jsonl"_s;
}

void ProgramRunner::setEnvironment(const QString &name, const QString &value)
{
    // Entries are appended, not replaced: startCommand applies them in order, so for a name set
    // twice the later call wins.
    m_environment.append({name, value});
}

ProgramRunner::~ProgramRunner()
{
    kill();
    if (m_lockDir.isEmpty())
        QFile::remove(m_dialogLog);
}

QString ProgramRunner::launchArgument(const QString &iconFile)
{
    return u"{5E3B9A21-7C40-4D68-9F15-2A6C0E8D7B93}|"_s + iconFile;
}

void ProgramRunner::start(const QStringList &arguments, const QString &workingDir)
{
    startCommand(QStringList{m_programDir + u"/Tallowmere"_s} + arguments, workingDir);
}

void ProgramRunner::startCommand(const QStringList &command, const QString &workingDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"BRISVANE_DIALOG_LOG"_s, m_dialogLog);
    // With no lock folder the variable is removed, so one inherited from the test's own
    // environment cannot steer the child.
    if (m_lockDir.isEmpty())
        env.remove(u"BRISVANE_LOCK_DIR"_s);
    else
        env.insert(u"BRISVANE_LOCK_DIR"_s, m_lockDir);
    // This is set before the caller's entries are applied, so setEnvironment can still override
    // the platform.
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    for (const auto &[name, value] : std::as_const(m_environment)) {
        if (value.isNull())
            env.remove(name);
        else
            env.insert(name, value);
    }
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setWorkingDirectory(workingDir.isEmpty() ? m_programDir : workingDir);
    // For an empty list, value(0) yields an empty program name and the start fails instead of
    // indexing out of range.
    m_process.start(command.value(0), command.mid(1));
    m_process.waitForStarted(10000);
}

bool ProgramRunner::waitForExit(int msecs)
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    if (m_process.waitForFinished(msecs))
        return true;
    kill();
    return false;
}

QString ProgramRunner::unexpectedEnd(int expected, int msecs)
{
    return ProgramEnd::unexpected(m_process, expected, msecs);
}

bool ProgramRunner::waitUntil(const std::function<bool()> &condition, int msecs)
{
    QDeadlineTimer deadline(msecs);
    // The condition is checked before the process state, so output from the child's last moments
    // still counts. Once the process has ended, the condition gets one final look. Each pass waits
    // at most 50 ms for an exit, then runs this thread's event loop so queued signals can reach
    // the condition.
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        if (m_process.state() == QProcess::NotRunning)
            return condition();
        m_process.waitForFinished(50);
        QCoreApplication::processEvents();
    }
    return false;
}

void ProgramRunner::kill()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool ProgramRunner::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

int ProgramRunner::exitCode() const
{
    return m_process.exitCode();
}

QString ProgramRunner::output() const
{
    // readAll consumes what the child wrote on stdout and stderr together (MergedChannels), so a
    // second call returns only newer output. The const_cast is needed because reading moves the
    // device's position.
    return QString::fromLocal8Bit(const_cast<QProcess &>(m_process).readAll());
}

QList<QJsonObject> ProgramRunner::dialogs() const
{
    QList<QJsonObject> out;
    QFile f(m_dialogLog);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // The log holds one JSON object per line. Blank lines, including the one after the final
    // newline, are skipped. A line that does not parse yields an empty object rather than being
    // dropped.
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.trimmed().isEmpty())
            out.append(QJsonDocument::fromJson(line).object());
    }
    return out;
}
