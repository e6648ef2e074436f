// The library that fails one file call at a time: each call it stands in for fails with the
// error a failing file system gives, only on files under its folder (however the path is
// written), once, at the nth call counted across threads; and loaded into another program it
// is set up by the environment and says which call it failed.

#include "FileFaultRun.h"
#include "FileFaults.h"
#include "SaveFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QString failedText()
{
    char text[8192];
    return fileFaultsFailed(text, sizeof text) ? QString::fromUtf8(text) : QString();
}

// One file call on path; its result as the system gives it (-1 and errno on failure).
using FileCall = std::function<long(const QByteArray &path)>;

long withOpenFile(const QByteArray &path, int flags, const std::function<long(int)> &use)
{
    const int fd = ::open(path.constData(), flags);
    if (fd < 0)
        return -2;
    const long result = use(fd);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return result;
}

} // namespace

Q_DECLARE_METATYPE(FileCall)

class TestFileFaults : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_folder;
    QString m_file;

private slots:
    void init()
    {
        fileFaultsDisarm();
        m_root = std::make_unique<QTemporaryDir>();
        m_folder = m_root->filePath(u"program"_s);
        QVERIFY(QDir().mkpath(m_folder));
        m_file = m_folder + u"/SystemSet.ini"_s;
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write("[Sys]\r\nSkin=1\r\n") > 0);
    }
    void cleanup() { fileFaultsDisarm(); }

    void eachCallFailsAsTheSystemWould_data()
    {
        QTest::addColumn<int>("calls");
        QTest::addColumn<FileCall>("call");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("name");
        const auto opens = [](int flags) {
            return FileCall([flags](const QByteArray &path) { return long(::open(path.constData(), flags, 0644)); });
        };
        QTest::newRow("open") << int(FileFaultOpen) << opens(O_RDONLY) << EMFILE << u"open"_s;
        QTest::newRow("open to write") << int(FileFaultOpen) << opens(O_WRONLY | O_CREAT | O_TRUNC) << EMFILE
                                       << u"open"_s;
        QTest::newRow("openat") << int(FileFaultOpen) << FileCall([](const QByteArray &path) {
            return long(::openat(AT_FDCWD, path.constData(), O_RDONLY));
        }) << EMFILE << u"openat"_s;
        QTest::newRow("read") << int(FileFaultRead) << FileCall([](const QByteArray &path) {
            return withOpenFile(path, O_RDONLY, [](int fd) {
                char buffer[16];
                return long(::read(fd, buffer, sizeof buffer));
            });
        }) << EIO << u"read"_s;
        QTest::newRow("pread") << int(FileFaultRead) << FileCall([](const QByteArray &path) {
            return withOpenFile(path, O_RDONLY, [](int fd) {
                char buffer[16];
                return long(::pread(fd, buffer, sizeof buffer, 2));
            });
        }) << EIO << u"pread"_s;
        QTest::newRow("write") << int(FileFaultWrite) << FileCall([](const QByteArray &path) {
            return withOpenFile(path, O_WRONLY, [](int fd) { return long(::write(fd, "x", 1)); });
        }) << EIO << u"write"_s;
        QTest::newRow("pwrite") << int(FileFaultWrite) << FileCall([](const QByteArray &path) {
            return withOpenFile(path, O_WRONLY, [](int fd) { return long(::pwrite(fd, "x", 1, 3)); });
        }) << EIO << u"pwrite"_s;
        QTest::newRow("fsync") << int(FileFaultSync) << FileCall([](const QByteArray &path) {
            return withOpenFile(path, O_WRONLY, [](int fd) { return long(::fsync(fd)); });
        }) << EIO << u"fsync"_s;
        QTest::newRow("fdatasync") << int(FileFaultSync) << FileCall([](const QByteArray &path) {
            return withOpenFile(path, O_WRONLY, [](int fd) { return long(::fdatasync(fd)); });
        }) << EIO << u"fdatasync"_s;
        QTest::newRow("access") << int(FileFaultLook) << FileCall([](const QByteArray &path) {
            return long(::access(path.constData(), F_OK));
        }) << EIO << u"access"_s;
        QTest::newRow("faccessat") << int(FileFaultLook) << FileCall([](const QByteArray &path) {
            return long(::faccessat(AT_FDCWD, path.constData(), R_OK, 0));
        }) << EIO << u"faccessat"_s;
        QTest::newRow("stat") << int(FileFaultLook) << FileCall([](const QByteArray &path) {
            struct stat info;
            return long(::stat(path.constData(), &info));
        }) << EIO << u"stat"_s;
        QTest::newRow("lstat") << int(FileFaultLook) << FileCall([](const QByteArray &path) {
            struct stat info;
            return long(::lstat(path.constData(), &info));
        }) << EIO << u"lstat"_s;
        QTest::newRow("fstatat") << int(FileFaultLook) << FileCall([](const QByteArray &path) {
            struct stat info;
            return long(::fstatat(AT_FDCWD, path.constData(), &info, 0));
        }) << EIO << u"fstatat"_s;
        QTest::newRow("statx") << int(FileFaultLook) << FileCall([](const QByteArray &path) {
            struct statx info;
            return long(::statx(AT_FDCWD, path.constData(), 0, STATX_SIZE, &info));
        }) << EIO << u"statx"_s;
        QTest::newRow("rename") << int(FileFaultRename) << FileCall([](const QByteArray &path) {
            return long(::rename(path.constData(), QByteArray(path + ".moved").constData()));
        }) << EIO << u"rename"_s;
        QTest::newRow("renameat2") << int(FileFaultRename) << FileCall([](const QByteArray &path) {
            return long(::renameat2(AT_FDCWD, path.constData(), AT_FDCWD, QByteArray(path + ".moved").constData(),
                                    RENAME_NOREPLACE));
        }) << EIO << u"renameat2"_s;
    }
    void eachCallFailsAsTheSystemWould()
    {
        QFETCH(int, calls);
        QFETCH(FileCall, call);
        QFETCH(int, error);
        QFETCH(QString, name);
        const QByteArray path = QFile::encodeName(m_file);
        const QByteArray outside = QFile::encodeName(m_root->filePath(u"elsewhere.ini"_s));
        QVERIFY(QFile::copy(m_file, QFile::decodeName(outside)));

        // The same call on a file outside the folder is neither failed nor counted.
        fileFaultsArm(QFile::encodeName(m_folder).constData(), 1, calls, nullptr, 0);
        QVERIFY(call(outside) >= 0);
        QCOMPARE(fileFaultsCalls(), 0L);

        errno = 0;
        const long result = call(path);
        const int failedWith = errno;
        QCOMPARE(result, -1L);
        QCOMPARE(failedWith, error);
        QCOMPARE(failedText(), u"%1 %2 %3"_s.arg(name, QString::fromUtf8(strerrorname_np(error)), m_file));
        // Only the nth call fails: the same call again goes through.
        QVERIFY(call(path) >= 0);
        QCOMPARE(fileFaultsCalls(), 2L);
    }

    // However a program writes the path, the file is the one under the folder.
    void pathsAreTakenAsTheSystemTakesThem_data()
    {
        QTest::addColumn<QString>("workingFolder");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("counted");
        QTest::newRow("relative") << u"program"_s << u"SystemSet.ini"_s << true;
        QTest::newRow("dot and dot-dot") << u"program"_s << u"./../program//SystemSet.ini"_s << true;
        QTest::newRow("relative outside") << u"program"_s << u"../elsewhere.ini"_s << false;
        QTest::newRow("name sharing the folder's prefix") << QString() << u"program-old/SystemSet.ini"_s << false;
        QTest::newRow("the folder itself") << QString() << u"program"_s << false;
        QTest::newRow("a folder in it") << QString() << u"program/log/"_s << true;
    }
    void pathsAreTakenAsTheSystemTakesThem()
    {
        QFETCH(QString, workingFolder);
        QFETCH(QString, path);
        QFETCH(bool, counted);
        QVERIFY(QDir().mkpath(m_root->filePath(u"program-old"_s)));
        QVERIFY(QFile::copy(m_file, m_root->filePath(u"program-old/SystemSet.ini"_s)));
        QVERIFY(QFile::copy(m_file, m_root->filePath(u"elsewhere.ini"_s)));
        QVERIFY(QDir().mkpath(m_folder + u"/log"_s));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_root->filePath(workingFolder)));
        fileFaultsArm(QFile::encodeName(m_folder).constData(), 1, FileFaultLook, nullptr, 0);
        const int result = ::access(QFile::encodeName(path).constData(), F_OK);
        fileFaultsDisarm();
        QVERIFY(QDir::setCurrent(previous));
        QCOMPARE(result == -1, counted);
        QCOMPARE(fileFaultsCalls(), counted ? 1L : 0L);
    }

    // The shared reader tells a failed open from a missing file by the library's error, and the
    // files left out by name are neither failed nor counted.
    void readerSeesTheFailure()
    {
        QVERIFY(QFile::copy(m_file, m_folder + u"/data.mdb"_s));
        QByteArray bytes;
        QString error;
        fileFaultsArm(QFile::encodeName(m_folder).constData(), 1, FileFaultOpen, "data.mdb*,*.lst", 0);
        QCOMPARE(readFileWhole(m_folder + u"/data.mdb"_s, 1024, &bytes, &error), FileRead::Read);
        QCOMPARE(readFileWhole(m_file, 1024, &bytes, &error), FileRead::Failed);
        QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(EMFILE))), qPrintable(error));
        // A missing file is told by the look before its open, so only the one open is counted.
        QCOMPARE(readFileWhole(m_folder + u"/absent.ini"_s, 1024, &bytes, &error), FileRead::Missing);
        QCOMPARE(fileFaultsCalls(), 1L);
    }

    // One count over every thread: of many opens at once exactly one fails, the nth.
    void oneCountAcrossThreads()
    {
        constexpr int Threads = 4;
        constexpr int OpensEach = 50;
        const QByteArray path = QFile::encodeName(m_file);
        std::atomic<int> failures{0};
        fileFaultsArm(QFile::encodeName(m_folder).constData(), Threads * OpensEach / 2, FileFaultOpen, nullptr, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < OpensEach; ++i) {
                    const int fd = ::open(path.constData(), O_RDONLY);
                    if (fd < 0)
                        ++failures;
                    else
                        ::close(fd);
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(failures.load(), 1);
        QCOMPARE(fileFaultsCalls(), long(Threads * OpensEach));
    }

    // Loaded into another program, the environment sets it up, the report names the failed call
    // (or stays absent when the run made fewer calls), and what that program starts runs clean.
    void preloadedIntoAProgram_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<long>("n");
        QTest::addColumn<QString>("calls");
        QTest::addColumn<QString>("errorName");
        QTest::addColumn<QString>("failed");
        QTest::addColumn<int>("said"); // the error, said in the desktop's language
        const QStringList head{u"/usr/bin/head"_s, u"-c"_s, u"64"_s};
        QTest::newRow("open") << head << 1L << u"open"_s << QString() << u"EMFILE"_s << EMFILE;
        QTest::newRow("open as told") << head << 1L << u"open"_s << u"EACCES"_s << u"EACCES"_s << EACCES;
        QTest::newRow("read") << head << 1L << u"read"_s << QString() << u"EIO"_s << EIO;
        QTest::newRow("past the last call") << head << 100L << QString() << QString() << QString() << 0;
        // The shell reads nothing of the folder; the head it starts would fail its first open if
        // the variables reached it.
        QTest::newRow("what it starts runs clean")
            << QStringList{u"/bin/sh"_s, u"-c"_s, u"/usr/bin/head -c 64 \"$0\""_s} << 1L << u"open"_s << QString()
            << QString() << 0;
    }
    void preloadedIntoAProgram()
    {
        QFETCH(QStringList, command);
        QFETCH(long, n);
        QFETCH(QString, calls);
        QFETCH(QString, errorName);
        QFETCH(QString, failed);
        QFETCH(int, said);
        const QString report = m_root->filePath(u"report.txt"_s);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        FileFaultRun::setUp(environment, m_folder, n, report, calls);
        if (!errorName.isEmpty())
            environment.insert(u"BRISVANE_FAULT_ERRNO"_s, errorName);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(command.first(), command.mid(1) << m_file);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        const QString failedCall = FileFaultRun::failedCall(report);
        if (failed.isEmpty()) {
            QCOMPARE(program.exitCode(), 0);
            QCOMPARE(program.readAllStandardOutput(), QByteArray("[Sys]\r\nSkin=1\r\n"));
            QVERIFY2(failedCall.isEmpty(), qPrintable(failedCall));
            // The shell itself makes no call on the folder; head opens and reads the file.
            QCOMPARE(FileFaultRun::passedCalls(report) >= 2, command.first() == u"/usr/bin/head"_s);
            return;
        }
        QCOMPARE(program.exitCode(), 1);
        const QString output = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(output.contains(QString::fromLocal8Bit(strerror(said))), qPrintable(output));
        QVERIFY2(failedCall.contains(failed) && failedCall.endsWith(m_file), qPrintable(failedCall));
        QVERIFY(!failedCall.contains(u'\n'));
        QCOMPARE(FileFaultRun::passedCalls(report), -1L);
    }
};

QTEST_GUILESS_MAIN(TestFileFaults)
#include "tst_filefaults.moc"
