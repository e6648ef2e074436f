// Personalised MMS driven as a user drives it: the flag wizard over real sheets (and broken
// files), the flags landing in the MMS editor, the insert dialog pasting a flag at the slide
// text's caret, and a package built for one row of the sheet.
#include "Ansi.h"
#include "Clock.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "FlagImportWizard.h"
#include "InsertFlagDialog.h"
#include "MmsEditor.h"
#include "MmsPackageUnpacker.h"
#include "ModalDriver.h"
#include "ProgramDatabase.h"
#include "ProgramState.h"
#include "SheetTableModel.h"
#include "SlideList.h"
#include "TestFolder.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Drives the flag wizard, the insert-flag dialog and a personal-mode MMS editor through their real
// widgets, reading results back from widget state and from records that the Dialogs layer keeps in
// test mode. Every test gets a fresh database folder, a fresh wizard and dialog, and a TestHost
// that collects every package the editor hands over. init points the editor's static importFlags
// and insertFlag hooks at the fixture's wizard and dialog, so the editor's buttons open them.
// Modal windows are scripted with ModalDriver::when before the click that opens them, because that
// click does not return until the window closes.
QString sheet(const QString &name)
{
    return QStringLiteral(BRISVANE_TEST_DATA) + u"/flags/"_s + name;
}

// Host for the editors under test. It reports product 108 of type 2, the same product that
// initTestCase puts in ProductDetails, and it keeps each package the editor gives it so a test can
// inspect what saveMms produced.
class TestHost : public MmsEditorHost
{
public:
    // Filled only by receivePackage. It starts empty in every test because init assigns a fresh
    // TestHost.
    QList<RMmspackBaseinfo> received;

    QString productText() const override { return u"108: 彩信"_s; }
    QString currentProductId() const override { return u"108"_s; }
    int currentProductType() const override { return 2; }
    void receivePackage(const RMmspackBaseinfo &p) override { received.append(p); }
    void postRefresh() override {}
};

// Keeps only records of kind "message". The record for openFile's file dialog, whose text is the
// filter string, is therefore never counted among the messages.
QList<Dialogs::Record> messages()
{
    QList<Dialogs::Record> found;
    for (const Dialogs::Record &r : Dialogs::shown()) {
        if (r.kind == u"message"_s)
            found.append(r);
    }
    return found;
}

QStringList messageTexts()
{
    QStringList texts;
    for (const Dialogs::Record &r : messages())
        texts << r.text;
    return texts;
}

// One entry per top-level row: column 0 holds the imported field and column 1 holds its
// replacement flag, matching the headings 导入域 and 替换标志.
QList<QStringList> rowsOf(const QTreeWidget *list)
{
    QList<QStringList> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows.append({list->topLevelItem(i)->text(0), list->topLevelItem(i)->text(1)});
    return rows;
}

// Parses a package stream and returns the first "text" part of the given zero-based slide. The two
// marker strings keep a failed parse or an index past the last slide apart from a slide that has
// no text part, and either shows up directly in a failing QCOMPARE.
QByteArray textPartOf(const QByteArray &packageText, int slide = 0)
{
    MmsPackageContent content;
    if (!MmsPackageUnpacker::parse(packageText, &content, nullptr) || content.slides.size() <= slide)
        return QByteArray("<no package>");
    for (const MmsPackagePart &part : std::as_const(content.slides.at(slide).parts)) {
        if (part.tag == u"text"_s)
            return part.content;
    }
    return QByteArray("<none>");
}

// Yields -1 when the query fails, so a broken table can never pass as the zero rows that the
// package tests expect.
int draftRows()
{
    QSqlQuery q(ADOConnection1());
    return q.exec(u"SELECT count(*) FROM MmsFiles"_s) && q.next() ? q.value(0).toInt() : -1;
}

} // namespace

// Test fixture. The folder, database, host, wizard and dialog are rebuilt in init and torn down in
// cleanup, so no state carries from one test to the next.
class TestMmsFlagsWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    // Opened with LoginOnly on the fresh folder in each init and closed in cleanup before that
    // folder is removed.
    ProgramDatabase m_database;
    TestHost m_host;
    // Made before any editor, with the editor's buttons plugged to them, as at start-up.
    std::unique_ptr<FlagImportWizard> m_wizard;
    // Run by the editor's insertFlagButton through the insertFlag hook set in init.
    std::unique_ptr<InsertFlagDialog> m_insert;

    // Looks up a named descendant of w. When nothing matches, it logs the name and returns null,
    // so the warning in the output shows which widget name was wrong.
    template <typename T>
    static T *child(QWidget &w, const QString &name)
    {
        T *found = w.findChild<T *>(name);
        if (!found)
            qWarning("no child %s", qPrintable(name));
        return found;
    }
    // Left-clicks the named button, which goes through the button's normal click signal as a
    // user's click would.
    static void click(QWidget &w, const QString &button)
    {
        QTest::mouseClick(child<QPushButton>(w, button), Qt::LeftButton);
    }

    // Opens a shown editor in personal mode for product 108. Because it is built on m_host, every
    // package it produces lands in m_host.received.
    std::unique_ptr<MmsEditor> personalEditor()
    {
        MmsEditorRequest request;
        request.personalMode = true;
        request.productId = u"108"_s;
        auto editor = std::make_unique<MmsEditor>(&m_host);
        editor->prepare(request);
        editor->show();
        return editor;
    }

    // Opens a file on the wizard's first page.
    static void openFile(FlagImportWizard &wizard, const QString &fileName)
    {
        // The queued name becomes the answer of the next file dialog. An empty name is how the
        // tests cancel that dialog.
        Dialogs::queueFileName(fileName);
        click(wizard, u"browseButton"_s);
    }

    // Runs the wizard for the editor through the editor's button: people.xls, mobile column 手机,
    // "完成".
    void importPeople(MmsEditor &editor)
    {
        // Registered before the click because the wizard runs modally inside the editor's button
        // handler. Index 0 of mobileCombo is 手机 for people.xls, and the second "nextButton" click
        // is "完成" on step 2.
        auto ran = ModalDriver::when<FlagImportWizard>([](FlagImportWizard *w) {
            openFile(*w, sheet(u"people.xls"_s));
            click(*w, u"nextButton"_s);
            child<QComboBox>(*w, u"mobileCombo"_s)->setCurrentIndex(0);
            click(*w, u"nextButton"_s);
        });
        click(editor, u"importExcelButton"_s);
        // The callback has run only if the editor's button really reached this wizard through the
        // importFlags hook.
        QVERIFY(*ran);
    }

private slots:
    // Runs once per test case. The single product 108, of type 2, is what TestHost reports, so the
    // editor finds a matching product entry.
    void initTestCase()
    {
        Dialogs::setTestMode(true);
        ProductDetail mms;
        mms.productId = u"108"_s;
        mms.name = u"彩信"_s;
        mms.productType = 2;
        mms.mmsType = 1;
        mms.mmsVideoSize = 50;
        mms.mmsOtherSize = 50;
        ProductDetails = {mms};
    }

    // Rebuilds all per-test state. mmsSubmitMax goes back to 500 because the wizard intro test
    // changes it.
    void init()
    {
        m_folder = std::make_unique<TestFolder>();
        const QString error = m_database.open(*m_folder, ProgramDatabase::LoginOnly);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        Dialogs::reset();
        WebParams.mmsSubmitMax = 500;
        // Swapping in a fresh host empties received from the previous test.
        m_host = TestHost();
        m_wizard = std::make_unique<FlagImportWizard>();
        m_insert = std::make_unique<InsertFlagDialog>();
        // The lambdas capture this rather than the pointers, so the editor always reaches the
        // wizard and dialog that exist at the time of the call.
        MmsEditor::importFlags = [this](MmsEditor *e) { m_wizard->run(e); };
        MmsEditor::insertFlag = [this](MmsEditor *e) { m_insert->run(e); };
    }

    // Clears the hooks before resetting the wizard and dialog, so nothing can reach them after
    // they are gone. It also clears the fixed clock set by packageForOneRow and closes the
    // database before deleting its folder.
    void cleanup()
    {
        Dialogs::reset();
        Clock::setNow({});
        MmsEditor::importFlags = {};
        MmsEditor::insertFlag = {};
        m_insert.reset();
        m_wizard.reset();
        m_database.close();
        m_folder.reset();
    }

    // The intro text repeats the submit limit, so two limits show that the text follows
    // mmsSubmitMax rather than being fixed.
    void wizardStartsAtTheFilePage_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("intro");
        QTest::newRow("500") << 500 << u"请选择导入的Excel文件，每次最多提交不超过500个号码"_s;
        QTest::newRow("80") << 80 << u"请选择导入的Excel文件，每次最多提交不超过80个号码"_s;
    }
    void wizardStartsAtTheFilePage()
    {
        QFETCH(int, limit);
        QFETCH(QString, intro);
        WebParams.mmsSubmitMax = limit;
        FlagImportWizard wizard;
        wizard.show();
        QCOMPARE(wizard.windowTitle(), u"从Excel文件导入"_s);
        QCOMPARE(child<QLabel>(wizard, u"introLabel"_s)->text(), intro);
        QCOMPARE(wizard.wizardStep(), 1);
        auto *pages = child<QStackedWidget>(wizard, u"pages"_s);
        QCOMPARE(pages->currentWidget()->objectName(), u"filePage"_s);
        QVERIFY(!child<QPushButton>(wizard, u"previousButton"_s)->isEnabled());
        QCOMPARE(child<QPushButton>(wizard, u"nextButton"_s)->text(), u"下一步 >"_s);
        QCOMPARE(child<QPushButton>(wizard, u"browseButton"_s)->text(), u"浏览..."_s);

        // Shown again after a file was open: back at page 1 with nothing open.
        openFile(wizard, sheet(u"people.xls"_s));
        click(wizard, u"nextButton"_s);
        QCOMPARE(pages->currentWidget()->objectName(), u"mappingPage"_s);
        wizard.hide();
        wizard.show();
        QCOMPARE(wizard.wizardStep(), 1);
        QCOMPARE(pages->currentWidget()->objectName(), u"filePage"_s);
        QCOMPARE(child<QLineEdit>(wizard, u"fileNameEdit"_s)->text(), QString());
        QCOMPARE(child<QComboBox>(wizard, u"sheetCombo"_s)->count(), 0);
        QCOMPARE(child<QComboBox>(wizard, u"mobileCombo"_s)->count(), 0);
        click(wizard, u"nextButton"_s);
        // The reset also cleared the file, so Next on the empty page raises the usual refusal.
        QCOMPARE(messageTexts().last(), u"请选择导入文件！"_s);
    }

    void workbookGivesFlagsForEveryColumnButTheMobileOne()
    {
        FlagImportWizard wizard;
        wizard.show();
        openFile(wizard, sheet(u"people.xls"_s));
        // The first recorded dialog is the file dialog, and its text is the filter offered,
        // limited to .xls.
        QCOMPARE(Dialogs::shown().first().text, u"xls文件 (*.xls)|*.xls"_s);
        QCOMPARE(child<QLineEdit>(wizard, u"fileNameEdit"_s)->text(), sheet(u"people.xls"_s));
        auto *sheets = child<QComboBox>(wizard, u"sheetCombo"_s);
        QVERIFY(sheets->isVisibleTo(&wizard));
        QVERIFY(child<QLabel>(wizard, u"sheetLabel"_s)->isVisibleTo(&wizard));
        // people.xls has two sheets, and the first one, 客户, is selected when the file opens.
        QCOMPARE(sheets->count(), 2);
        QCOMPARE(sheets->currentText(), u"客户"_s);
        auto *preview = child<QTableView>(wizard, u"previewGrid"_s);
        // Three data rows: the heading row supplies the column names and is not counted as a row.
        QCOMPARE(preview->model()->rowCount(), 3);
        QCOMPARE(preview->columnWidth(2), 100);
        auto *mobile = child<QComboBox>(wizard, u"mobileCombo"_s);
        QCOMPARE(mobile->count(), 3);
        QCOMPARE(mobile->itemText(0), u"手机"_s);

        click(wizard, u"nextButton"_s);
        QCOMPARE(wizard.wizardStep(), 2);
        QVERIFY(child<QPushButton>(wizard, u"previousButton"_s)->isEnabled());
        QCOMPARE(child<QPushButton>(wizard, u"nextButton"_s)->text(), u"完成"_s);
        auto *flags = child<QTreeWidget>(wizard, u"flagList"_s);
        QCOMPARE(flags->headerItem()->text(0), u"导入域"_s);
        QCOMPARE(flags->headerItem()->text(1), u"替换标志"_s);

        // Worked example: with 手机 (index 0) as the mobile column, the other two columns become
        // flags. Choosing index 2 (金额) instead brings 手机 back and drops 金额.
        mobile->setCurrentIndex(0);
        QCOMPARE(rowsOf(flags), (QList<QStringList>{{u"姓名"_s, u"{姓名}"_s}, {u"金额"_s, u"{金额}"_s}}));
        // Another mobile column rebuilds the list from scratch.
        mobile->setCurrentIndex(2);
        QCOMPARE(rowsOf(flags), (QList<QStringList>{{u"手机"_s, u"{手机}"_s}, {u"姓名"_s, u"{姓名}"_s}}));
        mobile->setCurrentIndex(0);
        QCOMPARE(rowsOf(flags).size(), 2);

        // Back to the file: another sheet gives its own columns.
        click(wizard, u"previousButton"_s);
        QCOMPARE(wizard.wizardStep(), 1);
        QCOMPARE(child<QPushButton>(wizard, u"nextButton"_s)->text(), u"下一步 >"_s);
        QVERIFY(!child<QPushButton>(wizard, u"previousButton"_s)->isEnabled());
        // setCurrentIndex does not emit activated, so the test emits it itself to act as a user
        // picking the second sheet. That sheet has two columns and one row, and its flag list
        // starts empty.
        sheets->setCurrentIndex(1);
        emit sheets->activated(1);
        QCOMPARE(mobile->count(), 2);
        QCOMPARE(mobile->itemText(1), u"城市"_s);
        QCOMPARE(preview->model()->rowCount(), 1);
        QCOMPARE(flags->topLevelItemCount(), 0);
        QCOMPARE(messageTexts(), QStringList());
    }

    // A .txt file has no sheets, so the sheet picker and its label are hidden. Its columns are
    // named F1, F2, F3 in order.
    void textFileIsReadWithoutHeadings()
    {
        FlagImportWizard wizard;
        wizard.show();
        openFile(wizard, sheet(u"people.txt"_s));
        QVERIFY(!child<QComboBox>(wizard, u"sheetCombo"_s)->isVisibleTo(&wizard));
        QVERIFY(!child<QLabel>(wizard, u"sheetLabel"_s)->isVisibleTo(&wizard));
        auto *mobile = child<QComboBox>(wizard, u"mobileCombo"_s);
        QCOMPARE(mobile->count(), 3);
        QCOMPARE(mobile->itemText(0), u"F1"_s);
        // The first line is data.
        QCOMPARE(child<QTableView>(wizard, u"previewGrid"_s)->model()->rowCount(), 2);
        click(wizard, u"nextButton"_s);
        mobile->setCurrentIndex(0);
        // With F1 chosen as the mobile column, the remaining F2 and F3 become the flags.
        QCOMPARE(rowsOf(child<QTreeWidget>(wizard, u"flagList"_s)),
                 (QList<QStringList>{{u"F2"_s, u"{F2}"_s}, {u"F3"_s, u"{F3}"_s}}));
    }

    // Each row leaves nothing open: no name given, an unreadable workbook, a workbook with
    // headings only, an empty or NUL-holding text file, or a path that does not exist.
    void nothingToImportIsRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("no file chosen") << QString();
        QTest::newRow("garbage workbook") << sheet(u"garbage.xls"_s);
        QTest::newRow("headings only") << sheet(u"headings_only.xls"_s);
        QTest::newRow("empty text") << sheet(u"empty.txt"_s);
        QTest::newRow("text with NUL") << sheet(u"nul.txt"_s);
        QTest::newRow("missing file") << sheet(u"no such file.xls"_s);
    }
    // Every case must end at the same refusal, shown once with the error icon, leaving the wizard
    // open on the file page.
    void nothingToImportIsRefused()
    {
        QFETCH(QString, file);
        FlagImportWizard wizard;
        wizard.show();
        openFile(wizard, file);
        QCOMPARE(messageTexts(), QStringList());  // opening fails quietly, into the log
        click(wizard, u"nextButton"_s);
        const QList<Dialogs::Record> shown = messages();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, u"请选择导入文件！"_s);
        QCOMPARE(shown.first().caption, u"系统提示"_s);
        QCOMPARE(shown.first().icon, Dialogs::Error);
        QCOMPARE(wizard.wizardStep(), 1);
        QCOMPARE(child<QStackedWidget>(wizard, u"pages"_s)->currentWidget()->objectName(), u"filePage"_s);
        QVERIFY(wizard.isVisible());
    }

    // A failed open clears the columns and preview of the file that was open before, instead of
    // leaving them in place.
    void brokenFileAfterAGoodOneLeavesNothingOpen()
    {
        FlagImportWizard wizard;
        wizard.show();
        openFile(wizard, sheet(u"people.xls"_s));
        QCOMPARE(child<QComboBox>(wizard, u"mobileCombo"_s)->count(), 3);
        openFile(wizard, sheet(u"garbage.xls"_s));
        QCOMPARE(child<QComboBox>(wizard, u"mobileCombo"_s)->count(), 0);
        QCOMPARE(child<QTableView>(wizard, u"previewGrid"_s)->model()->rowCount(), 0);
        click(wizard, u"nextButton"_s);
        QCOMPARE(messageTexts(), QStringList{u"请选择导入文件！"_s});
        // A cancelled dialog keeps what is open.
        openFile(wizard, sheet(u"people.txt"_s));
        // A cancelled file dialog leaves people.txt open, so its three columns remain.
        openFile(wizard, QString());
        QCOMPARE(child<QComboBox>(wizard, u"mobileCombo"_s)->count(), 3);
    }

    // The mobile combo is never set here, so Finish on step 2 must refuse, show one error, and
    // stay on step 2.
    void finishWithoutMobileColumnStays()
    {
        FlagImportWizard wizard;
        wizard.show();
        openFile(wizard, sheet(u"people.xls"_s));
        click(wizard, u"nextButton"_s);
        click(wizard, u"nextButton"_s);
        const QList<Dialogs::Record> shown = messages();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, u"请选择移动号码列！"_s);
        QCOMPARE(shown.first().caption, u"系统提示"_s);
        QCOMPARE(shown.first().icon, Dialogs::Error);
        QVERIFY(wizard.isVisible());
        QCOMPARE(wizard.wizardStep(), 2);
        // One step back is the file page.
        click(wizard, u"previousButton"_s);
        QCOMPARE(child<QStackedWidget>(wizard, u"pages"_s)->currentWidget()->objectName(), u"filePage"_s);
    }

    // The imported flags exclude the mobile column. Rows in flagValue count from 1: row 1 gives 张三
    // for {姓名}, and row 3 gives 13800138002 for {手机}.
    void finishHandsTheFlagsToTheEditor()
    {
        auto editor = personalEditor();
        QVERIFY(child<QPushButton>(*editor, u"importExcelButton"_s)->isVisibleTo(editor.get()));
        importPeople(*editor);
        QVERIFY(!m_wizard->isVisible());
        QCOMPARE(m_wizard->result(), int(QDialog::Accepted));
        QCOMPARE(editor->flagList(), (QStringList{u"{姓名}"_s, u"{金额}"_s}));
        QCOMPARE(editor->mobileColumn(), u"手机"_s);
        QVERIFY(editor->flagSource());
        QCOMPARE(editor->flagSource()->rowCount(), 3);
        auto *grid = child<QTableView>(*editor, u"flagSourceGrid"_s);
        QCOMPARE(grid->model(), editor->flagSource());
        // The grid shares the editor's flagSource model but stays hidden from the user.
        QVERIFY(!grid->isVisibleTo(editor.get()));
        QCOMPARE(editor->flagValue(1, u"{姓名}"_s), std::optional<QString>(u"张三"_s));
        QCOMPARE(editor->flagValue(3, u"{手机}"_s), std::optional<QString>(u"13800138002"_s));

        // The rows stay with the editor when the wizard is shown again and cancelled.
        auto ran = ModalDriver::when<FlagImportWizard>([](FlagImportWizard *w) { click(*w, u"cancelButton"_s); });
        // run returns the wizard's dialog result. Cancelling leaves the editor's earlier flags and
        // its three rows as they were.
        QCOMPARE(m_wizard->run(editor.get()), int(QDialog::Rejected));
        QVERIFY(*ran);
        QCOMPARE(editor->flagList(), (QStringList{u"{姓名}"_s, u"{金额}"_s}));
        QCOMPARE(editor->flagSource()->rowCount(), 3);
    }

    // Worked examples on 您好，五元整: caret at 3 with row 1 gives 您好，{金额}五元整. Selecting 3 to 5 replaces
    // 五元 with {姓名}. Caret at 0 puts the flag first.
    void flagLandsAtTheCaret_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionEnd");
        QTest::addColumn<QString>("expected");
        QTest::newRow("at the caret") << 1 << 3 << 3 << u"您好，{金额}五元整"_s;
        QTest::newRow("in place of the selection") << 0 << 3 << 5 << u"您好，{姓名}整"_s;
        QTest::newRow("at the start") << 0 << 0 << 0 << u"{姓名}您好，五元整"_s;
    }
    // Events are processed after the dialog closes and before the text is read. The check also
    // covers slide 1's stored text, the clipboard holding the chosen flag, and the dialog's title.
    void flagLandsAtTheCaret()
    {
        QFETCH(int, row);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionEnd);
        QFETCH(QString, expected);
        auto editor = personalEditor();
        importPeople(*editor);
        auto *text = child<QPlainTextEdit>(*editor, u"slideTextEdit"_s);
        text->setPlainText(u"您好，五元整"_s);
        QTextCursor cursor = text->textCursor();
        cursor.setPosition(selectionStart);
        cursor.setPosition(selectionEnd, QTextCursor::KeepAnchor);
        text->setTextCursor(cursor);

        auto ran = ModalDriver::when<InsertFlagDialog>([row](InsertFlagDialog *d) {
            auto *list = child<QListWidget>(*d, u"flagList"_s);
            QCOMPARE(list->count(), 2);
            QCOMPARE(list->item(0)->text(), u"{姓名}"_s);
            QCOMPARE(list->item(1)->text(), u"{金额}"_s);
            list->setCurrentRow(row);
            click(*d, u"okButton"_s);
        });
        click(*editor, u"insertFlagButton"_s);
        QVERIFY(*ran);
        QVERIFY(!m_insert->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(text->toPlainText(), expected);
        QCOMPARE(editor->slides()->slide(1).text, expected);
        const QString flag = row == 0 ? u"{姓名}"_s : u"{金额}"_s;
        QCOMPARE(QGuiApplication::clipboard()->text(), flag);
        QCOMPARE(m_insert->windowTitle(), u"请选择要插入的标记"_s);
    }

    // With no current row, OK does nothing and the dialog stays open. Cancel then returns Rejected
    // and leaves the text unchanged.
    void insertWithoutSelectionDoesNothing()
    {
        auto editor = personalEditor();
        importPeople(*editor);
        auto *text = child<QPlainTextEdit>(*editor, u"slideTextEdit"_s);
        text->setPlainText(u"abc"_s);
        bool stayed = false;
        auto ran = ModalDriver::when<InsertFlagDialog>([&stayed](InsertFlagDialog *d) {
            child<QListWidget>(*d, u"flagList"_s)->clearSelection();
            child<QListWidget>(*d, u"flagList"_s)->setCurrentRow(-1);
            click(*d, u"okButton"_s);
            stayed = d->isVisible();
            click(*d, u"cancelButton"_s);
        });
        QCOMPARE(m_insert->run(editor.get()), int(QDialog::Rejected));
        QVERIFY(*ran);
        QVERIFY(stayed);
        QCoreApplication::processEvents();
        QCOMPARE(text->toPlainText(), u"abc"_s);

        // A double click inserts as "确定" does.
        text->moveCursor(QTextCursor::End);
        // A double click on row 1 with the caret at the end gives abc{金额}, as OK would, and the
        // dialog returns Accepted.
        auto twice = ModalDriver::when<InsertFlagDialog>([](InsertFlagDialog *d) {
            auto *list = child<QListWidget>(*d, u"flagList"_s);
            list->setCurrentRow(1);
            emit list->itemDoubleClicked(list->item(1));
        });
        QCOMPARE(m_insert->run(editor.get()), int(QDialog::Accepted));
        QVERIFY(*twice);
        QCoreApplication::processEvents();
        QCOMPARE(text->toPlainText(), u"abc{金额}"_s);
    }

    // Each record fills the flags from one sheet row. Row 2's amount cell holds the literal text
    // {金额}, which stays as written, so a substituted value is not replaced a second time. Row 3
    // has no name, so nothing comes before the colon. Record 0 keeps the flags as typed.
    void packageForOneRow_data()
    {
        QTest::addColumn<int>("record");
        QTest::addColumn<QString>("text");
        const QString written = u"{姓名}：您的金额为{金额}"_s;
        QTest::newRow("row 1") << 1 << u"张三：您的金额为100"_s;
        QTest::newRow("row 2, a value holding a flag") << 2 << u"李四：您的金额为{金额}"_s;
        QTest::newRow("row 3, no name") << 3 << u"：您的金额为300"_s;
        QTest::newRow("record 0 keeps the flags") << 0 << written;
    }
    void packageForOneRow()
    {
        QFETCH(int, record);
        QFETCH(QString, text);
        // A fixed clock gives the package a time that does not change between runs.
        Clock::setNow([] { return QDateTime(QDate(2010, 3, 15), QTime(12, 0)); });
        auto editor = personalEditor();
        importPeople(*editor);
        child<QLineEdit>(*editor, u"subjectEdit"_s)->setText(u"账单"_s);
        child<QPlainTextEdit>(*editor, u"slideTextEdit"_s)->setPlainText(u"{姓名}：您的金额为{金额}"_s);
        Dialogs::clearShown();

        // The package goes to the host with no AutoID, the typed subject and product 108. Its text
        // part is compared in ANSI encoding.
        QVERIFY(editor->saveMms(record));
        QCOMPARE(messageTexts(), QStringList());
        QCOMPARE(m_host.received.size(), 1);
        const RMmspackBaseinfo &package = m_host.received.first();
        QCOMPARE(package.AutoID, QString());
        QCOMPARE(package.Title, u"账单"_s);
        QCOMPARE(package.PrdID, u"108"_s);
        QCOMPARE(textPartOf(package.Stream), Ansi::toAnsi(text));
        // Nothing is stored, the slides stay and no package file is left behind.
        QCOMPARE(draftRows(), 0);
        QCOMPARE(editor->slides()->count(), 1);
        QCOMPARE(editor->slides()->slide(1).text, u"{姓名}：您的金额为{金额}"_s);
        QVERIFY(!QFile::exists(AppPath + package.FileName));
    }

    // In personal mode, a slide with a picture and text of only two spaces is still saved, and the
    // spaces reach the text part unchanged.
    void blankTextGoesOutInPersonalMode()
    {
        auto editor = personalEditor();
        importPeople(*editor);
        child<QLineEdit>(*editor, u"subjectEdit"_s)->setText(u"s"_s);
        editor->setPicturePath(QStringLiteral(BRISVANE_TEST_DATA) + u"/mms/pictures/small_40x30.gif"_s);
        child<QPlainTextEdit>(*editor, u"slideTextEdit"_s)->setPlainText(u"  "_s);
        QVERIFY(editor->saveMms(1));
        QCOMPARE(textPartOf(m_host.received.first().Stream), QByteArray("  "));
    }

    // After confirmButton there are no messages, no package, no draft rows, and the editor stays
    // open with the button still enabled.
    void submitStopsAfterItsChecks()
    {
        auto editor = personalEditor();
        importPeople(*editor);
        child<QLineEdit>(*editor, u"subjectEdit"_s)->setText(u"s"_s);
        child<QPlainTextEdit>(*editor, u"slideTextEdit"_s)->setPlainText(u"{姓名}"_s);
        Dialogs::clearShown();
        click(*editor, u"confirmButton"_s);
        QCOMPARE(messageTexts(), QStringList());
        QVERIFY(editor->isVisible());
        QCOMPARE(m_host.received.size(), 0);
        QCOMPARE(draftRows(), 0);
        QVERIFY(child<QPushButton>(*editor, u"confirmButton"_s)->isEnabled());
    }
};

// Creates the application object and runs every private slot of the fixture as a test.
QTEST_MAIN(TestMmsFlagsWindows)
#include "tst_mms_flagwizard.moc"
