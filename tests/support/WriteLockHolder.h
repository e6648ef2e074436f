#pragma once
// Another user of the database holding its write lock, as a second session's backup or a
// user's database tool does: another connection of this process, or another program (the
// sqlite3 tool). The lock is taken when the object is made (held() says whether it was) and
// kept until release() or the end of the object: a test holds it over its check, then lets go.

#include <QByteArray>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QString>

class WriteLockHolder
{
public:
    enum class Holder
    {
        ThisProcess,
        OtherProgram
    };

    WriteLockHolder(Holder holder, const QString &database)
        : m_otherProgram(holder == Holder::OtherProgram)
    {
        using namespace Qt::StringLiterals;
        if (m_otherProgram) {
            m_tool.start(QStandardPaths::findExecutable(u"sqlite3"_s), {u"-batch"_s, database});
            if (!m_tool.waitForStarted())
                return;
            m_tool.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
            // The answer comes once the lock is taken.
            QByteArray answer;
            while (!answer.contains("held") && m_tool.waitForReadyRead(30000))
                answer += m_tool.readAllStandardOutput();
            m_held = answer.contains("held");
        } else {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connectionName());
            db.setDatabaseName(database);
            QSqlQuery begin(db);
            m_held = db.open() && begin.exec(u"BEGIN IMMEDIATE"_s);
        }
    }
    ~WriteLockHolder() { release(); }
    WriteLockHolder(const WriteLockHolder &) = delete;
    WriteLockHolder &operator=(const WriteLockHolder &) = delete;

    bool held() const { return m_held; }

    void release()
    {
        using namespace Qt::StringLiterals;
        if (m_otherProgram && m_tool.state() != QProcess::NotRunning) {
            m_tool.write("COMMIT;\n");
            m_tool.closeWriteChannel();
            m_tool.waitForFinished(30000);
        } else if (!m_otherProgram && QSqlDatabase::contains(connectionName())) {
            {
                QSqlQuery commit(QSqlDatabase::database(connectionName(), false));
                commit.exec(u"COMMIT"_s);
            }
            QSqlDatabase::database(connectionName(), false).close();
            QSqlDatabase::removeDatabase(connectionName());
        }
        m_held = false;
    }

private:
    static QString connectionName() { return QStringLiteral("write-lock-holder"); }

    bool m_otherProgram;
    bool m_held = false;
    QProcess m_tool;
};
