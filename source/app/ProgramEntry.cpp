#include "ProgramEntry.h"

#include "Ansi.h"
#include "BuildInfo.h"
#include "ConfigFiles.h"
#include "Dialogs.h"
#include "IniFile.h"
#include "Launcher.h"
#include "Log.h"
#include "ProcessLocale.h"
#include "ProgramState.h"
#include "QuitRequest.h"
#include "SaveFile.h"
#include "SingleInstance.h"
#include "StartupFiles.h"
#include "UpdateInstall.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// The logging configuration ships in the program folder and is read from there only: whoever
// controls the folder the program was started from must not choose what it writes where.
const QString LogPropertiesFile = u"log4cplus.properties"_s;

void readOemTitle()
{
    try {
        // Without System.dll or MySystem.dat nothing is read here; the login window reports it.
        OemInfo.appTitle = ReadOemTitle();
        if (!OemInfo.appTitle.isEmpty())
            QGuiApplication::setApplicationDisplayName(OemInfo.appTitle);
    } catch (const std::exception &e) {
        LogError(u"Code:12001,获取应用程序相关信息时发生错误,"_s + QString::fromLocal8Bit(e.what()));
    }
}

// False when the database cannot be found at all; start-up then ends after its message.
bool restoreDatabaseFile()
{
    const QString mdb = AppPath + u"data.mdb"_s;
    const QString shipped = AppPath + u"data.~db"_s;
    // Said as the connection failure it is, with the reason.
    const auto connectionFailed = [](const QString &error) {
        Dialogs::messageBox(nullptr, u"连接本地数据库失败："_s + error, u"数据库-提示"_s, Dialogs::Ok);
        LogError(u"Code:69901,连接本地数据库失败,"_s + error);
        return false;
    };
    // Only a database that is not there is made from the shipped one: one that could not be
    // looked at may hold all the user's records.
    QString lookError;
    FileLook look = lookAtFile(mdb, &lookError);
    if (look == FileLook::Missing)
        look = lookAtFile(shipped, &lookError);
    else if (look == FileLook::Present)
        return true;
    if (look == FileLook::Failed)
        return connectionFailed(lookError);
    if (look == FileLook::Present) {
        // A link by the database's name that points nowhere (a folder not mounted, say) still
        // names the user's database: a rename would put the shipped one in its place for good.
        if (QFileInfo(mdb).isSymLink()) {
            return connectionFailed(u"无法将 %1 改名为 %2：%2 是指向 %3 的链接，而那里没有文件"_s.arg(
                QDir::toNativeSeparators(shipped), QDir::toNativeSeparators(mdb),
                QDir::toNativeSeparators(QFileInfo(mdb).symLinkTarget())));
        }
        // The system's own rename, whose reason is the system's: Qt's looks at the file first
        // and takes a look that failed for a file that is not there.
        if (std::rename(QFile::encodeName(shipped).constData(), QFile::encodeName(mdb).constData()) == 0)
            return true;
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        if (lookAtFile(mdb, &lookError) == FileLook::Present)
            return true;
        // A folder the program may not write, for instance.
        return connectionFailed(u"无法将 %1 改名为 %2：%3"_s.arg(QDir::toNativeSeparators(shipped),
                                                                 QDir::toNativeSeparators(mdb), reason));
    }
    Dialogs::messageBox(nullptr, u"缺少数据库原安装文件！"_s, u"提示"_s, Dialogs::Ok);
    LogInfo(u"Code:13601,缺少数据库原安装文件[data.~db]."_s);
    return false;
}

bool checkLaunchArgument(const QStringList &args)
{
    if (args.size() < 2)
        return false;
    QStringList parts;
    SplitWithoutSpace(parts, args.at(1), u'|');
    if (parts.size() < 2 || parts.at(0) != QString::fromUtf16(LaunchToken))
        return false;
    const QIcon icon(AppPath + parts.at(1));
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
    return true;
}

int checkHandedOverFiles(int argc, char **argv, const QString &release)
{
    BuildInfo::setRelease(release);
    QCoreApplication app(argc, argv);
    ProcessLocale::useCNumberFormats();
    // The decoders' warnings about a damaged file are not the answer; the answer is one line.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QString folder = QDir(QCoreApplication::arguments().at(2)).absolutePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QString problem = StartupFiles::stagedFilesProblem(folder);
    if (problem.isEmpty())
        return 0;
    std::printf("%s\n", problem.toUtf8().constData());
    std::fflush(stdout);
    return 1;
}

} // namespace

int programMain(int argc, char **argv, const QString &release)
{
    // The updater's check of a staged program: loaded with its libraries, it ends here.
    if (argc == 2 && std::strcmp(argv[1], UpdateInstall::LoadCheckArgument) == 0)
        return 0;
    // The updater's check of the files it was handed, as this program reads them at its start and
    // its login: why one would fail there is the one line it writes.
    if (argc == 3 && std::strcmp(argv[1], UpdateInstall::LoadCheckArgument) == 0)
        return checkHandedOverFiles(argc, argv, release);
    BuildInfo::setRelease(release);
    if (const int wait = BuildInfo::initialWaitMilliseconds(); wait > 0 && !endsAtLogin())
        QThread::msleep(wait);

    QApplication app(argc, argv);
    // The application object took the desktop's locale for the C library too; every file and
    // text for the service writes its numbers the C way.
    ProcessLocale::useCNumberFormats();
    QApplication::setQuitOnLastWindowClosed(false);
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    AppPath = QCoreApplication::applicationDirPath();
    if (!AppPath.endsWith(u'/'))
        AppPath += u'/';

    // Before the start changes anything in the folder (the log, the shipped database): a start
    // that another instance refuses leaves the folder as it found it.
    QString lockError;
    const SingleInstance::Outcome lock = SingleInstance::acquire(QString::fromUtf16(MutexName), AppPath, &lockError);
    const bool alone = lock == SingleInstance::Outcome::Acquired;

    // After the program folder became the current one, so that the log file's relative name
    // lands there too.
    if (BuildInfo::isEarlierRelease() || !alone)
        Log::setEnabled(false);
    else
        Log::configure(AppPath + LogPropertiesFile);

    StartupFiles::showNumberRuleNotices();
    readOemTitle();
    if (alone && !restoreDatabaseFile()) {
        Log::shutdown();
        return 0;
    }

    if (LauncherBuild && !checkLaunchArgument(QCoreApplication::arguments()))
        return 0;

    int result = createWindowsAndRun(lock, lockError);
    finishProgram();
    Log::shutdown();
    return result;
}

bool endsAtLogin()
{
    return !qEnvironmentVariableIsEmpty("BRISVANE_DIALOG_LOG") && !qEnvironmentVariableIsEmpty("BRISVANE_END_AT_LOGIN");
}

void finishProgram()
{
    SingleInstance::release();
    Launcher::runStartAtExit();
}
