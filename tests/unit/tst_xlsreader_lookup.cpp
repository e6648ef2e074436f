// Where the .xls reader is found: the child program that reads Excel 97-2003 workbooks is found
// beside the program or, for a run inside the build tree, in the build's program folder, with no
// environment set up; BRISVANE_XLS_READER, when set, names it instead.

#include "TableSource.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString Book = QStringLiteral(BRISVANE_TEST_DATA "/tables/book.xls");
const QString BuiltReader = QStringLiteral(BRISVANE_IMAGE_DIR "/brisvane-xls-reader");

} // namespace

class TestXlsReaderLookup : public QObject
{
    Q_OBJECT

private slots:
    void init() { qunsetenv("BRISVANE_XLS_READER"); }
    void cleanup() { qunsetenv("BRISVANE_XLS_READER"); }

    void foundWithoutTheVariable();
    void variableOverrides_data();
    void variableOverrides();
};

void TestXlsReaderLookup::foundWithoutTheVariable()
{
    TableSource source;
    QVERIFY2(source.open(Book), qPrintable(source.errorString()));
    QCOMPARE(source.sheetNames(), (QStringList{u"名单"_s, u"Sheet2"_s, u"空表"_s}));
    QVERIFY2(source.selectSheet(), qPrintable(source.errorString()));
    QCOMPARE(source.columnNames().value(0), u"手机"_s);
}

void TestXlsReaderLookup::variableOverrides_data()
{
    QTest::addColumn<bool>("copyReader");
    QTest::addColumn<bool>("opens");
    QTest::newRow("a copy elsewhere is used") << true << true;
    // The one in the build would have read it: the variable is taken as it is.
    QTest::newRow("a missing program fails the read") << false << false;
}

void TestXlsReaderLookup::variableOverrides()
{
    QFETCH(bool, copyReader);
    QFETCH(bool, opens);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString reader = dir.filePath(u"other-reader"_s);
    if (copyReader)
        QVERIFY(QFile::copy(BuiltReader, reader));
    qputenv("BRISVANE_XLS_READER", QFile::encodeName(reader));
    TableSource source;
    QCOMPARE(source.open(Book), opens);
    if (!opens)
        QVERIFY(!source.errorString().isEmpty());
}

QTEST_MAIN(TestXlsReaderLookup)
#include "tst_xlsreader_lookup.moc"
