// The holiday files, their download, and what the birthday and holiday tips say.

#include "FileSizeLimit.h"
#include "HolidayDownload.h"
#include "HolidayFile.h"
#include "HolidayTips.h"
#include "HostileXml.h"
#include "InputHold.h"
#include "SaveLeftover.h"
#include "TestFolder.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Path of a fixture under the test data's holidays folder.
QString data(const QString &name)
{
    return QString::fromUtf8(BRISVANE_TEST_DATA) + u"/holidays/"_s + name;
}

// Encodes with GB18030, which gives the same bytes as GBK for the characters these tests use, so
// expected file bytes can be written as text.
QByteArray gbk(const QString &text)
{
    QStringEncoder encoder("GB18030");
    return encoder(text);
}

// A plain HTTP server on an ephemeral port, answering from a table of paths.
class Server
{
public:
    // Binds a free port on the loopback address, then listens on its own thread; the loop waits
    // until the server runs so that the first request cannot arrive before it accepts connections.
    Server()
    {
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // stop() ends the blocking listen, so the join that follows returns.
    ~Server()
    {
        m_server.stop();
        m_thread.join();
    }
    httplib::Server &server() { return m_server; }
    // Root URL; each test appends a path that the routes registered through server() answer.
    QString base() const { return u"http://127.0.0.1:%1"_s.arg(m_port); }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

} // namespace

class TestHolidays : public QObject
{
    Q_OBJECT

private slots:
    void writesTheFileFormatExactly();
    void roundTrip();
    void emptyListReadsBackEmpty();
    void damagedFiles_data();
    void damagedFiles();
    void writeFailureKeepsTheOldFile();
    void undecodableFilesReadNothing_data();
    void undecodableFilesReadNothing();
    void writerRefusesWhatTheReaderRefuses_data();
    void writerRefusesWhatTheReaderRefuses();
    void writeToAFullDiskSaysWhy();
    void download_data();
    void download();
    void drippingListEndsAtTheCallLimit();
    void tipLines_data();
    void tipLines();
    void birthdayCountSkipsNoDate();
    void tipsAreDueOncePerDate();
    void tipSitsInTheAvailableCorner();
};

// The encoder's exact bytes: a GB2312 declaration, CRLF line ends, one self-closing FeastField per
// holiday, and & and " escaped as entities.
void TestHolidays::writesTheFileFormatExactly()
{
    const QByteArray bytes = HolidayFile::encode({{u"A&B\"C"_s, u"阳历"_s, u"9月"_s, u"10日"_s}});
    const QByteArray expected = gbk(u"<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
                                    u"<Feast><FeastList>\r\n"
                                    u"<FeastField FeastName=\"A&amp;B&quot;C\" FeastType=\"阳历\" FeastMonth=\"9月\" FeastDate=\"10日\"/>\r\n"
                                    u"</FeastList></Feast>\r\n"_s);
    QCOMPARE(bytes, expected);
    // GBK bytes for the GBK characters.
    QVERIFY(bytes.contains("\xD1\xF4\xC0\xFA"));
}

void TestHolidays::roundTrip()
{
    // The rows keep a '<', a character outside the BMP that GB2312 cannot hold, a line break and
    // the impossible date 2月30日; each must come back exactly as written.
    const QList<Holiday> list = {{u"A&B\"C<"_s, u"阳历"_s, u"9月"_s, u"10日"_s},
                                 {u"𠀀节"_s, u"阴历"_s, u"1月"_s, u"1日"_s},
                                 {u"两行\n名字"_s, u"阳历"_s, u"2月"_s, u"30日"_s}};
    const HolidayFile::ReadResult read = HolidayFile::decode(HolidayFile::encode(list));
    QVERIFY2(read.ok(), qPrintable(read.error));
    QCOMPARE(read.holidays, list);
    // A fixture holding the character beyond GB2312 reads back with that name first.
    const HolidayFile::ReadResult beyond = HolidayFile::read(data(u"beyond_gb2312.xml"_s));
    QVERIFY(beyond.ok());
    QCOMPARE(beyond.holidays.value(0).name, u"𠀀节"_s);
}

void TestHolidays::emptyListReadsBackEmpty()
{
    // An empty list still encodes the full frame, and decoding it is ok with no holidays, so an
    // empty list is told apart from a failed read.
    const QByteArray bytes = HolidayFile::encode({});
    QCOMPARE(bytes, QByteArray("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<Feast><FeastList>\r\n</FeastList></Feast>\r\n"));
    const HolidayFile::ReadResult read = HolidayFile::decode(bytes);
    QVERIFY(read.ok());
    QVERIFY(read.holidays.isEmpty());
}

void TestHolidays::damagedFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("names");
    // The names column holds what the reader returns even when ok is false: a file cut off keeps
    // the holidays read before the break.
    QTest::newRow("cut off") << u"not_wellformed.xml"_s << false << QStringList{u"元旦"_s};
    QTest::newRow("another root") << u"other_root.xml"_s << false << QStringList{};
    QTest::newRow("no FeastList") << u"no_feastlist.xml"_s << false << QStringList{};
    // Absent attributes read as empty strings and the read still counts as ok; the test checks
    // this for that one name.
    QTest::newRow("missing attributes read empty") << u"missing_attributes.xml"_s << true << QStringList{u"只有名字"_s};
    QTest::newRow("missing file") << u"nothing_here.xml"_s << false << QStringList{};
    // What a pasted name once brought into the file: the reader stops at that line.
    QTest::newRow("control character") << u"control_character.xml"_s << false << QStringList{u"元旦"_s};
}

// Compares ok with the row and the names read, in file order.
void TestHolidays::damagedFiles()
{
    QFETCH(QString, file);
    QFETCH(bool, ok);
    QFETCH(QStringList, names);
    const HolidayFile::ReadResult read = HolidayFile::read(data(file));
    QCOMPARE(read.ok(), ok);
    QStringList found;
    for (const Holiday &h : read.holidays) {
        found << h.name;
        if (h.name == u"只有名字"_s)
            QVERIFY(h.type.isEmpty() && h.month.isEmpty() && h.day.isEmpty());
    }
    QCOMPARE(found, names);
}

void TestHolidays::writeFailureKeepsTheOldFile()
{
    // A write that cannot complete reports it and leaves what stands at the name (here a folder
    // of that name, which not even root can replace by a file).
    QTemporaryDir dir;
    const QString target = dir.filePath(u"UserDefinedFeastDay.xml"_s);
    // The target path becomes a folder with a child, so the rename of a written file over it
    // cannot succeed.
    QVERIFY(QDir().mkpath(target + u"/kept"_s));
    QString error;
    // The write must fail and fill error, and the folder with its child must still stand
    // afterwards.
    QVERIFY(!HolidayFile::write(target, {{u"甲"_s, u"阳历"_s, u"1月"_s, u"1日"_s}}, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo(target + u"/kept"_s).isDir());
}

// Bytes that are no text of the declared code page make no names: read anyway they would show
// names nobody wrote, which the next write would keep.
void TestHolidays::undecodableFilesReadNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    const auto fixture = [](const QString &name) {
        QFile f(data(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QTest::newRow("UTF-8 under GB2312") << fixture(u"utf8_declared_gb2312.xml"_s)
                                        << u"the file declares GB2312 but holds UTF-8 text"_s;
    // The same UTF-8 fixture with its first line (the XML declaration) removed, giving UTF-8 text
    // with no declared encoding.
    QByteArray undeclared = fixture(u"utf8_declared_gb2312.xml"_s);
    undeclared.remove(0, undeclared.indexOf('\n') + 1);
    QTest::newRow("UTF-8 without a declaration") << undeclared << u"the file declares no encoding but holds UTF-8 text"_s;
    QTest::newRow("NUL bytes") << fixture(u"nul_bytes.xml"_s) << u"the file holds a NUL byte"_s;
    QTest::newRow("not GB18030") << fixture(u"not_gb18030.xml"_s) << u"the file holds bytes that are not GB18030 text"_s;
    // An encoded empty list padded with 8 MiB of spaces: well-formed, but over the size the reader
    // accepts.
    QTest::newRow("larger than a holiday list can be")
        << HolidayFile::encode({}) + QByteArray(8 * 1024 * 1024, ' ') << u"the file is larger than"_s;
    // 100000 nested elements under the root; the reader refuses past 16 levels instead of
    // descending that far.
    QTest::newRow("nested without end")
        << "<Feast><FeastList></FeastList>" + QByteArray("<x>").repeated(100000) + QByteArray("</x>").repeated(100000)
               + "</Feast>"
        << u"elements nested deeper than 16 levels"_s;
    // A holiday name of four million characters from a few kilobytes, and a holiday whose
    // attributes would be compared pairwise.
    const QByteArray list = HolidayFile::encode({{u"NAME"_s, u"阳历"_s, u"10月"_s, u"1日"_s}});
    const qsizetype root = list.indexOf("<Feast>");
    // A document type is inserted before the root element and the name is replaced by uses of its
    // entity.
    QTest::newRow("document type with an entity")
        << list.left(root) + HostileXml::doctype("Feast") + list.mid(root).replace("NAME", HostileXml::entityUses())
        << XmlLimits::doctypeText();
    // The FeastField gets 100000 attributes inserted after its tag name.
    QTest::newRow("a holiday of a hundred thousand attributes")
        << QByteArray(list).replace("<FeastField ", QByteArray("<FeastField" + HostileXml::attributes(100000) + " "))
        << XmlLimits::tooManyAttributesText();
}

void TestHolidays::undecodableFilesReadNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    // Guards against a fixture that could not be read, which would make the row test nothing.
    QVERIFY(!bytes.isEmpty());
    const HolidayFile::ReadResult decoded = HolidayFile::decode(bytes);
    // startsWith, because messages such as the size one go on past the prefix given in the row.
    QVERIFY2(decoded.error.startsWith(error), qPrintable(decoded.error));
    QVERIFY(decoded.holidays.isEmpty());
    // Read from a file it is the same, and the file stays as it was.
    QTemporaryDir dir;
    const QString file = dir.filePath(u"UserDefinedFeastDay.xml"_s);
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    const HolidayFile::ReadResult read = HolidayFile::read(file);
    QVERIFY2(read.error.startsWith(error), qPrintable(read.error));
    QVERIFY(read.holidays.isEmpty());
    // Reading a refused file leaves its bytes exactly as they were.
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);
}

// The writer never writes a text the reader would stop at: the whole list is refused and the
// file stays; what XML can hold as a reference still goes through.
void TestHolidays::writerRefusesWhatTheReaderRefuses_data()
{
    // The rows refuse C0 controls other than tab and line breaks, NUL, U+FFFE, U+FFFF and unpaired
    // or reversed surrogates; tab, CR LF, a proper surrogate pair, DEL and U+FFFD must save.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("writable");
    QTest::newRow("\\x01") << u"节\x01日"_s << false;
    QTest::newRow("\\x0B") << u"节\x0B日"_s << false;
    QTest::newRow("\\x1F") << u"\x1F节日"_s << false;
    QTest::newRow("NUL") << QString(QChar(0)) << false;
    QTest::newRow("U+FFFE") << u"节\uFFFE"_s << false;
    QTest::newRow("U+FFFF") << u"节\uFFFF"_s << false;
    QTest::newRow("half a pair") << u"节"_s + QChar(0xD800) << false;
    QTest::newRow("low half first") << QString(QChar(0xDC00)) + QChar(0xD800) << false;
    QTest::newRow("tab") << u"节\t日"_s << true;
    QTest::newRow("line break") << u"节\r\n日"_s << true;
    QTest::newRow("pair") << u"𠀀节"_s << true;
    QTest::newRow("DEL and U+FFFD") << u"\x7F\uFFFD"_s << true;
}

// A good list is written first, then the same list plus one holiday with the row's name; a refused
// write leaves the first list readable and sets the fixed error text.
void TestHolidays::writerRefusesWhatTheReaderRefuses()
{
    QFETCH(QString, name);
    QFETCH(bool, writable);
    QCOMPARE(HolidayFile::isWritable(name), writable);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"UserDefinedFeastDay.xml"_s);
    const QList<Holiday> before{{u"元旦"_s, u"阳历"_s, u"1月"_s, u"1日"_s}};
    QString error;
    QVERIFY(HolidayFile::write(file, before, &error));
    const QList<Holiday> after = before + QList<Holiday>{{name, u"阳历"_s, u"2月"_s, u"2日"_s}};
    QCOMPARE(HolidayFile::write(file, after, &error), writable);
    const HolidayFile::ReadResult read = HolidayFile::read(file);
    QVERIFY2(read.ok(), qPrintable(read.error));
    if (writable) {
        QCOMPARE(read.holidays, after);
    } else {
        QCOMPARE(error, u"节日名称含有不能保存的控制字符"_s);
        QCOMPARE(read.holidays, before);
    }
}

void TestHolidays::writeToAFullDiskSaysWhy()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(u"UserDefinedFeastDay.xml"_s);
    QString error;
    QVERIFY2(HolidayFile::write(target, {{u"甲"_s, u"阳历"_s, u"1月"_s, u"1日"_s}}, &error), qPrintable(error));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // What a save killed before its rename left: the next save of the file removes it.
    QVERIFY(SaveLeftover::write(target + u".AbCdEf"_s, "<Feast>"));

    // The old file fits on the disk, the longer new list does not; the last bytes fail only when
    // they are flushed, which must happen before the commit for the reason to be known.
    const QList<Holiday> many(100, Holiday{u"乙"_s, u"农历"_s, u"正月"_s, u"初二"_s});
    {
        // The limit lasts only for this block, so reading the old file afterwards is not limited.
        FileSizeLimit full(before.size());
        QVERIFY(full.isActive());
        QVERIFY(!HolidayFile::write(target, many, &error));
    }
    // The reason is the system's text for EFBIG followed by the native path in full-width
    // parentheses.
    QCOMPARE(error, QString::fromLocal8Bit(std::strerror(EFBIG)) + u"（"_s + QDir::toNativeSeparators(target) + u"）"_s);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    // Only the target remains: no leftover and no temporary file of the failed write.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"UserDefinedFeastDay.xml"_s});
}

void TestHolidays::download_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    // Only the list served as is succeeds; every other route must leave the old file and set an
    // error.
    QTest::newRow("a served list") << u"/good"_s << true;
    QTest::newRow("404") << u"/missing"_s << false;
    QTest::newRow("an HTML page with 200") << u"/portal"_s << false;
    QTest::newRow("a redirect") << u"/moved"_s << false;
    QTest::newRow("over a mebibyte") << u"/huge"_s << false;
    QTest::newRow("a list cut short") << u"/cut"_s << false;
    QTest::newRow("a list with a document type") << u"/entity"_s << false;
}

void TestHolidays::download()
{
    QFETCH(QString, path);
    QFETCH(bool, ok);
    const QByteArray good = HolidayFile::encode({{u"国庆"_s, u"阳历"_s, u"10月"_s, u"1日"_s}});
    Server http;
    http.server().Get("/good/VostanFeastDay.xml", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(good.toStdString(), "text/xml");
    });
    http.server().Get("/portal/VostanFeastDay.xml", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("<html><body>Login</body></html>", "text/html");
    });
    http.server().Get("/moved/VostanFeastDay.xml", [](const httplib::Request &, httplib::Response &res) {
        // The redirect points at the good list, yet the row expects a failure.
        res.set_redirect("/good/VostanFeastDay.xml");
    });
    // good minus its last 22 bytes, which are "</FeastList></Feast>\r\n", then 2 MiB of spaces and
    // those closing tags again: well-formed but larger than the row allows.
    http.server().Get("/huge/VostanFeastDay.xml", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(good.left(good.size() - 22).toStdString() + std::string(2 * 1024 * 1024, ' ')
                            + "</FeastList></Feast>\r\n",
                        "text/xml");
    });
    http.server().Get("/entity/VostanFeastDay.xml", [&](const httplib::Request &, httplib::Response &res) {
        const qsizetype root = good.indexOf("<Feast>");
        res.set_content(QByteArray(good.left(root) + HostileXml::doctype("Feast") + good.mid(root)).toStdString(),
                        "text/xml");
    });
    http.server().Get("/cut/VostanFeastDay.xml", [&](const httplib::Request &, httplib::Response &res) {
        // The first half of a good list, which is not well-formed.
        res.set_content(good.left(good.size() / 2).toStdString(), "text/xml");
    });

    QTemporaryDir dir;
    const QString target = dir.filePath(u"VostanFeastDay.xml"_s);
    // An old file is written first so each row can check whether the target was replaced.
    const QByteArray old = HolidayFile::encode({{u"旧的"_s, u"阴历"_s, u"1"_s, u"1"_s}});
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    QString error;
    QCOMPARE(HolidayDownload::fetch(nullptr, http.base() + path, target, &error), ok);
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // On failure the old bytes stay; the error is empty exactly when the fetch succeeds.
    QCOMPARE(f.readAll(), ok ? good : old);
    QCOMPARE(error.isEmpty(), ok);
}

// A server that sends its headers and then a byte at a time, never stalling long enough for the
// stall time-out: only the limit of the whole wait ends the download.
void TestHolidays::drippingListEndsAtTheCallLimit()
{
    const QByteArray good = HolidayFile::encode({{u"国庆"_s, u"阳历"_s, u"10月"_s, u"1日"_s}});
    // Far more than the limit lets through at this pace.
    constexpr size_t Drops = 3000;
    std::atomic<size_t> sent{0};
    Server http;
    http.server().Get("/drip/VostanFeastDay.xml", [&](const httplib::Request &, httplib::Response &res) {
        // Each call sleeps 10 ms and sends one byte, from good while it lasts and spaces after; a
        // failed write, as when the client closes the connection, stops the provider.
        res.set_content_provider(Drops, "text/xml", [&](size_t offset, size_t, httplib::DataSink &sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const char byte = offset < size_t(good.size()) ? good.at(qsizetype(offset)) : ' ';
            if (!sink.write(&byte, 1))
                return false;
            ++sent;
            return true;
        });
    });
    QTemporaryDir dir;
    const QString target = dir.filePath(u"VostanFeastDay.xml"_s);
    InputHold::setCallLimit(500);
    // Restores the usual limit when the test returns, including an early return from a failed
    // QVERIFY.
    const auto back = qScopeGuard([] { InputHold::setCallLimit(InputHold::CallLimitMs); });
    QString error;
    QVERIFY(!HolidayDownload::fetch(nullptr, http.base() + u"/drip"_s, target, &error));
    QCOMPARE(error, u"1 秒内未能下载完毕"_s);
    // Fewer bytes than the length were sent, so the download ended early instead of reading the
    // whole body.
    QVERIFY2(sent.load() < Drops, qPrintable(QString::number(sent.load())));
    // A download cut off creates no target file.
    QVERIFY(!QFile::exists(target));
}

void TestHolidays::tipLines_data()
{
    QTest::addColumn<QList<Holiday>>("provided");
    QTest::addColumn<QList<Holiday>>("user");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("problems");

    // By the rows below, only lunar rows of this list match, by the month and day numbers of
    // today's date, with or without 月 and 日.
    const QList<Holiday> provided = {{u"元旦"_s, u"阳历"_s, u"1月"_s, u"1日"_s}, {u"春节"_s, u"阴历"_s, u"1"_s, u"1"_s},
                                     {u"圣诞"_s, u"西方"_s, u"12月"_s, u"25日"_s}};
    QTest::newRow("user solar on 1 Oct") << provided << QList<Holiday>{{u"国庆"_s, u"阳历"_s, u"10月"_s, u"1日"_s}}
                                         << QDate(2031, 10, 1) << QStringList{u"今天是国庆"_s} << 0;
    QTest::newRow("user lunar never") << provided << QList<Holiday>{{u"国庆"_s, u"阴历"_s, u"10月"_s, u"1日"_s}}
                                      << QDate(2031, 10, 1) << QStringList{} << 0;
    QTest::newRow("provided lunar 1/1 on 1 Jan, its solar entry never")
        << provided << QList<Holiday>{} << QDate(2031, 1, 1) << QStringList{u"今天是春节"_s} << 0;
    QTest::newRow("provided lunar written with 月 and 日")
        << QList<Holiday>{{u"中秋"_s, u"阴历"_s, u"8月"_s, u"15日"_s}} << QList<Holiday>{} << QDate(2031, 8, 15)
        << QStringList{u"今天是中秋"_s} << 0;
    // The month "x" and the date 2月30日 are skipped and counted as problems, two in all, while the
    // good row still gives its line.
    QTest::newRow("unreadable rows are skipped")
        << QList<Holiday>{{u"坏"_s, u"阴历"_s, u"x"_s, u"1"_s}}
        << QList<Holiday>{{u"坏日"_s, u"阳历"_s, u"2月"_s, u"30日"_s}, {u"好"_s, u"阳历"_s, u"3月"_s, u"8日"_s}}
        << QDate(2031, 3, 8) << QStringList{u"今天是好"_s} << 2;
}

void TestHolidays::tipLines()
{
    QFETCH(QList<Holiday>, provided);
    QFETCH(QList<Holiday>, user);
    QFETCH(QDate, today);
    QFETCH(QStringList, lines);
    QFETCH(int, problems);
    const HolidayTips::HolidayLines out = HolidayTips::holidayLines(provided, user, today);
    QCOMPARE(out.lines, lines);
    QCOMPARE(out.problems.size(), problems);
}

void TestHolidays::birthdayCountSkipsNoDate()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"tips"_s);
    db.setDatabaseName(u":memory:"_s);
    QVERIFY(db.open());
    QSqlQuery q(db);
    QVERIFY(q.exec(u"create table LinkMan (Id integer primary key, Birthday datetime)"_s));
    // The birthdays mix timestamps, a date without time, a null and 1899-12-30; three fall on 8
    // March, one on 9 March and one on 29 February.
    for (const char *b : std::initializer_list<const char *>{"1980-03-08 00:00:00", "1999-03-08", "2001-03-08 00:00:00", nullptr, "1899-12-30 00:00:00",
                          "1980-03-09 00:00:00", "2000-02-29 00:00:00"}) {
        QSqlQuery insert(db);
        insert.prepare(u"insert into LinkMan (Birthday) values (?)"_s);
        insert.addBindValue(b ? QVariant(QString::fromLatin1(b)) : QVariant());
        QVERIFY(insert.exec());
    }
    QCOMPARE(HolidayTips::birthdayCount(db, QDate(2031, 3, 8)).count, 3);
    // The 1899-12-30 row is not counted on 30 December.
    QCOMPARE(HolidayTips::birthdayCount(db, QDate(2031, 12, 30)).count, 0);
    // Born on 29 February: counted on the day their greeting goes out.
    QCOMPARE(HolidayTips::birthdayCount(db, QDate(2032, 2, 29)).count, 1);
    QCOMPARE(HolidayTips::birthdayCount(db, QDate(2032, 2, 28)).count, 0);
    // In 2031, which has no 29 February, that birthday is counted on 28 February; in the leap year
    // 2032 it is counted only on 29 February.
    QCOMPARE(HolidayTips::birthdayCount(db, QDate(2031, 2, 28)).count, 1);
    QCOMPARE(HolidayTips::birthdayCount(db, QDate(2031, 3, 1)).count, 0);
    QCOMPARE(HolidayTips::birthdayCount(db, QDate(2032, 3, 1)).count, 0);

    // With the table dropped the query fails; the result is not ok and carries the SQL text it
    // ran.
    QVERIFY(q.exec(u"drop table LinkMan"_s));
    const HolidayTips::BirthdayCount broken = HolidayTips::birthdayCount(db, QDate(2031, 3, 8));
    QVERIFY(!broken.ok());
    QVERIFY(broken.sql.contains(u"linkman"_s));
}

void TestHolidays::tipsAreDueOncePerDate()
{
    // Nothing is due until setPending is called; ran records the date, so another check that day
    // is not due, but a later date is due again without a new setPending.
    HolidayTips::Schedule schedule;
    const QDate day(2031, 5, 1);
    QVERIFY(!schedule.due(day));
    schedule.setPending();  // the login
    QVERIFY(schedule.due(day));
    schedule.ran(day);
    QVERIFY(!schedule.due(day));
    // A login at 23:59:59 runs at once and again when the date moves on, even if the ticks
    // around midnight were missed.
    QVERIFY(schedule.due(day.addDays(1)));
    schedule.ran(day.addDays(1));
    QVERIFY(!schedule.due(day.addDays(1)));
}

void TestHolidays::tipSitsInTheAvailableCorner()
{
    // A taskbar at the bottom, and one at the right side.
    QCOMPARE(HolidayTips::tipPosition(QRect(0, 0, 1920, 1040), QSize(259, 144)), QPoint(1920 - 259 - 2, 1040 - 144 - 2));
    QCOMPARE(HolidayTips::tipPosition(QRect(0, 0, 1860, 1080), QSize(254, 138)), QPoint(1860 - 254 - 2, 1080 - 138 - 2));
}

// Runs with a QCoreApplication, since none of these tests shows a window.
QTEST_GUILESS_MAIN(TestHolidays)
#include "tst_holidays.moc"
