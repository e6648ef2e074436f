#pragma once
// Runs the real program black-box from a test folder: every box it shows is answered with its
// default button and written to a dialog log, which the test reads back.

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

class ProgramRunner
{
public:
    // programDir: the folder holding the program (a TestFolder copy of the built program folder).
    // lockDir: where the single-instance lock goes; empty: the user's runtime folder, as in use.
    explicit ProgramRunner(const QString &programDir, const QString &lockDir);
    ~ProgramRunner();

    static QString launchArgument(const QString &iconFile = QStringLiteral("Tallowmere.ico"));

    // Set in the program's environment at the next start (a null value removes the variable).
    void setEnvironment(const QString &name, const QString &value);
    void start(const QStringList &arguments, const QString &workingDir = QString());
    // Starts a command as a launcher would: the program file, then its arguments.
    void startCommand(const QStringList &command, const QString &workingDir = QString());
    // Waits for the process to end; false (and the process is killed) when it is still running.
    bool waitForExit(int msecs = 15000);
    // Waits for the process to end: empty when it ended by itself with `expected`, else how it
    // ended instead (see ProgramEnd).
    QString unexpectedEnd(int expected = 0, int msecs = 15000);
    // Polls until the condition holds while the program runs; false on time-out or exit.
    bool waitUntil(const std::function<bool()> &condition, int msecs = 15000);
    void kill();

    bool isRunning() const;
    int exitCode() const;
    QList<QJsonObject> dialogs() const;
    QString dialogLogPath() const { return m_dialogLog; }
    QString output() const;

private:
    QString m_programDir;
    QString m_lockDir;
    QString m_dialogLog;
    QList<QPair<QString, QString>> m_environment;
    QProcess m_process;
};
