/*
 * Prepares the program's own database in a test folder the way a start of the program does, and
 * tears it down again. The two flags record what open() made, so close() undoes only that.
 */
#include "ProgramDatabase.h"

#include "DataModule.h"
#include "DbUpgrade.h"
#include "TestFolder.h"

#include <QFile>

using namespace Qt::StringLiterals;

ProgramDatabase::~ProgramDatabase()
{
    close();
}

QString ProgramDatabase::open(const TestFolder &folder, Connections connections)
{
    // A second open first releases whatever the previous one set up.
    close();
    if (!folder.isValid())
        return u"the test folder could not be made"_s;
    const QString shipped = folder.filePath(u"data.~db"_s);
    // QFile::copy fails when data.mdb already exists in the folder.
    if (!QFile::copy(shipped, folder.filePath(u"data.mdb"_s)))
        return u"cannot copy "_s + shipped + u" to data.mdb"_s;
    QString error;
    if (!OpenADOConnection1(&error))
        return error;
    // Set as soon as the connection opens, so that a later failure still leaves close() to close
    // it.
    m_open = true;
    UpgradeLocalDatabase(ADOConnection1());
    if (connections == WithDataModule) {
        g_dataModule = new DataModule();
        // Ownership is recorded before the connect check, so a data module that failed to connect
        // is still deleted by close().
        m_ownsDataModule = true;
        if (!g_dataModule->isConnected())
            return g_dataModule->connectError();
    }
    return QString();
}

void ProgramDatabase::close()
{
    if (m_ownsDataModule) {
        delete g_dataModule;
        g_dataModule = nullptr;
        m_ownsDataModule = false;
    }
    if (m_open) {
        closeConnection(QString::fromUtf16(LoginConnectionName));
        m_open = false;
    }
}
