// The windows that read or write the program's files, driven in this process with each of
// their file calls failed in turn (tests/faults), as a failing disk or a process out of file
// handles fails it: no file loses what it held, and a box that tells of the failure gives its
// reason.

#include "Clock.h"
#include "DataModule.h"
#include "Dataset.h"
#include "Dialogs.h"
#include "FileFaults.h"
#include "HolidayFile.h"
#include "HolidayWindow.h"
#include "Log.h"
#include "LoginWindow.h"
#include "MainWindow.h"
#include "MaterialFolder.h"
#include "MaterialLibraryWindow.h"
#include "NetProbe.h"
#include "OperatorSim.h"
#include "ProgramState.h"
#include "QuitRequest.h"
#include "ShownBoxes.h"
#include "SystemSettingsDialog.h"
#include "TestFolder.h"
#include "ui_HolidayWindow.h"
#include "ui_LoginWindow.h"
#include "ui_SystemSettingsDialog.h"

#include <QDirIterator>
#include <QFile>
#include <QPushButton>
#include <QSqlDatabase>
#include <QtTest>

#include <cstring>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A window's open and save make a few dozen calls on the program folder's files. A sweep that
// reaches this many has stopped ending: it fails rather than run on.
constexpr long MaxSweptCalls = 400;

// Not swept: the pages and journals the database engine reads and writes, of the database and
// of a backup copy under way, and its looks at the folders of a database it opens (db/); the
// engine says their faults in its own words ("disk I/O error"), and the database's own tests
// sweep them. Nor the updater's folder: the main window's update thread looks at it beside the
// window thread, its start has a sweep of its own, and counting its calls would make the runs
// differ from one another.
const char NotSwept[] = "data.*,*.backup~*,db,update";

// A database file the program reads through the engine (the copy a restore puts back): the
// engine tells its faults in its own words, those below, with its error code.
bool isDatabaseFile(const QString &path)
{
    return path.section(u'/', -1).contains(u".mdb"_s);
}
const QStringList EngineReasons{u"disk I/O error"_s, u"unable to open database file"_s, u"error code="_s};

// The log lines written: the failures no box tells of.
QStringList g_log;

using Files = QMap<QString, QByteArray>;

// The database a restore replaced, kept beside it under a dated name: the database's own.
bool isKeptDatabase(const QString &name)
{
    return name.startsWith(u"data_"_s) && name.endsWith(u".mdb"_s) && name.contains(u"_old"_s);
}

// The files a window may read or write: every file of the folder but the programs and the
// database, whose faults the database's own tests sweep.
Files snapshot(const QString &folder)
{
    Files files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        // The database replaced by a restore, kept beside it under a dated name, is the database's.
        if (name.startsWith(u"data."_s) || isKeptDatabase(name) || QFileInfo(path).isExecutable())
            continue;
        QFile file(path);
        files.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return files;
}

void restore(const QString &folder, const Files &files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile file(QDir(folder).filePath(it.key()));
        if (file.open(QIODevice::ReadOnly) && file.readAll() == it.value())
            continue;
        file.close();
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(it.value()), it.value().size());
    }
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        if (isKeptDatabase(name))
            QVERIFY(QFile::remove(QDir(folder).filePath(name)));
    }
    const Files now = snapshot(folder);
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (!files.contains(it.key()))
            QVERIFY(QFile::remove(QDir(folder).filePath(it.key())));
    }
}

QString failedCall()
{
    char text[8192];
    return fileFaultsFailed(text, sizeof text) ? QString::fromUtf8(text) : QString();
}

// What a window does with its files; what it saves whole may replace the file it saved.
struct Scenario
{
    std::function<void()> run;
    QStringList saves;
};

void openDatabases()
{
    g_dataModule = new DataModule;
    QVERIFY2(g_dataModule->isConnected(), qPrintable(g_dataModule->connectError()));
    QString connectError;
    QVERIFY2(OpenADOConnection1(&connectError), qPrintable(connectError));
}

void closeDatabases()
{
    delete g_dataModule;
    g_dataModule = nullptr;
    const QString login = QString::fromUtf16(LoginConnectionName);
    closeConnection(login);
    QSqlDatabase::removeDatabase(login);
}

QString pictureLibrary()
{
    return u"素材库/图片素材库/"_s;
}

// The material library on its pictures, shown as the MMS editor shows it; then what act does.
void withPictureLibrary(const std::function<void(MaterialLibraryWindow &)> &act)
{
    MaterialLibraryWindow window;
    window.setLibraryName(u"图片素材库"_s);
    window.show();
    act(window);
}

// Another picture under the name of the library's own, outside the program folder.
QString g_otherPicture;

QString picture(const QString &name)
{
    return QStringLiteral(BRISVANE_TEST_DATA) + u"/mms/"_s + name;
}

} // namespace

Q_DECLARE_METATYPE(Scenario)

class TestWindowFaults : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    OperatorSim m_sim;
    QTemporaryDir m_outside;

private slots:
    void initTestCase()
    {
        Dialogs::setTestMode(true);
        // What the windows log: the update thread's lines come as it runs, beside the sweep.
        Log::setSink([](Log::Level, const QString &text) {
            if (QThread::currentThread() == qApp->thread())
                g_log << text;
        });
        // Every run keeps the replaced database under the same dated name, and says the same.
        Clock::setNow([] { return QDateTime(QDate(2026, 3, 9), QTime(14, 30, 5)); });
        SystemSettingsDialog::settingsSaved = {};
        NetProbe::setProbe([] { return true; });
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorText()));
        m_folder = std::make_unique<TestFolder>(true);
        QVERIFY(QFile::copy(m_folder->filePath(u"data.~db"_s), m_folder->filePath(u"data.mdb"_s)));
        QVERIFY(QDir().mkpath(m_folder->filePath(u"db"_s)));
        // What the restore puts back: a copy of the database as it was laid out.
        QVERIFY(QFile::copy(m_folder->filePath(u"data.~db"_s), m_folder->filePath(u"db/saved.mdb"_s)));
        QVERIFY(m_folder->writeFile(u"WebParams.ini"_s,
                                    ("[PCService]\r\nPCService=" + m_sim.webInfoUrl().toUtf8() + "\r\n")));
        // One picture in the library, for the overwrite and the delete.
        MaterialFolder::ensureLibraries(AppPath);
        QVERIFY(QFile::copy(picture(u"library/a.jpg"_s), m_folder->filePath(pictureLibrary() + u"a.jpg"_s)));
        QVERIFY(m_outside.isValid());
        g_otherPicture = m_outside.filePath(u"a.jpg"_s);
        QVERIFY(QFile::copy(picture(u"pictures/small_100x50.jpg"_s), g_otherPicture));
        openDatabases();
        QString error;
        QVERIFY2(HolidayFile::write(m_folder->filePath(QString::fromUtf16(HolidayFile::UserFileName)),
                                    {{u"结婚纪念日"_s, u"阳历"_s, u"5月"_s, u"20日"_s},
                                     {u"公司成立日"_s, u"阴历"_s, u"8月"_s, u"3日"_s}},
                                    &error),
                 qPrintable(error));
    }
    void cleanup() { fileFaultsDisarm(); }
    void cleanupTestCase()
    {
        closeDatabases();
        Clock::setNow({});
    }

    void eachFailedCallIsSaidAndLosesNothing_data()
    {
        QTest::addColumn<Scenario>("scenario");
        // Opened, then 添加 cancelled: the list shown is written back as it stands.
        QTest::newRow("holidays, add cancelled") << Scenario{[] {
                                                                 HolidayWindow window;
                                                                 window.show();
                                                                 window.writeUserHolidays();
                                                             },
                                                             {QString::fromUtf16(HolidayFile::UserFileName)}};
        // Opened, then one row deleted.
        QTest::newRow("holidays, delete")
            << Scenario{[] {
                            HolidayWindow window;
                            window.show();
                            if (QTreeWidgetItem *row = window.m_ui->userList->topLevelItem(0)) {
                                row->setSelected(true);
                                Dialogs::queueAnswer(Dialogs::IdOk);
                                window.deleteHolidays();
                            }
                        },
                        {QString::fromUtf16(HolidayFile::UserFileName)}};
        // A backup of the database into the program's db/ folder, through the command.
        QTest::newRow("backup") << Scenario{[] {
                                                Dialogs::queueFileName(AppPath + u"db/copy.mdb"_s);
                                                MainWindow window;
                                                window.backupDatabase(nullptr);
                                            },
                                            {u"db/copy.mdb"_s}};
        // The system settings opened and saved as they stand.
        QTest::newRow("system settings, save") << Scenario{[] {
                                                               SystemSettingsDialog dialog;
                                                               dialog.show();
                                                               dialog.m_ui->okButton->click();
                                                           },
                                                           {u"SystemSet.ini"_s}};
        // A skin chosen from the menu: the choice is saved in the settings.
        QTest::newRow("skin chosen") << Scenario{[] {
                                                     MainWindow window;
                                                     QObject item;
                                                     item.setProperty("Tag", 2);
                                                     window.chooseSkin(&item);
                                                 },
                                                 {u"SystemSet.ini"_s}};
        // The saved copy put in place of the database; the next start opens it, as here.
        QTest::newRow("restore") << Scenario{[] {
                                                 Dialogs::queueFileName(AppPath + u"db/saved.mdb"_s);
                                                 Dialogs::queueAnswer(Dialogs::IdOk);
                                                 {
                                                     MainWindow window;
                                                     window.restoreDatabase(nullptr);
                                                 }
                                                 QuitRequest::resetForTests();
                                                 closeDatabases();
                                                 openDatabases();
                                             },
                                             {}};
        // The pictures listed, a new one added.
        QTest::newRow("material, add") << Scenario{[] {
                                                       withPictureLibrary([](MaterialLibraryWindow &window) {
                                                           Dialogs::queueFileName(picture(u"library/one_pixel.gif"_s));
                                                           window.addFile();
                                                       });
                                                   },
                                                   {pictureLibrary() + u"one_pixel.gif"_s}};
        // One of the same name overwritten.
        QTest::newRow("material, overwrite") << Scenario{[] {
                                                             withPictureLibrary([](MaterialLibraryWindow &window) {
                                                                 Dialogs::queueFileName(g_otherPicture);
                                                                 Dialogs::queueAnswer(Dialogs::IdOk);
                                                                 window.addFile();
                                                             });
                                                         },
                                                         {pictureLibrary() + u"a.jpg"_s}};
        // The picture deleted.
        QTest::newRow("material, delete")
            << Scenario{[] {
                            withPictureLibrary([](MaterialLibraryWindow &window) {
                                auto *list = window.findChild<QTreeWidget *>(u"materialList"_s);
                                if (QTreeWidgetItem *row = list->topLevelItem(0))
                                    row->setSelected(true);
                                Dialogs::queueAnswer(Dialogs::IdOk);
                                window.deleteSelectedFile();
                            });
                        },
                        {pictureLibrary() + u"a.jpg"_s}};
        // A login against the operator service: the login window saves the user and the login.
        QTest::newRow("login") << Scenario{[] {
                                               LoginSettings = LoginMemory();
                                               g_mainWindow = new MainWindow;
                                               g_loginWindow = new LoginWindow;
                                               g_loginWindow->show();
                                               g_loginWindow->m_ui->userCombo->setEditText(u"demo"_s);
                                               g_loginWindow->m_ui->passwordEdit->setText(u"demo123"_s);
                                               g_loginWindow->m_ui->savePasswordCheck->setChecked(true);
                                               QTest::mouseClick(g_loginWindow->m_ui->loginButton, Qt::LeftButton);
                                               delete g_loginWindow;
                                               g_loginWindow = nullptr;
                                               delete g_mainWindow;
                                               g_mainWindow = nullptr;
                                               QuitRequest::resetForTests();
                                           },
                                           {u"user.dat"_s, u"curlogin.dat"_s, u"user.dat.flag"_s}};
    }
    void eachFailedCallIsSaidAndLosesNothing()
    {
        QFETCH(Scenario, scenario);
        const QString folder = m_folder->path();
        const Files before = snapshot(folder);
        // Without faults: what the scenario's own saves leave.
        Dialogs::reset();
        g_log.clear();
        scenario.run();
        const QStringList cleanBoxes = shownTexts() + g_log;
        const Files clean = snapshot(folder);

        QStringList findings;
        long n = 1;
        for (; n <= MaxSweptCalls; ++n) {
            restore(folder, before);
            Dialogs::reset();
            g_log.clear();
            fileFaultsArm(QFile::encodeName(folder).constData(), n, FileFaultAll, NotSwept, 0);
            scenario.run();
            fileFaultsDisarm();
            const QString failed = failedCall();
            if (failed.isEmpty())
                break;
            const Files after = snapshot(folder);
            QStringList problems;
            for (auto it = before.cbegin(); it != before.cend(); ++it) {
                const bool asBefore = after.value(it.key()) == it.value();
                const bool asSaved = scenario.saves.contains(it.key()) &&
                    after.value(it.key()) == clean.value(it.key());
                if (!asBefore && !asSaved)
                    problems << it.key() + u" lost what it held ("_s + QString::number(after.value(it.key()).size()) +
                            u" bytes, was "_s + QString::number(it.value().size()) + u')';
            }
            // Told in a box, or in the log where the window shows none.
            QStringList newBoxes = shownTexts() + g_log;
            for (const QString &box : cleanBoxes)
                newBoxes.removeOne(box);
            const QString errorName = failed.section(u' ', 1, 1);
            int error = 0;
            for (int e = 1; e < 200 && !error; ++e) {
                if (const char *name = strerrorname_np(e); name && errorName == QLatin1StringView(name))
                    error = e;
            }
            // The system's words, or Qt's own for the errors it names itself.
            const QString reason = QString::fromLocal8Bit(std::strerror(error));
            const QString qtReason = qt_error_string(error);
            if (!newBoxes.isEmpty() && std::none_of(newBoxes.cbegin(), newBoxes.cend(), [&](const QString &box) {
                    return box.contains(reason) || box.contains(qtReason) ||
                        (isDatabaseFile(failed.section(u' ', 2)) &&
                         std::any_of(EngineReasons.cbegin(), EngineReasons.cend(),
                                     [&](const QString &words) { return box.contains(words); }));
                }))
                problems << u"said without \"%1\": %2"_s.arg(reason, newBoxes.join(u" | "_s));
            // Not told at all, the run must have left every file as a run without the fault does.
            if (newBoxes.isEmpty() && after != clean)
                problems << u"not said, and the files are not as a run without it leaves them"_s;
            if (!problems.isEmpty()) {
                findings << u"call %1 (%2): "_s.arg(n).arg(failed) + problems.join(u"; "_s);
                qWarning("%s", qPrintable(findings.last()));
            }
        }
        restore(folder, before);
        QVERIFY2(n <= MaxSweptCalls,
                 "the sweep did not end: raise the bound only if the window really makes more calls");
        QVERIFY2(findings.isEmpty(), "the runs above lost a file's content or did not say why");
    }
};

QTEST_MAIN(TestWindowFaults)
#include "tst_windowfaults.moc"
