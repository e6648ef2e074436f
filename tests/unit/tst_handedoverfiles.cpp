// The check of handed-over files against what the start and the login read, where one file's
// fitness depends on another: the OEM texts name the pictures, and a file not handed over is
// read where it is installed.

#include "ConfigFiles.h"
#include "StartupFiles.h"
#include "TestFolder.h"
#include "UpdateList.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Suffix added to a handed-over name to get the path where its staged bytes are written; the check
// reads staged files under that name.
const QString Staged = QString::fromUtf16(UpdateList::StagedSuffix);

// appTitle is set so that the test writes this entry with WriteOemScrambledFile: a Brought whose
// OEM texts have an empty appTitle is written as raw bytes instead.
OemTexts oemNaming(const QString &loginPicture, const QString &aboutPicture)
{
    OemTexts texts;
    texts.appTitle = u"企业短信"_s;
    texts.loginPicture = loginPicture;
    texts.aboutPicture = aboutPicture;
    return texts;
}

// What the update brings: a name and the bytes staged for it (the OEM file as texts).
struct Brought
{
    QString name;
    QByteArray bytes;
    // Used only when appTitle is non-empty; then bytes is ignored.
    OemTexts oem;
};

} // namespace

class TestHandedOverFiles : public QObject
{
    Q_OBJECT

private slots:
    // Each row lists the files the update brings, the login picture an installed System.dll names
    // (if any), and the file the refusal must name (empty when every file passes).
    void filesCheckedAsTheStartReadsThem_data()
    {
        QTest::addColumn<QList<Brought>>("brought");
        QTest::addColumn<QString>("installedSystemDll"); // login picture System.dll names; empty: none
        QTest::addColumn<QString>("refusedFor"); // the file named by the refusal; empty: passes

        // Read once for all rows; an unreadable image gives an empty array, so the row that brings
        // this picture expects a pass on a real JPEG.
        const QByteArray picture = [] {
            QFile f(QStringLiteral(BRISVANE_IMAGE_DIR "/Login.jpg"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // The first 200 bytes of a real JPEG, which no longer load as a picture.
        const QByteArray cut = picture.left(200);
        QTest::newRow("OEM file naming a picture that is nowhere")
            << QList<Brought>{{u"MySystem.dat"_s, {}, oemNaming(u"Welcome.jpg"_s, u"About.jpg"_s)}} << QString()
            << u"Welcome.jpg"_s;
        QTest::newRow("OEM file with the new picture it names")
            << QList<Brought>{{u"MySystem.dat"_s, {}, oemNaming(u"Welcome.jpg"_s, u"About.jpg"_s)},
                              {u"Welcome.jpg"_s, picture, {}}}
            << QString() << QString();
        // Broken.jpg is the "not a picture" file the test writes into the folder before each row,
        // so the installed copy the check falls back to fails.
        QTest::newRow("OEM file naming an installed picture that is damaged")
            << QList<Brought>{{u"MySystem.dat"_s, {}, oemNaming(u"Login.jpg"_s, u"Broken.jpg"_s)}} << QString()
            << u"Broken.jpg"_s;
        QTest::newRow("picture cut, named by the installed OEM file")
            << QList<Brought>{{u"About.jpg"_s, cut, {}}} << QString() << u"About.jpg"_s;
        // System.dll names Other.jpg, so a cut Login.jpg passes here; the next row cuts Other.jpg
        // itself and is refused.
        QTest::newRow("picture cut that the OEM file read at the start does not name")
            << QList<Brought>{{u"Login.jpg"_s, cut, {}}} << u"Other.jpg"_s << QString();
        QTest::newRow("picture cut, named by the System.dll read at the start")
            << QList<Brought>{{u"Other.jpg"_s, cut, {}}} << u"Other.jpg"_s << u"Other.jpg"_s;
        // An OEM file with no login picture is refused under its own name, not under a picture's.
        QTest::newRow("OEM file naming no login picture")
            << QList<Brought>{{u"MySystem.dat"_s, {}, oemNaming(QString(), u"About.jpg"_s)}} << QString()
            << u"MySystem.dat"_s;
        QTest::newRow("service addresses without the login's service")
            << QList<Brought>{{u"WebParams.ini"_s, "[ClientWebService]\r\nWebServiceIP=127.0.0.1\r\n", {}}} << QString()
            << u"WebParams.ini"_s;
        QTest::newRow("update settings without a server")
            << QList<Brought>{{u"Gsys.ini"_s, "[chis]\r\nSubSys=Tallowmere\r\n", {}}} << QString() << u"Gsys.ini"_s;
        // The same file as the row above passes once an [update] section with a url is added.
        QTest::newRow("update settings whole")
            << QList<Brought>{{u"Gsys.ini"_s,
                               "[chis]\r\nSubSys=Tallowmere\r\n[update]\r\nurl=http://127.0.0.1/u/\r\n",
                               {}}}
            << QString() << QString();
        // The '/' in the name becomes '\' in the hand-over list, and nothing checks the bytes.
        QTest::newRow("a file no start reads, whatever it holds")
            << QList<Brought>{{u"skins/new.qss"_s, QByteArray(), {}}} << QString() << QString();
    }

    void filesCheckedAsTheStartReadsThem()
    {
        QFETCH(QList<Brought>, brought);
        QFETCH(QString, installedSystemDll);
        QFETCH(QString, refusedFor);
        TestFolder folder;
        QVERIFY(folder.writeFile(u"Broken.jpg"_s, "not a picture"));
        // Other.jpg is copied from the folder's Login.jpg so the picture System.dll names exists
        // installed; the copy fails the row if Login.jpg is not there.
        if (!installedSystemDll.isEmpty()) {
            QVERIFY(
                WriteOemScrambledFile(folder.filePath(u"System.dll"_s), oemNaming(installedSystemDll, u"About.jpg"_s)));
            QVERIFY(QFile::copy(folder.filePath(u"Login.jpg"_s), folder.filePath(u"Other.jpg"_s)));
        }
        // The hand-over list holds one section per brought file, names with backslashes and CRLF
        // line ends, and is written in GBK.
        QString list;
        for (const Brought &file : brought) {
            list += u'[' + QString(file.name).replace(u'/', u'\\') + u"]\r\n版本号=3.0.3.0\r\n"_s;
            if (file.oem.appTitle.isEmpty())
                QVERIFY(folder.writeFile(file.name + Staged, file.bytes));
            else
                QVERIFY(WriteOemScrambledFile(folder.filePath(file.name + Staged), file.oem));
        }
        QStringEncoder gbk("GBK");
        QVERIFY(folder.writeFile(QString::fromUtf16(UpdateList::HandOverFile), gbk(list)));

        // An empty string means every handed-over file passes; otherwise the message names the
        // first file refused.
        const QString problem = StartupFiles::stagedFilesProblem(folder.path());
        if (refusedFor.isEmpty())
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        else
            QVERIFY2(problem.startsWith(u"the downloaded "_s + refusedFor + u" would not load: "_s),
                     qPrintable(problem));
    }

    // The shipped database is checked as data.mdb is opened: a sound database of another
    // program is no database of this one.
    void databaseOfAnotherProgram()
    {
        TestFolder folder;
        {
            // The database is created under the staged name so the check reads it as the
            // downloaded data.~db.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"other"_s);
            db.setDatabaseName(folder.filePath(u"data.~db"_s + Staged));
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(u"CREATE TABLE notes (text TEXT)"_s));
            db.close();
        }
        // Called after the block ends, once db is destroyed; Qt warns of a connection still in use
        // if a QSqlDatabase for it still exists.
        QSqlDatabase::removeDatabase(u"other"_s);
        // ASCII only, so no GBK encoding is needed for this list.
        QVERIFY(folder.writeFile(QString::fromUtf16(UpdateList::HandOverFile), "[data.~db]\r\nx=1\r\n"));
        const QString problem = StartupFiles::stagedFilesProblem(folder.path());
        QVERIFY2(problem.startsWith(u"the downloaded data.~db would not load: "_s), qPrintable(problem));
    }
};

QTEST_MAIN(TestHandedOverFiles)
#include "tst_handedoverfiles.moc"
