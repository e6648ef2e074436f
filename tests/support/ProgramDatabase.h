#pragma once
// The program's own database in a test folder, as a start of the program leaves it: the shipped
// data.~db copied to data.mdb, the login connection open and the upgrade run on it, and (unless
// only the login connection is wanted) the data module g_dataModule connected.

#include <QString>

class TestFolder;

class ProgramDatabase
{
public:
    enum Connections {
        WithDataModule,   // the login connection and g_dataModule
        LoginOnly,        // the login connection only, as the login window has it
    };

    ProgramDatabase() = default;
    ~ProgramDatabase();
    ProgramDatabase(const ProgramDatabase &) = delete;
    ProgramDatabase &operator=(const ProgramDatabase &) = delete;

    // Empty when the database is ready in folder; otherwise what went wrong, for QVERIFY2.
    QString open(const TestFolder &folder, Connections connections = WithDataModule);
    // Deletes the data module this object made and closes the login connection; the folder
    // (and data.mdb in it) stays. Done by the destructor as well.
    void close();

private:
    bool m_ownsDataModule = false;
    bool m_open = false;
};
