// Every file of the install image, cut short, brought by an update: the real updater either
// refuses it, keeping the old file, or the next start of the real program reaches the login and
// the login reaches the main window. A file that passes the install and then fails the start
// locks the user out for good, since no later release is looked for before a login.
//
// The start is seen through a damaged login history (showing the login window reads it, says
// "应用程序需要重新启动!" and ends the program); the login then runs in this process, with the
// windows the start creates, against the operator service.

#include "BuildInfo.h"
#include "Dialogs.h"
#include "LoginWindow.h"
#include "MainWindow.h"
#include "NetProbe.h"
#include "OperatorSim.h"
#include "ProgramRunner.h"
#include "ProgramState.h"
#include "QuitRequest.h"
#include "TestFolder.h"
#include "UpdateInstall.h"
#include "UpdateList.h"
#include "ui_LoginWindow.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString LoginMarker = u"应用程序需要重新启动!"_s;

QByteArray gbk(const QString &text)
{
    QStringEncoder encoder("GBK");
    return encoder(text);
}

// The cuts a download meets: nothing, half, and little more than a header.
struct Cut
{
    const char *name;
    qsizetype (*length)(qsizetype whole);
};
const Cut Cuts[] = {
    {"empty", [](qsizetype) { return qsizetype(0); }},
    {"half", [](qsizetype whole) { return whole / 2; }},
    {"200 bytes", [](qsizetype) { return qsizetype(200); }},
};

} // namespace

class TestUpdateStagedFiles : public QObject
{
    Q_OBJECT

    OperatorSim m_sim;

    // The folder as a user has it: the image of the release, its services on the operator
    // service, no update server.
    std::unique_ptr<TestFolder> userFolder(const QString &release) const
    {
        auto folder = std::make_unique<TestFolder>(
            true, QString::fromUtf8(release == u"3.0.1.8"_s ? BRISVANE_IMAGE_DIR_EARLIER : BRISVANE_IMAGE_DIR));
        folder->writeFile(u"Gsys.ini"_s, "[chis]\r\nSubSys=Tallowmere\r\n");
        folder->writeFile(u"WebParams.ini"_s, m_sim.webParamsIni());
        return folder;
    }

    static QStringList boxTexts()
    {
        QStringList texts;
        for (const Dialogs::Record &r : Dialogs::shown())
            texts.append(r.text);
        return texts;
    }

    // The login in this process, with the main window and the login window created as the start
    // creates them; true when the main window shows.
    bool logsInToTheMainWindow(QString *why)
    {
        LoginSettings = LoginMemory();
        CurrentUserName.clear();
        CurrentPassword.clear();
        ProductList.clear();
        QuitRequest::resetForTests();
        Dialogs::reset();
        auto *mainWindow = new MainWindow;
        g_mainWindow = mainWindow;
        auto *loginWindow = new LoginWindow;
        g_loginWindow = loginWindow;
        const auto destroy = qScopeGuard([&] {
            g_loginWindow = nullptr;
            g_mainWindow = nullptr;
            delete loginWindow;
            delete mainWindow;
        });
        if (QuitRequest::isPending()) {
            *why = u"the login window ended the program: "_s + boxTexts().join(u" | "_s);
            return false;
        }
        loginWindow->show();
        loginWindow->m_ui->userCombo->setEditText(u"demo"_s);
        loginWindow->m_ui->passwordEdit->setText(u"demo123"_s);
        QTest::mouseClick(loginWindow->m_ui->loginButton, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return mainWindow->isVisible() || QuitRequest::isPending(); }, 20000) ||
            !mainWindow->isVisible() || QuitRequest::isPending()) {
            *why = u"no main window after the login: "_s + boxTexts().join(u" | "_s);
            return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        Dialogs::setTestMode(true);
        NetProbe::setProbe([] { return true; });
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorText()));
    }

    void cleanupTestCase() { BuildInfo::setRelease(u"3.0.2.9"_s); }

    void everyImageFileCutShort_data()
    {
        QTest::addColumn<QString>("release");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("cut");
        // Whether a cut file is refused or loaded depends on its bytes alone, not on the desktop's
        // locale or zone: under another locale each file is cut once, in one release, which still
        // runs every check through the install and the start there; the whole matrix runs once.
        const bool underALocale = !qEnvironmentVariableIsEmpty("BRISVANE_TEST_LOCALE");
        const QStringList files = QString::fromUtf8(BRISVANE_IMAGE_FILES).split(u'|', Qt::SkipEmptyParts);
        for (const QString &release : {u"3.0.2.9"_s, u"3.0.1.8"_s}) {
            if (underALocale && release != u"3.0.2.9"_s)
                continue;
            const QString image = QString::fromUtf8(release == u"3.0.1.8"_s ? BRISVANE_IMAGE_DIR_EARLIER
                                                                            : BRISVANE_IMAGE_DIR);
            for (const QString &name : files) {
                QFile file(image + u'/' + name);
                QVERIFY2(file.exists(), qPrintable(name));
                const qsizetype whole = qsizetype(file.size());
                for (const Cut &cut : Cuts) {
                    if (underALocale && qstrcmp(cut.name, "200 bytes") != 0)
                        continue;
                    // A file no longer than the cut is whole, not cut.
                    if (cut.length(whole) >= whole)
                        continue;
                    QTest::addRow("%s, %s, %s", qPrintable(release), qPrintable(name), cut.name)
                        << release << name << QByteArray(cut.name);
                }
            }
        }
    }

    void everyImageFileCutShort()
    {
        QFETCH(QString, release);
        QFETCH(QString, name);
        QFETCH(QByteArray, cut);
        BuildInfo::setRelease(release);
        auto folder = userFolder(release);
        QTemporaryDir locks;
        const QByteArray whole = folder->readFile(name);
        qsizetype length = -1;
        for (const Cut &c : Cuts) {
            if (cut == c.name)
                length = c.length(whole.size());
        }
        const QByteArray staged = whole.left(length);
        QVERIFY(folder->writeFile(u"update/"_s + name, staged));
        QFile::setPermissions(folder->filePath(u"update/"_s + name), QFile::permissions(folder->filePath(name)));
        // As the start hands a complete download over.
        QVERIFY(folder->writeFile(QString::fromUtf16(UpdateList::HandOverFile),
                                  gbk(u"["_s + QString(name).replace(u'/', u'\\') + u"]\r\n版本号=3.0.3.0\r\n"_s)));

        ProgramRunner updater(folder->path(), locks.path());
        updater.setEnvironment(u"BRISVANE_RELAYLIFT_WAIT_MS"_s, u"10000"_s);
        updater.startCommand({folder->filePath(u"Relaylift"_s), u"1"_s});
        QVERIFY2(updater.waitForExit(60000), qPrintable(updater.output()));
        const QString log = QString::fromUtf8(folder->readFile(QString::fromUtf16(UpdateList::UpdaterLogFile)));
        if (updater.exitCode() != 0) {
            // Refused: the old file stays, nothing staged is left, and why is kept for the next
            // start to say (as every refusal is said; that start is seen in tst_update_install).
            QCOMPARE(updater.exitCode(), 1);
            QVERIFY2(log.contains(u"refused: the downloaded "_s) && log.contains(name), qPrintable(log));
            QCOMPARE(folder->readFile(name), whole);
            QVERIFY(!QFile::exists(folder->filePath(name + QString::fromUtf16(UpdateList::StagedSuffix))));
            QVERIFY(QString::fromUtf8(folder->readFile(QString::fromUtf16(UpdateInstall::RefusalFile))).contains(name));
            return;
        }
        QCOMPARE(folder->readFile(name), staged);

        // Installed: the next start reaches the login ...
        folder->writeFile(u"user.dat.flag"_s, QByteArray());
        folder->writeFile(u"user.dat"_s, "not a login record\r\n");
        ProgramRunner program(folder->path(), locks.path());
        program.start({ProgramRunner::launchArgument()});
        QVERIFY2(program.waitForExit(30000), qPrintable(program.output()));
        QStringList boxes;
        for (const QJsonObject &box : program.dialogs())
            boxes << box.value(u"text"_s).toString();
        QVERIFY2(boxes == QStringList{LoginMarker},
                 qPrintable(u"installed, then the start showed: "_s + boxes.join(u" | "_s)));
        QCOMPARE(program.exitCode(), 0);

        // ... and the login reaches the main window.
        QString why;
        QVERIFY2(logsInToTheMainWindow(&why), qPrintable(u"installed, then "_s + why));
    }
};

QTEST_MAIN(TestUpdateStagedFiles)
#include "tst_update_staged_files.moc"
