// File filters in the system's "Description|pattern" form as the file dialogs take them.

#include "Dialogs.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Dialogs::qtFilter turns Description|pattern pairs into Qt's name-filter form.
class TestDialogFilters : public QObject
{
    Q_OBJECT

private slots:
    void qtFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        QTest::newRow("database files") << u"Access(*.mdb)|*.mdb"_s << u"Access(*.mdb)"_s;
        // A description without parentheses gets its patterns appended as " (pattern)"; one
        // already holding them, as above, is used as is.
        QTest::newRow("description without pattern") << u"Access|*.mdb"_s << u"Access (*.mdb)"_s;
        // Semicolons between patterns become spaces and pairs are joined by ;;.
        QTest::newRow("two pairs, several patterns") << u"Excel|*.xls;*.xlsx|All|*.*"_s
                                                     << u"Excel (*.xls *.xlsx);;All (*.*)"_s;
        // Text without a pipe passes through unchanged, and a null filter stays null.
        QTest::newRow("Qt's own form") << u"txt文件(*.txt)"_s << u"txt文件(*.txt)"_s;
        QTest::newRow("no filter") << QString() << QString();
    }
    void qtFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        QCOMPARE(Dialogs::qtFilter(filter), expected);
    }
};

QTEST_GUILESS_MAIN(TestDialogFilters)
#include "tst_dialogfilters.moc"
