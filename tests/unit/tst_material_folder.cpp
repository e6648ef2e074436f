// The material library's files on disk: the library folders, masks, the rows a folder lists
// (picture sizes from the header, ringtone lengths), flattening copies of a folder that never
// follow links nor copy into themselves, and deletes that remove links, not what they point to.
#include "FileBytes.h"
#include "Log.h"
#include "MaterialFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Builds the path of a fixture file under the mms folder of the test-data directory that the build
// passes in as a macro; the picture and sound tests copy these files into a temporary folder
// before listing it.
QString fixture(const QString &name)
{
    return QStringLiteral(BRISVANE_TEST_DATA) + u"/mms/"_s + name;
}

// A canonical 44-byte WAV header with the given bytes per second and data size.
QByteArray wavHeader(quint32 bytesPerSecond, quint32 dataSize)
{
    // Fills a 44-byte header with zeros and then writes the fields as 32-bit little-endian values.
    // The size is 32000 bytes at 16000 bytes per second, so the length is 2.00s; the fields the
    // tests never set stay zero.
    QByteArray h(44, '\0');
    // Puts v at offset in little-endian order, low byte first: 0x00003E80 (16000) becomes the
    // bytes 80 3E 00 00.
    auto put = [&h](int offset, quint32 v) {
        for (int i = 0; i < 4; ++i)
            h[offset + i] = char((v >> (8 * i)) & 0xff);
    };
    h.replace(0, 4, "RIFF");
    // The RIFF chunk size is the 36 header bytes that follow this field plus the data bytes.
    put(4, 36 + dataSize);
    h.replace(8, 8, "WAVEfmt ");
    // The fmt chunk length is 16, and the sample rate at offset 24 is fixed at 8000. The byte rate
    // at offset 28 and the data size at offset 40 are the only inputs, so the expected length is
    // dataSize / bytesPerSecond.
    put(16, 16);
    put(24, 8000);
    put(28, bytesPerSecond);
    h.replace(36, 4, "data");
    put(40, dataSize);
    return h;
}

// Lists a folder's entries sorted by name, with the dot entries left out. QDir::System also lists
// broken symbolic links on Unix, so any link copied into a target would show up in the
// comparisons.
QStringList entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    return names;
}

} // namespace

// Each test works in its own QTemporaryDir, which is removed when the test returns. Every message
// sent to the log sink is collected in m_log, so a test can assert how many errors were logged and
// with which code.
class TestMaterialFolder : public QObject
{
    Q_OBJECT

    QStringList m_log;

private slots:
    // Runs before each test. It empties the collected messages and routes the log into m_log, so
    // the counts a test checks come only from its own calls.
    void init()
    {
        m_log.clear();
        Log::setSink([this](Log::Level, const QString &text) { m_log.append(text); });
    }
    // Runs after each test and sets an empty sink, so log output from later code is not appended
    // to this object's list.
    void cleanup() { Log::setSink({}); }

    // The base path is given with a trailing slash, and the libraries are created under the
    // material library folder within it.
    void createsTheLibraryFolders()
    {
        QTemporaryDir dir;
        const QString app = dir.path() + u'/';
        QVERIFY(MaterialFolder::ensureLibraries(app));
        // The three subfolders come back in QDir::Name order, which is why the expected list is
        // ordered as it is.
        QCOMPARE(entries(app + u"素材库"_s), (QStringList{u"图片素材库"_s, u"视频素材库"_s, u"铃声素材库"_s}));
        // A second time changes nothing and is no failure.
        QVERIFY(FileBytes::write(app + u"素材库/图片素材库/keep.jpg"_s, "x"));
        // Run again on folders that already exist, the call still returns true, and the file
        // written in between survives.
        QVERIFY(MaterialFolder::ensureLibraries(app));
        QVERIFY(QFile::exists(app + u"素材库/图片素材库/keep.jpg"_s));
    }

    // Masks are separated by semicolons and matched against the whole file name, with case
    // ignored. A mask must match the last path part up to its end: photo.jpg.txt and photo.jpeg
    // fail *.jpg, and so does a folder named x.jpg with a file inside it. An empty mask list
    // matches nothing.
    void masks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masks");
        QTest::addColumn<bool>("matches");
        QTest::newRow("jpg") << u"/a/b/photo.jpg"_s << u"*.jpg;*.gif"_s << true;
        QTest::newRow("second mask") << u"/a/b/anim.gif"_s << u"*.jpg;*.gif"_s << true;
        QTest::newRow("upper case") << u"/a/b/PHOTO.JPG"_s << u"*.jpg;*.gif"_s << true;
        QTest::newRow("other type") << u"/a/b/notes.txt"_s << u"*.jpg;*.gif"_s << false;
        QTest::newRow("jpg inside the name") << u"/a/b/photo.jpg.txt"_s << u"*.jpg"_s << false;
        QTest::newRow("jpeg is not jpg") << u"/a/b/photo.jpeg"_s << u"*.jpg"_s << false;
        QTest::newRow("question mark") << u"/a/ring.mid"_s << u"*.m?d"_s << true;
        QTest::newRow("folder named like a type") << u"/x.jpg/file"_s << u"*.jpg"_s << false;
        QTest::newRow("empty mask list") << u"/a/photo.jpg"_s << QString() << false;
    }
    void masks()
    {
        QFETCH(QString, text);
        QFETCH(QString, masks);
        QFETCH(bool, matches);
        QCOMPARE(MaterialFolder::matchesAnyMask(text, masks), matches);
    }

    // The separator is added only when it is missing, and an empty path stays empty instead of
    // becoming a bare slash.
    void trailingSeparator()
    {
        QCOMPARE(MaterialFolder::withTrailingSeparator(QString()), QString());
        QCOMPARE(MaterialFolder::withTrailingSeparator(u"/a/b"_s), u"/a/b/"_s);
        QCOMPARE(MaterialFolder::withTrailingSeparator(u"/a/b/"_s), u"/a/b/"_s);
    }

    // 10000 / 8000 gives 1.25s and a data size of 0 gives 0.00s. A zero byte rate would mean a
    // division by zero, and 43 bytes is one short of the full header, so both give the
    // unknown-length text, as an empty file does. With a byte rate of 1, the full 32-bit data size
    // comes out whole, as 4294967295.00s.
    void wavLength_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("two seconds") << wavHeader(16000, 32000) << u"2.00s"_s;
        QTest::newRow("fraction") << wavHeader(8000, 10000) << u"1.25s"_s;
        QTest::newRow("header alone") << wavHeader(8000, 0) << u"0.00s"_s;
        QTest::newRow("0 bytes per second") << wavHeader(0, 32000) << u"未知"_s;
        QTest::newRow("43 bytes") << wavHeader(16000, 32000).left(43) << u"未知"_s;
        QTest::newRow("empty") << QByteArray() << u"未知"_s;
        QTest::newRow("large data size") << wavHeader(1, 0xFFFFFFFFu) << u"4294967295.00s"_s;
    }
    void wavLength()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"tone.wav"_s);
        QVERIFY(FileBytes::write(path, bytes));
        QCOMPARE(MaterialFolder::wavDurationText(path), text);
        // For a .wav name the general sound-length call gives the same text as the WAV reader, and
        // a file that does not exist is also reported with the unknown-length text.
        QCOMPARE(MaterialFolder::soundLengthText(path), text);
        QCOMPARE(MaterialFolder::wavDurationText(dir.filePath(u"missing.wav"_s)), u"未知"_s);
    }

    // The same valid WAV bytes are written under each name, so the result depends on the extension
    // alone. Only .wav, in any case, reads the header; .mid and .amr give the unknown-length text,
    // and other types give "0".
    void soundLength_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("mid") << u"a.mid"_s << u"未知"_s;
        QTest::newRow("amr upper case") << u"a.AMR"_s << u"未知"_s;
        QTest::newRow("wav upper case") << u"a.WAV"_s << u"2.00s"_s;
        QTest::newRow("other") << u"a.mp3"_s << u"0"_s;
    }
    void soundLength()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QTemporaryDir dir;
        QVERIFY(FileBytes::write(dir.filePath(name), wavHeader(16000, 32000)));
        QCOMPARE(MaterialFolder::soundLengthText(dir.filePath(name)), text);
    }

    // Of the three copies only a.jpg becomes a row. Numbering starts at 1, the third column is
    // width X height, and size is the file's byte size.
    void picturesListedByHeader()
    {
        QTemporaryDir dir;
        for (const QString &name : {u"a.jpg"_s, u"b.gif"_s, u"c.txt"_s})
            QVERIFY(QFile::copy(fixture(u"library/"_s + name), dir.filePath(name)));
        const QList<MaterialFolder::Row> rows =
            MaterialFolder::listFiles(dir.path(), MaterialFolder::library(u"图片素材库"_s));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).number, 1);
        QCOMPARE(rows.at(0).name, u"a.jpg"_s);
        QCOMPARE(rows.at(0).extension, u".jpg"_s);
        QCOMPARE(rows.at(0).third, u"20X10"_s);
        QCOMPARE(rows.at(0).size, QFileInfo(fixture(u"library/a.jpg"_s)).size());
        QCOMPARE(rows.at(0).path, dir.filePath(u"a.jpg"_s));
        // The garbage picture is logged and left out; the text file is not a picture type at all.
        QCOMPARE(m_log.size(), 1);
        QVERIFY2(m_log.at(0).startsWith(
                     u"Code:36001,执行[TFrm_SourceLibrary.GetFileListExtend_OnlyFile]时发生错误,"_s),
                 qPrintable(m_log.at(0)));
    }

    // A file whose header is cut short is left out, so only two of the three pictures are listed.
    // Rows are sorted by name, and the upper-case .GIF still matches the picture masks.
    void pictureWithBrokenBodyIsListed()
    {
        // Listing reads the header only: the size is known although the picture does not decode.
        QTemporaryDir dir;
        QVERIFY(QFile::copy(fixture(u"pictures/truncated.jpg"_s), dir.filePath(u"t.jpg"_s)));
        QVERIFY(QFile::copy(fixture(u"pictures/small_40x30.gif"_s), dir.filePath(u"s.GIF"_s)));
        QVERIFY(QFile::copy(fixture(u"pictures/truncated_header.jpg"_s), dir.filePath(u"u.jpg"_s)));
        const QList<MaterialFolder::Row> rows =
            MaterialFolder::listFiles(dir.path(), MaterialFolder::library(u"图片素材库"_s));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).name, u"s.GIF"_s);
        QCOMPARE(rows.at(0).third, u"40X30"_s);
        QCOMPARE(rows.at(1).name, u"t.jpg"_s);
        QCOMPARE(rows.at(1).number, 2);
        QCOMPARE(rows.at(1).third, u"300X100"_s);
    }

    // The ringtone library lists the .mid and .amr files but not c.wav, and the video library
    // lists only the .3gp file. A folder named e.mid is skipped even though its name matches a
    // mask, and a.mid's size is its 4 bytes.
    void ringtonesAndVideos()
    {
        QTemporaryDir dir;
        QVERIFY(FileBytes::write(dir.filePath(u"a.mid"_s), "MThd"));
        QVERIFY(QFile::copy(fixture(u"sounds/ring.amr"_s), dir.filePath(u"b.amr"_s)));
        QVERIFY(FileBytes::write(dir.filePath(u"c.wav"_s), wavHeader(16000, 32000)));
        QVERIFY(FileBytes::write(dir.filePath(u"d.3gp"_s), "ftyp3gp"));
        QVERIFY(QDir(dir.path()).mkdir(u"e.mid"_s));  // a folder is never a row
        const QList<MaterialFolder::Row> sounds =
            MaterialFolder::listFiles(dir.path(), MaterialFolder::library(u"铃声素材库"_s));
        QCOMPARE(sounds.size(), 2);
        QCOMPARE(sounds.at(0).name, u"a.mid"_s);
        QCOMPARE(sounds.at(0).third, u"未知"_s);
        QCOMPARE(sounds.at(0).size, 4);
        QCOMPARE(sounds.at(1).name, u"b.amr"_s);
        QCOMPARE(sounds.at(1).third, u"未知"_s);
        const QList<MaterialFolder::Row> videos =
            MaterialFolder::listFiles(dir.path(), MaterialFolder::library(u"视频素材库"_s));
        QCOMPARE(videos.size(), 1);
        QCOMPARE(videos.at(0).name, u"d.3gp"_s);
        QCOMPARE(videos.at(0).extension, u".3gp"_s);
        QCOMPARE(videos.at(0).third, u"未知"_s);
        // A folder that does not exist lists nothing and is no error.
        QVERIFY(MaterialFolder::listFiles(dir.filePath(u"none"_s), MaterialFolder::library(u"铃声素材库"_s)).isEmpty());
        // Neither the listings nor the missing folder logged anything.
        QVERIFY(m_log.isEmpty());
    }

    // The tree holds folders only: file.jpg is not a node, and nodes come back sorted by name.
    // Each path ends with a separator, and the link named up adds no child to inner, so the walk
    // ends.
    void treeOfSubFolders()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(u"b/inner"_s));
        QVERIFY(QDir(dir.path()).mkpath(u"a"_s));
        QVERIFY(FileBytes::write(dir.filePath(u"file.jpg"_s), "x"));
        // A link back up would make the tree endless: links are not descended into.
        QVERIFY(QFile::link(dir.path(), dir.filePath(u"b/inner/up"_s)));
        const QList<MaterialFolder::FolderNode> nodes = MaterialFolder::subFolders(dir.path());
        QCOMPARE(nodes.size(), 2);
        QCOMPARE(nodes.at(0).name, u"a"_s);
        QCOMPARE(nodes.at(0).path, dir.filePath(u"a"_s) + u'/');
        QCOMPARE(nodes.at(1).name, u"b"_s);
        QCOMPARE(nodes.at(1).children.size(), 1);
        QCOMPARE(nodes.at(1).children.at(0).name, u"inner"_s);
        QVERIFY(nodes.at(1).children.at(0).children.isEmpty());
        QVERIFY(MaterialFolder::subFolders(dir.filePath(u"missing"_s)).isEmpty());
        // Exactly one error is logged over both calls together.
        QCOMPARE(m_log.size(), 1);
        QVERIFY(m_log.at(0).startsWith(u"Code:23401,执行[GetFileListExtend_OnlyPath]时发生错误,"_s));
    }

    // With recursion on, files from every level are copied side by side into the target: three
    // files from three depths. With recursion off, only the top-level file is copied. copied
    // counts the files written.
    void importFlattensTheFolder()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(u"X"_s);
        QVERIFY(FileBytes::write(source + u"/1.jpg"_s, "one"));
        QVERIFY(FileBytes::write(source + u"/s/2.mid"_s, "two"));
        QVERIFY(FileBytes::write(source + u"/s/deeper/notes.txt"_s, "three"));
        const QString target = dir.filePath(u"library/X"_s);
        QVERIFY(QDir().mkpath(target));
        QCOMPARE(MaterialFolder::copyDirectory(source, target, true).copied, 3);
        QCOMPARE(entries(target), (QStringList{u"1.jpg"_s, u"2.mid"_s, u"notes.txt"_s}));
        QCOMPARE(FileBytes::read(target + u"/2.mid"_s), QByteArray("two"));
        // The source is untouched.
        QVERIFY(QFile::exists(source + u"/s/2.mid"_s));

        const QString shallow = dir.filePath(u"shallow"_s);
        QVERIFY(QDir().mkpath(shallow));
        QCOMPARE(MaterialFolder::copyDirectory(source, shallow, false).copied, 1);
        QCOMPARE(entries(shallow), QStringList{u"1.jpg"_s});
        QVERIFY(m_log.isEmpty());
    }

    // The target is X/X inside the source. The first call passes it with a trailing slash and the
    // second without one, and both copy the same two files. So the count also includes files that
    // were replaced.
    void importIntoItselfEnds()
    {
        // The new folder lies inside the folder imported: its files are listed first, and the new
        // folder itself is left out, so the copy neither repeats nor nests.
        QTemporaryDir dir;
        const QString source = dir.filePath(u"X"_s);
        QVERIFY(FileBytes::write(source + u"/1.jpg"_s, "one"));
        QVERIFY(FileBytes::write(source + u"/s/2.mid"_s, "two"));
        const QString target = source + u"/X"_s;
        QVERIFY(QDir().mkpath(target));
        QCOMPARE(MaterialFolder::copyDirectory(source, target + u'/', true).copied, 2);
        QCOMPARE(entries(target), (QStringList{u"1.jpg"_s, u"2.mid"_s}));
        // A second import into the same target ends the same way.
        QCOMPARE(MaterialFolder::copyDirectory(source, target, true).copied, 2);
        QCOMPARE(entries(target), (QStringList{u"1.jpg"_s, u"2.mid"_s}));
    }

    // Neither the link to a file nor the link to a folder is copied or followed. Only the real
    // file arrives, and because entries lists links as well, the target holds nothing else.
    void importLeavesLinksOut()
    {
        QTemporaryDir dir;
        const QString outside = dir.filePath(u"outside"_s);
        QVERIFY(FileBytes::write(outside + u"/secret.jpg"_s, "secret"));
        const QString source = dir.filePath(u"X"_s);
        QVERIFY(FileBytes::write(source + u"/1.jpg"_s, "one"));
        QVERIFY(QFile::link(outside + u"/secret.jpg"_s, source + u"/linked.jpg"_s));
        QVERIFY(QFile::link(outside, source + u"/linkedFolder"_s));
        const QString target = dir.filePath(u"target"_s);
        QVERIFY(QDir().mkpath(target));
        QCOMPARE(MaterialFolder::copyDirectory(source, target, true).copied, 1);
        QCOMPARE(entries(target), QStringList{u"1.jpg"_s});
    }

    // A failed file does not stop the copy. Each failure is logged once and adds one entry to
    // failures, which starts with the native-separator path and a full-width colon, with the
    // reason after it.
    void failuresAreLoggedAndTheRestGoesOn()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(u"X"_s);
        QVERIFY(FileBytes::write(source + u"/1.jpg"_s, "one"));
        QVERIFY(FileBytes::write(source + u"/2.mid"_s, "two"));
        const QString target = dir.filePath(u"target"_s);
        // A folder in the way of the first file: that copy fails, the second one is made.
        QVERIFY(QDir().mkpath(target + u"/1.jpg"_s));
        const MaterialFolder::CopyOutcome partly = MaterialFolder::copyDirectory(source, target, true);
        QCOMPARE(partly.copied, 1);
        QCOMPARE(FileBytes::read(target + u"/2.mid"_s), QByteArray("two"));
        QCOMPARE(m_log.size(), 1);
        QVERIFY2(m_log.at(0).startsWith(u"Code:89701,执行[FileCopyFile]时发生错误,"_s), qPrintable(m_log.at(0)));
        // The outcome names the file that did not copy, with the system's reason.
        QVERIFY(!partly.complete());
        QCOMPARE(partly.failures.size(), 1);
        QVERIFY2(partly.failures.at(0).startsWith(QDir::toNativeSeparators(target + u"/1.jpg"_s) + u"："_s),
                 qPrintable(partly.failures.at(0)));
        QVERIFY2(partly.failures.at(0).size() > QString(target + u"/1.jpg："_s).size(),
                 qPrintable(partly.failures.at(0)));

        m_log.clear();
        // A source folder that does not exist copies nothing. It logs one error under a different
        // code and records a failure that names the folder, so complete() is false here as well.
        const MaterialFolder::CopyOutcome none = MaterialFolder::copyDirectory(dir.filePath(u"missing"_s), target,
                                                                               true);
        QCOMPARE(none.copied, 0);
        QCOMPARE(m_log.size(), 1);
        QVERIFY2(m_log.at(0).startsWith(u"Code:91801,执行[FileCopyDirectory]时发生错误,"_s), qPrintable(m_log.at(0)));
        // A folder that cannot be listed is no complete import.
        QCOMPARE(none.failures.size(), 1);
        QVERIFY2(none.failures.at(0).startsWith(QDir::toNativeSeparators(dir.filePath(u"missing"_s))),
                 qPrintable(none.failures.at(0)));

        // A copy alone says which file failed and why.
        QString error;
        // The standalone copy writes the same "path：reason" text into the optional error string.
        QVERIFY(!MaterialFolder::copyFile(source + u"/1.jpg"_s, target + u"/1.jpg"_s, &error));
        QVERIFY2(error.startsWith(QDir::toNativeSeparators(target + u"/1.jpg"_s) + u"："_s), qPrintable(error));
    }

    // The target is a link to another file. After the copy, the target is a regular file with the
    // new bytes, and the file the link pointed to still holds its old bytes.
    void copyReplacesButNeverWritesThroughALink()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(u"new.jpg"_s);
        QVERIFY(FileBytes::write(source, "new"));
        const QString elsewhere = dir.filePath(u"elsewhere.jpg"_s);
        QVERIFY(FileBytes::write(elsewhere, "keep me"));
        const QString target = dir.filePath(u"lib/new.jpg"_s);
        QVERIFY(QDir().mkpath(dir.filePath(u"lib"_s)));
        QVERIFY(QFile::link(elsewhere, target));
        QVERIFY(MaterialFolder::copyFile(source, target));
        QVERIFY(!QFileInfo(target).isSymLink());
        QCOMPARE(FileBytes::read(target), QByteArray("new"));
        QCOMPARE(FileBytes::read(elsewhere), QByteArray("keep me"));

        // An existing file is replaced; the same file named twice is left as it is.
        QVERIFY(FileBytes::write(source, "newer"));
        QVERIFY(MaterialFolder::copyFile(source, target));
        QCOMPARE(FileBytes::read(target), QByteArray("newer"));
        // Copying a file onto itself returns true and leaves its content as it was, instead of
        // truncating it.
        QVERIFY(MaterialFolder::copyFile(target, target));
        QCOMPARE(FileBytes::read(target), QByteArray("newer"));
        QVERIFY(m_log.isEmpty());
        // A missing source returns false, logs one error and leaves the existing target untouched.
        QVERIFY(!MaterialFolder::copyFile(dir.filePath(u"missing.jpg"_s), target));
        QCOMPARE(FileBytes::read(target), QByteArray("newer"));
        QCOMPARE(m_log.size(), 1);
    }

    // Deleting a folder removes the links inside it, both to a folder and to a file, but not what
    // they point to. The parent lib folder stays, and both targets keep their content.
    void deleteRemovesLinksNotTheirTargets()
    {
        QTemporaryDir dir;
        const QString outside = dir.filePath(u"outside"_s);
        QVERIFY(FileBytes::write(outside + u"/kept.jpg"_s, "kept"));
        QVERIFY(FileBytes::write(dir.filePath(u"single.jpg"_s), "single"));
        const QString folder = dir.filePath(u"lib/sub"_s);
        QVERIFY(FileBytes::write(folder + u"/own.jpg"_s, "own"));
        QVERIFY(FileBytes::write(folder + u"/deep/own2.mid"_s, "own2"));
        QVERIFY(QFile::link(outside, folder + u"/linkedFolder"_s));
        QVERIFY(QFile::link(dir.filePath(u"single.jpg"_s), folder + u"/deep/linked.jpg"_s));
        QVERIFY(MaterialFolder::deleteDirectory(folder));
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(QDir(dir.filePath(u"lib"_s)).exists());
        QCOMPARE(FileBytes::read(outside + u"/kept.jpg"_s), QByteArray("kept"));
        QCOMPARE(FileBytes::read(dir.filePath(u"single.jpg"_s)), QByteArray("single"));

        // A folder that is itself a link goes as a link.
        QVERIFY(QFile::link(outside, dir.filePath(u"lib/asLink"_s)));
        // A link to a folder is removed as a link, so the folder it points to keeps its files.
        QVERIFY(MaterialFolder::deleteDirectory(dir.filePath(u"lib/asLink"_s)));
        QVERIFY(!QFileInfo(dir.filePath(u"lib/asLink"_s)).isSymLink());
        QCOMPARE(FileBytes::read(outside + u"/kept.jpg"_s), QByteArray("kept"));

        QVERIFY(QFile::link(outside + u"/kept.jpg"_s, dir.filePath(u"lib/file.jpg"_s)));
        QVERIFY(MaterialFolder::deleteFile(dir.filePath(u"lib/file.jpg"_s)));
        QCOMPARE(FileBytes::read(outside + u"/kept.jpg"_s), QByteArray("kept"));
    }
};

// Every test here works only on files, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestMaterialFolder)
#include "tst_material_folder.moc"
