/*
 * Tests an INI reader and writer and its code page helpers. Ansi measures, cuts and converts text
 * in the GBK code page. IniFile looks sections and keys up without case, writes values back while
 * keeping every other line, and reports why a file could not be read or written. Most cases put
 * raw bytes into a temporary directory through write(), open an IniFile on that path, and compare
 * either the answers or the bytes read back with read(). Deferred objects hold changes until
 * flush(); unreadable-file cases run their checks through unprivileged(), and ReadFaultAt makes
 * opens or reads fail at a chosen step.
 */
#include "Ansi.h"
#include "IniFile.h"
#include "ReadFaults.h"

#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

// Each private slot is a test that QTest runs in declaration order, and a slot with a _data
// companion runs once for each row of that table.
class TestIniAnsi : public QObject
{
    Q_OBJECT

private:
    // One temporary directory is shared by every test. write() always uses the name t.ini, so each
    // test overwrites the last one's file, and the directory goes away with the object.
    QTemporaryDir m_dir;
    // Truncates t.ini and fills it with exactly the bytes given, with no encoding applied, then
    // returns its path so a test can open an IniFile on it.
    QString write(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(u"t.ini"_s);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }
    // Returns the raw bytes on disk, so tests can compare a file byte for byte, line endings
    // included.
    QByteArray read(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    // Runs step as a user who may not read a file of mode 0200: root reads every file, so the
    // test then drops to "nobody" in a child process. step answers what went wrong, empty when
    // nothing did.
    static QString unprivileged(const std::function<QString()> &step)
    {
        // A non-root user already lacks read permission on a mode 0200 file owned by root, so step
        // runs in this process and its answer is returned as is.
        if (::geteuid() != 0)
            return step();
        const passwd *nobody = ::getpwnam("nobody");
        if (!nobody)
            return u"no user nobody"_s;
        // The pipe carries the child's answer back: the child writes to out[1] and the parent
        // reads out[0].
        int out[2];
        if (::pipe(out) != 0)
            return u"no pipe"_s;
        const pid_t child = ::fork();
        // In the child the group is dropped before the user, because once the user is nobody the
        // process can no longer change its group. If either call fails, step is never run and the
        // failure text is sent instead.
        if (child == 0) {
            ::close(out[0]);
            QByteArray failure = "could not drop privileges";
            if (::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0)
                failure = step().toUtf8();
            // The exit status tells the parent whether the whole answer went through the pipe.
            // _exit skips the Qt and QTest teardown that the child inherited from the parent.
            const ssize_t written = ::write(out[1], failure.constData(), size_t(failure.size()));
            ::_exit(written == failure.size() ? 0 : 1);
        }
        ::close(out[1]);
        // The parent's write end is closed first, so read returns 0 once the child exits. Reading
        // 512 bytes at a time until then collects an answer of any length.
        QByteArray failure;
        char buffer[512];
        ssize_t n = 0;
        while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
            failure.append(buffer, n);
        ::close(out[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child that crashed, was killed or could not write its full answer counts as a failure.
        // Otherwise an empty answer would read as success.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return u"the child process failed"_s;
        return QString::fromUtf8(failure);
    }

private slots:
    // Each row gives text, a byte budget max and the longest prefix that fits. Chinese characters
    // count two bytes each, so "中文abc" is 7 bytes. With max 3 only "中" fits, because taking the
    // first byte of "文" would split a character.
    void leftBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ascii cut") << u"abcdef"_s << 3 << u"abc"_s;
        QTest::newRow("whole chinese") << u"中文abc"_s << 7 << u"中文abc"_s;
        QTest::newRow("no half character") << u"中文abc"_s << 3 << u"中"_s;
        QTest::newRow("mixed boundary") << u"a中b"_s << 2 << u"a"_s;
        QTest::newRow("zero") << u"abc"_s << 0 << QString();
    }
    void leftBytes()
    {
        QFETCH(QString, text);
        QFETCH(int, max);
        QFETCH(QString, expected);
        QCOMPARE(Ansi::leftBytes(text, max), expected);
        // Whatever the prefix, its byte length never exceeds the budget. qMax holds the bound at 0
        // for a negative max, though no row passes one.
        QVERIFY(Ansi::byteLength(Ansi::leftBytes(text, max)) <= qMax(max, 0));
    }

    // Pins the code page itself: two bytes per Chinese character, with toAnsi and fromAnsi as
    // exact inverses on these bytes.
    void gbkBytes()
    {
        QCOMPARE(Ansi::byteLength(u"中文abc"_s), 7);
        QCOMPARE(Ansi::toAnsi(u"中"_s), QByteArray("\xd6\xd0"));
        QCOMPARE(Ansi::fromAnsi(QByteArray("\xd6\xd0\xce\xc4")), u"中文"_s);
    }

    // canEncode should hold for ASCII, Chinese with its punctuation, full-width Latin letters and
    // digits, and the empty string. Emoji and Hangul fall outside the code page.
    void gbkHolds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("holds");
        QTest::newRow("ascii") << u"abc\r\n"_s << true;
        QTest::newRow("chinese") << u"中文，标点。"_s << true;
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("emoji") << u"笑😀"_s << false;
        QTest::newRow("korean") << u"안녕"_s << false;
        QTest::newRow("full-width forms") << u"ＡＢＣ１２３"_s << true;
    }
    void gbkHolds()
    {
        QFETCH(QString, text);
        QFETCH(bool, holds);
        QCOMPARE(Ansi::canEncode(text), holds);
        // Whatever it says, it says whether the stored bytes read back as the text.
        QCOMPARE(Ansi::fromAnsi(Ansi::toAnsi(text)) == text, holds);
    }

    // Each row is a file's raw bytes, a section and key to look up, and the expected value.
    // "default" means the lookup found nothing and readString returned its third argument.
    void readRules_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("case-insensitive names") << QByteArray("[Login]\r\nUser=abc\r\n") << u"login"_s << u"USER"_s << u"abc"_s;
        QTest::newRow("trimmed") << QByteArray("  [ App ]  \nTitle =  hello  \n") << u"App"_s << u"Title"_s << u"hello"_s;
        // Only one pair of matching quotes is removed, so ""x"" comes back as "x".
        QTest::newRow("double quotes stripped once") << QByteArray("[a]\nk=\"\"x\"\"\n") << u"a"_s << u"k"_s << u"\"x\""_s;
        QTest::newRow("single quotes stripped") << QByteArray("[a]\nk=' x '\n") << u"a"_s << u"k"_s << u" x "_s;
        // A lone opening quote with no closing one stays in the value.
        QTest::newRow("unbalanced quote kept") << QByteArray("[a]\nk=\"x\n") << u"a"_s << u"k"_s << u"\"x"_s;
        QTest::newRow("gbk value") << QByteArray("[a]\nk=\xd6\xd0\xce\xc4\n") << u"a"_s << u"k"_s << u"中文"_s;
        QTest::newRow("first duplicate wins") << QByteArray("[a]\nk=1\nk=2\n") << u"a"_s << u"k"_s << u"1"_s;
        // A key that appears only in a later section does not count for section a.
        QTest::newRow("key of other section") << QByteArray("[a]\nx=1\n[b]\nk=2\n") << u"a"_s << u"k"_s << u"default"_s;
        QTest::newRow("missing section") << QByteArray("k=1\n") << u"a"_s << u"k"_s << u"default"_s;
        QTest::newRow("equals in value") << QByteArray("[a]\nurl=http://h/?a=1&b=2\n") << u"a"_s << u"url"_s << u"http://h/?a=1&b=2"_s;
        // GBK characters whose second byte is 0x5D, the byte of "]": found on the decoded text.
        QTest::newRow("section ends in a GBK ] byte") << QByteArray("[\xd7\xa2\xd2\xe2\x93\x5d]\nk=v\n")
                                                      << u"注意揮"_s << u"k"_s << u"v"_s;
        QTest::newRow("section is one such character") << QByteArray("[\xd4\x5d]\nk=v\n[b]\nk=w\n")
                                                       << u"註"_s << u"k"_s << u"v"_s;
        QTest::newRow("such a character inside a section") << QByteArray("[a\x9b\x5d" "b]\nk=v\n")
                                                           << u"a沒b"_s << u"k"_s << u"v"_s;
        QTest::newRow("key ends in such a character") << QByteArray("[s]\n\xd7\xa2\x93\x5d=v\n")
                                                      << u"s"_s << u"注揮"_s << u"v"_s;
        // [A] repeats section a without case. Lookups search only the first occurrence, so k under
        // the later [A] is not found.
        QTest::newRow("first of a repeated section wins")
            << QByteArray("[a]\nx=1\n[b]\n[A]\nk=2\n") << u"a"_s << u"k"_s << u"default"_s;
        QTest::newRow("repeated section's own key") << QByteArray("[a]\nk=1\n[A]\nk=2\n") << u"a"_s << u"k"_s << u"1"_s;
        // A key that sits between two occurrences of a belongs to b and is found there.
        QTest::newRow("key in the repeated section")
            << QByteArray("[a]\nx=1\n[b]\nk=3\n[a]\nk=2\n") << u"b"_s << u"k"_s << u"3"_s;
        // Keys also compare without case, so the first of Key and kEY wins.
        QTest::newRow("repeated key told apart by case")
            << QByteArray("[a]\nKey=1\nkEY=2\n") << u"a"_s << u"key"_s << u"1"_s;
        QTest::newRow("non-ASCII names without case")
            << QByteArray("[\xa6\xb2]\n\xa3\xc1=v\n") << u"σ"_s << u"ａ"_s << u"v"_s;
        // A line "[b" with no closing bracket does not start a section, so k=1 still belongs to a.
        QTest::newRow("section line without its bracket") << QByteArray("[a]\n[b\nk=1\n") << u"a"_s << u"k"_s << u"1"_s;
        // A line that starts with ";" is a comment, so only k=2 counts.
        QTest::newRow("comment line looks like a key") << QByteArray("[a]\n;k=1\nk=2\n") << u"a"_s << u"k"_s << u"2"_s;
        // Keys above the first section header belong to no section and are never found under a.
        QTest::newRow("key before any section") << QByteArray("k=1\n[a]\nk=2\n") << u"a"_s << u"k"_s << u"2"_s;
    }
    void readRules()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // Each row writes its own file and opens a fresh IniFile, so no row sees another row's
        // state.
        IniFile ini(write(file));
        QCOMPARE(ini.readString(section, key, u"default"_s), expected);
    }

    // readInteger returns the default for a non-number, an empty value and a missing key. Spaces
    // around the value are trimmed before parsing, so " 7 " gives 7.
    void readInteger()
    {
        IniFile ini(write("[s]\na=12\nb=x\nc=\nd= 7 \n"));
        QCOMPARE(ini.readInteger(u"s"_s, u"a"_s, 5), 12);
        QCOMPARE(ini.readInteger(u"s"_s, u"b"_s, 5), 5);
        QCOMPARE(ini.readInteger(u"s"_s, u"c"_s, 5), 5);
        QCOMPARE(ini.readInteger(u"s"_s, u"d"_s, 5), 7);
        QCOMPARE(ini.readInteger(u"s"_s, u"missing"_s, 5), 5);
    }

    // Traced: writing X into a matches [A] without case, so the line x=1 becomes X= with the value
    // in the code page. The new key z goes after the last non-blank line of [A], before the blank
    // separator. The new section C is appended at the end after a blank line. The comment and the
    // "not a pair" line are kept.
    void writeKeepsOtherLines()
    {
        const QString path = write("; comment\r\n[A]\r\nx=1\r\nnot a pair\r\n\r\n[B]\r\ny=2\r\n");
        IniFile ini(path);
        QVERIFY(ini.writeString(u"a"_s, u"X"_s, u"中"_s));
        QVERIFY(ini.writeString(u"A"_s, u"z"_s, u"3"_s));
        QVERIFY(ini.writeString(u"C"_s, u"w"_s, u"4"_s));
        QCOMPARE(read(path), QByteArray("; comment\r\n[A]\r\nX=\xd6\xd0\r\nnot a pair\r\nz=3\r\n\r\n[B]\r\ny=2\r\n\r\n[C]\r\nw=4\r\n"));
        // keys and sections report names as the file spells them, in file order.
        QCOMPARE(ini.keys(u"a"_s), QStringList({u"X"_s, u"z"_s}));
        QCOMPARE(ini.sections(), QStringList({u"A"_s, u"B"_s, u"C"_s}));
        // deleteKey and eraseSection also match names without case. After y is deleted, B stays as
        // an empty section.
        QVERIFY(ini.deleteKey(u"B"_s, u"Y"_s));
        QVERIFY(ini.eraseSection(u"c"_s));
        QCOMPARE(ini.sections(), QStringList({u"A"_s, u"B"_s}));
        QVERIFY(ini.keys(u"B"_s).isEmpty());
    }

    // Written and read back: a section named with such a character is found again, not doubled.
    void gbkSectionWrittenAndFoundAgain()
    {
        const QString path = write(QByteArray());
        IniFile ini(path);
        QVERIFY(ini.writeString(u"用户揮"_s, u"名"_s, u"一"_s));
        QVERIFY(ini.writeString(u"用户揮"_s, u"名"_s, u"二"_s));
        QCOMPARE(ini.sections(), QStringList{u"用户揮"_s});
        // A second IniFile reads from disk, which shows that the second value replaced the first
        // there too.
        QCOMPARE(IniFile(path).readString(u"用户揮"_s, u"名"_s), u"二"_s);
    }

    // The file is removed first, so the object starts with no file: reads give the default, and
    // the first write creates the file.
    void writeCreatesFileAndReadsMissing()
    {
        const QString path = m_dir.filePath(u"sub-none.ini"_s);
        QFile::remove(path);
        IniFile ini(path);
        QVERIFY(!ini.fileExists());
        QCOMPARE(ini.readString(u"a"_s, u"b"_s, u"d"_s), u"d"_s);
        QVERIFY(ini.writeInteger(u"a"_s, u"b"_s, 42));
        QVERIFY(ini.fileExists());
        // A fresh object reads 42 back, so the value came from disk, not from the writer's memory.
        QCOMPARE(IniFile(path).readInteger(u"a"_s, u"b"_s, 0), 42);
    }

    // Scrambled values are bytes that need not be valid in any code page; they must come back intact.
    void bytesSurviveUndecoded()
    {
        const QString path = write("[login]\r\nuser=\xd6\xd0\r\n");
        // These are five bytes including a zero byte. The explicit length keeps the zero and the
        // 'x' after it, where the char* constructor would stop at the zero.
        const QByteArray scrambled("\x81\x20\xff\x00x", 5);
        IniFile ini(path);
        // The value is written inside double quotes, and readBytes returns it without them. LOGIN
        // and PWD match login and pwd without case.
        QVERIFY(ini.writeBytes(u"LOGIN"_s, u"pwd"_s, '"' + scrambled + '"'));
        QCOMPARE(IniFile(path).readBytes(u"login"_s, u"PWD"_s), scrambled);
        // The other key in the section still decodes as text after the raw write.
        QCOMPARE(IniFile(path).readString(u"login"_s, u"user"_s), u"中"_s);
    }

    // Each change moves the lines after it: every read that follows finds what the file now
    // holds, in the order the changes were made.
    void readsAfterChanges_data()
    {
        // change picks the edit: 0 adds a key to a, 1 adds a new section, 2 erases a, 3 deletes x,
        // and any other value replaces x.
        QTest::addColumn<int>("change");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // Adding new to a moves [b] down, and y must still be found there.
        QTest::newRow("new key before a later section") << 0 << u"b"_s << u"y"_s << u"2"_s;
        QTest::newRow("new key read back") << 0 << u"a"_s << u"new"_s << u"n"_s;
        QTest::newRow("new section read back") << 1 << u"NEW"_s << u"K"_s << u"n"_s;
        QTest::newRow("erased section's key") << 2 << u"a"_s << u"x"_s << u"default"_s;
        QTest::newRow("section after an erased one") << 2 << u"b"_s << u"y"_s << u"2"_s;
        QTest::newRow("deleted key") << 3 << u"a"_s << u"x"_s << u"default"_s;
        QTest::newRow("key after a deleted one") << 3 << u"a"_s << u"z"_s << u"3"_s;
        QTest::newRow("replaced value") << 4 << u"a"_s << u"X"_s << u"n"_s;
    }
    void readsAfterChanges()
    {
        QFETCH(int, change);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const QString path = write("[a]\r\nx=1\r\nz=3\r\n\r\n[b]\r\ny=2\r\n");
        // Deferred, so every change stays in memory until flush and the read must find it there.
        // The last check reads the flushed file through a new object, which must give the same
        // answer.
        IniFile ini(path, IniFile::Deferred);
        QCOMPARE(ini.readString(u"b"_s, u"y"_s), u"2"_s); // looked up once before the change
        switch (change) {
        case 0:
            QVERIFY(ini.writeString(u"A"_s, u"new"_s, u"n"_s));
            break;
        case 1:
            QVERIFY(ini.writeString(u"new"_s, u"k"_s, u"n"_s));
            break;
        case 2:
            QVERIFY(ini.eraseSection(u"A"_s));
            break;
        case 3:
            QVERIFY(ini.deleteKey(u"a"_s, u"X"_s));
            break;
        default:
            QVERIFY(ini.writeString(u"a"_s, u"x"_s, u"n"_s));
            break;
        }
        QCOMPARE(ini.readString(section, key, u"default"_s), expected);
        QVERIFY(ini.flush());
        QCOMPARE(IniFile(path).readString(section, key, u"default"_s), expected);
    }

    // x=2 replaces the old line in place, and [b] is appended after a blank line, but the disk
    // changes only at flush.
    void deferredWritesReplaceTheFileOnce()
    {
        const QString path = write("[a]\r\nx=1\r\n");
        IniFile ini(path, IniFile::Deferred);
        QVERIFY(ini.writeString(u"a"_s, u"x"_s, u"2"_s));
        QVERIFY(ini.writeString(u"b"_s, u"y"_s, u"3"_s));
        QCOMPARE(read(path), QByteArray("[a]\r\nx=1\r\n"));  // nothing on disk yet
        QCOMPARE(ini.readString(u"a"_s, u"x"_s), u"2"_s);         // but the writer sees its own changes
        QVERIFY(ini.flush());
        QCOMPARE(read(path), QByteArray("[a]\r\nx=2\r\n\r\n[b]\r\ny=3\r\n"));
    }

    // A file there that cannot be read is not an empty file: writing one key into "nothing"
    // would drop every other key. Every kind of write is refused with the system's reason.
    void unreadableFileIsRefusedAndKept_data()
    {
        // Rows select which write path is refused: 0 an immediate write, 1 a deferred write then
        // flush, 2 deleteKey, 3 eraseSection.
        QTest::addColumn<int>("change");
        QTest::newRow("write at once") << 0;
        QTest::newRow("deferred write and flush") << 1;
        QTest::newRow("delete a key") << 2;
        QTest::newRow("erase a section") << 3;
    }
    void unreadableFileIsRefusedAndKept()
    {
        QFETCH(int, change);
        // A separate directory with mode 0777 means the directory never stops a write, so any
        // refusal must come from the file itself. The last check shows that no other file was left
        // in it.
        QTemporaryDir open(QDir::tempPath() + u"/ini-XXXXXX"_s);
        QVERIFY(open.isValid());
        QVERIFY(::chmod(QFile::encodeName(open.path()).constData(), 0777) == 0);
        const QString path = open.filePath(u"SystemSet.ini"_s);
        const QByteArray before("[SysSet]\r\nAutoRun=1\r\nHolidaysTip=1\r\nBirthdayTip=1\r\nSecondNumber=300\r\n");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(before), before.size());
        }
        // Mode 0200 lets only the owner write and lets no one read.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0200) == 0);
        const QString failure = unprivileged([&]() -> QString {
            IniFile ini(path, change == 1 ? IniFile::Deferred : IniFile::Immediate);
            if (ini.readable())
                return u"read as readable"_s;
            if (ini.readInteger(u"SysSet"_s, u"AutoRun"_s, -1) != -1)
                return u"a value was read"_s;
            bool refused = false;
            switch (change) {
            case 0: refused = !ini.writeInteger(u"SysSet"_s, u"SkinIndex"_s, 2); break;
            // For a deferred write, refused needs both the write into memory and the flush to
            // return false.
            case 1: refused = !ini.writeInteger(u"SysSet"_s, u"SkinIndex"_s, 2) && !ini.flush(); break;
            case 2: refused = !ini.deleteKey(u"SysSet"_s, u"AutoRun"_s); break;
            default: refused = !ini.eraseSection(u"SysSet"_s); break;
            }
            if (!refused)
                return u"the change was not refused"_s;
            // The system's reason, in the desktop's language.
            if (!ini.errorString().contains(QString::fromLocal8Bit(std::strerror(EACCES))))
                return u"reason: "_s + ini.errorString();
            return QString();
        });
        // An empty answer means every check inside step passed.
        QCOMPARE(failure, QString());
        // Read permission is restored so that this process can confirm the bytes are exactly as
        // before.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
        QCOMPARE(read(path), before);
        QCOMPARE(QDir(open.path()).entryList(QDir::Files), QStringList{u"SystemSet.ini"_s});
    }

    // The file is read once, whole, however many keys are read: a failure at any open or read of
    // it (out of file handles, a bad block part-way through a long file) makes the file
    // unreadable, never one with some keys at their defaults; and no write takes what could not
    // be read for the file.
    void oneReadForEveryKey_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("immediate") << int(IniFile::Immediate);
        QTest::newRow("deferred") << int(IniFile::Deferred);
    }
    void oneReadForEveryKey()
    {
        QFETCH(int, mode);
        // Longer than one block of the read, so that a read after the first can fail too.
        const QByteArray before = "; " + QByteArray(100000, 'c') +
            "\r\n[SysSet]\r\nAutoRun=1\r\nHolidaysTip=1\r\n"
            "BirthdayTip=1\r\nSkinIndex=2\r\n";
        const QString path = write(before);
        const QStringList keys{u"AutoRun"_s, u"HolidaysTip"_s, u"BirthdayTip"_s, u"SkinIndex"_s};
        int failures = 0;
        // Each pass builds ReadFaultAt with the next step. The loop ends at the first pass on
        // which fault.failed() is empty, and the check keeps the loop under 100 passes.
        for (int step = 1;; ++step) {
            QVERIFY(step < 100);
            QByteArray written;
            {
                ReadFaultAt fault(step);
                IniFile ini(path, IniFile::WriteMode(mode));
                QList<int> values;
                for (const QString &key : keys)
                    values << ini.readInteger(u"SysSet"_s, key, -1);
                // With no fault hit, all four keys came from a single open of the file.
                if (fault.failed().isEmpty()) {
                    QCOMPARE(values, (QList<int>{1, 1, 1, 2}));
                    QCOMPARE(fault.opens(), 1);
                    break;
                }
                ++failures;
                // Any injected failure makes the whole file unreadable, and every key returns -1,
                // never a mix of real values and defaults.
                QVERIFY2(!ini.readable(), qPrintable(fault.failed()));
                QCOMPARE(values, (QList<int>{-1, -1, -1, -1}));
                // changed holds only if both the write and the flush succeed.
                const bool changed = ini.writeInteger(u"SysSet"_s, u"SkinIndex"_s, 3) && ini.flush();
                written = read(path);
                // Deferred, the object holds its one read: the write is refused. Immediate, the
                // write reads the file again first and keeps every other line.
                if (mode == IniFile::Deferred) {
                    QVERIFY(!changed);
                    QVERIFY2(ini.errorString().contains(u"Too many open files"_s) ||
                                 ini.errorString().contains(u"Input/output error"_s),
                             qPrintable(ini.errorString()));
                    QCOMPARE(written, before);
                } else {
                    QVERIFY(changed);
                    QCOMPARE(written, QByteArray(before).replace("SkinIndex=2", "SkinIndex=3"));
                }
            }
            // Restores the original bytes before the next pass, because an immediate write changed
            // SkinIndex.
            QVERIFY(write(before) == path);
        }
        QVERIFY(failures >= 3); // the open, the first read and a later one
        // No file matching t.ini.* is left beside the file, hidden ones included, whichever
        // operation failed.
        QCOMPARE(QDir(m_dir.path()).entryList({u"t.ini.*"_s}, QDir::Files | QDir::Hidden), QStringList());
    }

    // An editor's "Unicode" save: read as UTF-16 and written back in it, with the same mark, every
    // other line kept, characters outside the code page among them.
    void utf16FileKeepsItsEncoding_data()
    {
        // mark is the byte order mark, and little says which byte of each UTF-16 unit comes first.
        QTest::addColumn<QByteArray>("mark");
        QTest::addColumn<bool>("little");
        QTest::newRow("little endian") << QByteArray("\xFF\xFE") << true;
        QTest::newRow("big endian") << QByteArray("\xFE\xFF") << false;
    }
    void utf16FileKeepsItsEncoding()
    {
        QFETCH(QByteArray, mark);
        QFETCH(bool, little);
        // Builds the file bytes by hand: the mark, then each UTF-16 unit in the chosen order. For
        // example, 'A' (0x0041) gives 41 00 in little endian and 00 41 in big endian.
        const auto unicode = [&](const QString &text) {
            QByteArray bytes = mark;
            for (const QChar c : text) {
                const char low = char(c.unicode() & 0xFF);
                const char high = char(c.unicode() >> 8);
                bytes.append(little ? low : high).append(little ? high : low);
            }
            return bytes;
        };
        // The comment line holds Hangul, which the code page cannot hold, and it must survive the
        // rewrite unchanged.
        const QString path = write(unicode(u"; 한국어 설정\r\n[SysSet]\r\nAutoRun=1\r\n名称 = \"中文 한\"\r\n"_s));
        IniFile ini(path);
        QVERIFY(ini.readable());
        QCOMPARE(ini.readInteger(u"sysset"_s, u"autorun"_s), 1);
        // The quotes around the value are stripped and the space inside them is kept.
        QCOMPARE(ini.readString(u"SysSet"_s, u"名称"_s), u"中文 한"_s);
        // The code page's form of a value, as a caller of the profile functions' byte form gets it.
        QCOMPARE(ini.readBytes(u"SysSet"_s, u"AutoRun"_s), QByteArray("1"));
        QVERIFY(ini.writeInteger(u"SysSet"_s, u"SkinIndex"_s, 2));
        // writeBytes takes its bytes as the code page's form and stores them as UTF-16 text, which
        // is why the expected file shows AutoRun=中.
        QVERIFY(ini.writeBytes(u"SysSet"_s, u"AutoRun"_s, Ansi::toAnsi(u"中"_s)));
        QCOMPARE(read(path),
                 unicode(u"; 한국어 설정\r\n[SysSet]\r\nAutoRun=中\r\n名称 = \"中文 한\"\r\nSkinIndex=2\r\n"_s));
        QCOMPARE(IniFile(path).readString(u"SysSet"_s, u"名称"_s), u"中文 한"_s);
    }

    // The directory does not exist, so the write fails and errorString gives a reason.
    void writeToUnwritablePlaceFails()
    {
        IniFile ini(m_dir.filePath(u"no/such/dir/x.ini"_s));
        QVERIFY(!ini.writeString(u"a"_s, u"b"_s, u"c"_s));
        QVERIFY(!ini.errorString().isEmpty());
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestIniAnsi)
#include "tst_platform_ini.moc"
