// The phrase windows on the login connection: the manager on the main window's phrase page,
// its type dialog and phrase editor, and the picker behind the compose window's "插入短语".

#include "ComposeWindow.h"
#include "DataModule.h"
#include "Dataset.h"
#include "Dialogs.h"
#include "ShownBoxes.h"
#include "LineInputDialog.h"
#include "Log.h"
#include "MainWindow.h"
#include "ModalDriver.h"
#include "PhraseBook.h"
#include "PhraseEditorDialog.h"
#include "PhraseManagerWindow.h"
#include "PhrasePickerDialog.h"
#include "ProgramEntry.h"
#include "ProgramState.h"
#include "Skin.h"
#include "TestFolder.h"
#include "ui_ComposeWindow.h"
#include "ui_LineInputDialog.h"
#include "ui_MainWindow.h"
#include "ui_PhraseEditorDialog.h"
#include "ui_PhraseManagerWindow.h"
#include "ui_PhrasePickerDialog.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Runs a prepared query on the login connection, binding the given values positionally in list
// order, and returns the first column of every row as text. When the query fails, the result is a
// single entry holding the error text in angle brackets, so a QCOMPARE against expected data fails
// and prints the database error instead of passing against an empty list.
QStringList column(const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(ADOConnection1());
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    QStringList list;
    if (!q.exec())
        return {u"<%1>"_s.arg(q.lastError().text())};
    while (q.next())
        list << q.value(0).toString();
    return list;
}

// Reads column 0 of the direct children only, in their current tree order; deeper levels are not
// visited, so callers pass the root to get the list of types.
QStringList childTexts(QTreeWidgetItem *root)
{
    QStringList list;
    for (int i = 0; i < root->childCount(); ++i)
        list << root->child(i)->text(0);
    return list;
}

// Reads column 0 of every row the view's model holds, top to bottom, so the result follows the
// model's order rather than what is scrolled into view.
QStringList gridTexts(QAbstractItemView *grid)
{
    QStringList list;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        list << grid->model()->index(r, 0).data().toString();
    return list;
}

} // namespace

// Each test starts from a fresh copy of the database opened in init; the manager window exists
// only after makeManager and is destroyed in cleanup before the connection it reads is closed.
// Modal dialogs are answered by handlers registered with ModalDriver before the click that opens
// them, because that click does not return until the dialog ends.
class TestPhrases : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<PhraseManagerWindow> m_manager;
    // Every text passed to the Log sink during the current test; init empties it so log assertions
    // count only this test's entries.
    QStringList m_log;

    // Valid only after makeManager; before that m_manager is null.
    Ui::PhraseManagerWindow *ui() { return m_manager->m_ui; }

    void makeManager()
    {
        m_manager = std::make_unique<PhraseManagerWindow>();
        m_manager->show();
        // Waiting for exposure lets later clicks, focus changes and wheel events reach a window
        // that is actually shown.
        QVERIFY(QTest::qWaitForWindowExposed(m_manager.get()));
    }

    void selectType(const QString &name)
    {
        const auto found = ui()->typeTree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        // Exactly one match is required, so a missing or duplicated type name fails here instead
        // of silently selecting the wrong node; making it current is what narrows the phrase grid
        // to that type, as managerShowsTypesAndAllPhrases checks.
        QCOMPARE(found.size(), 1);
        ui()->typeTree->setCurrentItem(found.first());
    }

    void addPhraseThroughEditor(const QString &type, const QString &text)
    {
        selectType(type);
        // The handler is registered before the add button is clicked because the editor runs
        // modally inside that click; ran is set once the handler has run, so the later check
        // proves the editor actually appeared.
        auto ran = ModalDriver::when<PhraseEditorDialog>([text](PhraseEditorDialog *editor) {
            editor->m_ui->phraseText->setPlainText(text);
            editor->m_ui->okButton->click();
        });
        ui()->addPhraseButton->click();
        QVERIFY(*ran);
    }

    // Data set shared by several tests: four types, of which "Abc" and "空类型" get no phrases, and
    // three phrases inserted in the order 节日, 问候, 节日, which is the order the unfiltered grids are
    // expected to list them.
    void seed()
    {
        PhraseBook book;
        QString error;
        for (const QString &t : {u"问候"_s, u"节日"_s, u"Abc"_s, u"空类型"_s})
            QVERIFY2(book.addType(t, &error), qPrintable(error));
        QVERIFY(book.showAll(&error));
        QVERIFY(book.addPhrase(u"节日"_s, u"新年快乐万事如意"_s, &error));
        QVERIFY(book.addPhrase(u"问候"_s, u"你好"_s, &error));
        QVERIFY(book.addPhrase(u"节日"_s, u"中秋快乐"_s, &error));
    }

private slots:
    void initTestCase()
    {
        // In test mode, message boxes are recorded for shownTexts and Dialogs::shown; the sink
        // captures the log lines whose codes some tests assert.
        Dialogs::setTestMode(true);
        Log::setSink([this](Log::Level, const QString &text) { m_log << text; });
    }

    void init()
    {
        // Clearing the recorded boxes first keeps each test's expectations limited to its own
        // messages.
        Dialogs::reset();
        m_log.clear();
        m_folder = std::make_unique<TestFolder>();
        // data.~db is copied to data.mdb before the connection is opened, so every test works on
        // its own unmodified database file.
        QVERIFY(QFile::copy(m_folder->filePath(u"data.~db"_s), m_folder->filePath(u"data.mdb"_s)));
        QString error;
        QVERIFY2(OpenADOConnection1(&error), qPrintable(error));
    }

    void cleanup()
    {
        // Order matters: the window goes first, then the connection is closed and removed by name,
        // and only then is the folder holding the database file deleted.
        m_manager.reset();
        const QString conn = QString::fromUtf16(LoginConnectionName);
        closeConnection(conn);
        QSqlDatabase::removeDatabase(conn);
        m_folder.reset();
    }

    void cleanupTestCase() { Log::setSink({}); }

    // The tree is expected in sorted name order ("Abc" before the Chinese names) although the
    // types were added in another order, while the grid keeps insertion order; the root stays
    // expanded.
    void managerShowsTypesAndAllPhrases()
    {
        seed();
        makeManager();
        QCOMPARE(m_manager->rootNode()->text(0), u"常用短语"_s);
        QCOMPARE(childTexts(m_manager->rootNode()), (QStringList{u"Abc"_s, u"空类型"_s, u"节日"_s, u"问候"_s}));
        QVERIFY(m_manager->rootNode()->isExpanded());
        QCOMPARE(ui()->phraseGrid->model()->headerData(0, Qt::Horizontal).toString(), u"短语内容"_s);
        QCOMPARE(gridTexts(ui()->phraseGrid), (QStringList{u"新年快乐万事如意"_s, u"你好"_s, u"中秋快乐"_s}));
        selectType(u"节日"_s);
        QCOMPARE(gridTexts(ui()->phraseGrid), (QStringList{u"新年快乐万事如意"_s, u"中秋快乐"_s}));
        // Making the root current again is expected to bring back all three phrases.
        ui()->typeTree->setCurrentItem(m_manager->rootNode());
        QCOMPARE(gridTexts(ui()->phraseGrid).size(), 3);
    }

    void addTypeTrimsTheName()
    {
        makeManager();
        QString caption;
        QString prompt;
        auto ran = ModalDriver::when<LineInputDialog>([&](LineInputDialog *d) {
            caption = d->windowTitle();
            prompt = d->m_ui->promptLabel->text();
            // The padded input "  问候 " must be stored and shown as "问候", with no message box along
            // the way.
            d->m_ui->inputEdit->insert(u"  问候 "_s);
            d->m_ui->okButton->click();
        });
        ui()->addTypeButton->click();
        QVERIFY(*ran);
        QCOMPARE(caption, u"新增常用短语类型"_s);
        QCOMPARE(prompt, u"请输入常用短语类型："_s);
        QCOMPARE(childTexts(m_manager->rootNode()), QStringList{u"问候"_s});
        QCOMPARE(column(u"select PhraseType from PhraseType"_s), QStringList{u"问候"_s});
        QVERIFY(shownTexts().isEmpty());
    }

    void emptyTypeNameIsRefusedAndCloseAddsNothing()
    {
        makeManager();
        bool stayedOpen = false;
        auto ran = ModalDriver::when<LineInputDialog>([&](LineInputDialog *d) {
            // Only spaces are typed; OK is expected to keep the dialog open behind an information
            // box, and closing it afterwards must add no type.
            QTest::keyClicks(d->m_ui->inputEdit, u"   "_s);
            d->m_ui->okButton->click();
            stayedOpen = d->isVisible();
            d->close();
        });
        ui()->addTypeButton->click();
        QVERIFY(*ran);
        QVERIFY(stayedOpen);
        QCOMPARE(shownTexts(), QStringList{u"内容不能为空！"_s});
        QCOMPARE(Dialogs::shown().first().icon, Dialogs::Information);
        QCOMPARE(m_manager->rootNode()->childCount(), 0);
        QVERIFY(column(u"select PhraseType from PhraseType"_s).isEmpty());
    }

    void existingTypeInAnotherCaseFails()
    {
        PhraseBook book;
        QString error;
        QVERIFY(book.addType(u"Greeting"_s, &error));
        makeManager();
        bool stayedOpen = false;
        auto ran = ModalDriver::when<LineInputDialog>([&stayedOpen](LineInputDialog *d) {
            // A name differing from the stored "Greeting" only in letter case must be refused: one
            // warning box, exactly one log line with code 24401, and the tree unchanged.
            d->m_ui->inputEdit->setText(u"greeting"_s);
            d->m_ui->okButton->click();
            // The name that could not be stored stays for another try.
            stayedOpen = d->isVisible() && d->m_ui->inputEdit->text() == u"greeting"_s;
            d->close();
        });
        ui()->addTypeButton->click();
        QVERIFY(*ran);
        QVERIFY(stayedOpen);
        QCOMPARE(shownTexts(), QStringList{u"添加短语类型失败！"_s});
        QCOMPARE(Dialogs::shown().first().icon, Dialogs::Warning);
        QCOMPARE(m_log.size(), 1);
        QVERIFY(m_log.first().startsWith(u"Code:24401,执行[TFrm_CommonPhrase.BtnAddTypeClick]时发生错误,"_s));
        QCOMPARE(childTexts(m_manager->rootNode()), QStringList{u"Greeting"_s});
    }

    void commandsNeedTheirSelection()
    {
        makeManager();
        // With the root current and no types or phrases in the database, each of the four commands
        // must only show its own prompt box, in click order.
        ui()->typeTree->setCurrentItem(m_manager->rootNode());
        ui()->addPhraseButton->click();
        ui()->deleteTypeButton->click();
        ui()->editPhraseButton->click();
        ui()->deletePhraseButton->click();
        QCOMPARE(shownTexts(), (QStringList{u"请选择短语类型！"_s, u"请选择要删除的常用短语类型！"_s,
                                            u"请选择要修改的短语！"_s, u"请选择要删除的短语！"_s}));
        const auto boxes = Dialogs::shown();
        // Only the delete-type prompt (information) and the edit-phrase prompt (warning) have
        // their icons checked; all four share one caption.
        QCOMPARE(boxes.at(1).icon, Dialogs::Information);
        QCOMPARE(boxes.at(2).icon, Dialogs::Warning);
        for (const auto &b : boxes)
            QCOMPARE(b.caption, u"提示"_s);
    }

    void emptyPhraseIsRefusedAndWritesNothing()
    {
        PhraseBook book;
        QString error;
        QVERIFY(book.addType(u"问候"_s, &error));
        makeManager();
        selectType(u"问候"_s);
        QString caption;
        bool stayedOpen = false;
        auto ran = ModalDriver::when<PhraseEditorDialog>([&](PhraseEditorDialog *editor) {
            caption = editor->windowTitle();
            // Text made of a space, a newline and a space counts as empty: the editor stays open,
            // and after cancelling nothing is written to Phrase or shown in the grid.
            editor->m_ui->phraseText->setPlainText(u" \n "_s);
            editor->m_ui->okButton->click();
            stayedOpen = editor->isVisible();
            editor->m_ui->cancelButton->click();
        });
        ui()->addPhraseButton->click();
        QVERIFY(*ran);
        QCOMPARE(caption, u"添加短语"_s);
        QVERIFY(stayedOpen);
        QCOMPARE(shownTexts(), QStringList{u"短语内容不能为空！"_s});
        QVERIFY(column(u"select PhraseContent from Phrase"_s).isEmpty());
        QCOMPARE(ui()->phraseGrid->model()->rowCount(), 0);
    }

    void addEditAndDeleteAPhrase()
    {
        PhraseBook book;
        QString error;
        QVERIFY(book.addType(u"节日"_s, &error));
        makeManager();
        addPhraseThroughEditor(u"节日"_s, u"新年快乐万事如意"_s);
        // Adding the same text twice stores two rows, so duplicates are allowed; the grid's
        // current row then moves to the newer one, row 1.
        addPhraseThroughEditor(u"节日"_s, u"新年快乐万事如意"_s);
        QCOMPARE(column(u"select PhraseType from Phrase"_s), (QStringList{u"节日"_s, u"节日"_s}));
        QCOMPARE(gridTexts(ui()->phraseGrid).size(), 2);
        QCOMPARE(ui()->phraseGrid->currentIndex().row(), 1);

        // The editor edits; the window writes on "确定" only, and only the current row.
        QString shownText;
        // The editor is filled from the current row; changing its text and cancelling must leave
        // both rows as they were.
        auto ran = ModalDriver::when<PhraseEditorDialog>([&](PhraseEditorDialog *editor) {
            shownText = editor->text();
            editor->m_ui->phraseText->setPlainText(u"万事如意"_s);
            editor->m_ui->cancelButton->click();
        });
        ui()->editPhraseButton->click();
        QVERIFY(*ran);
        QCOMPARE(shownText, u"新年快乐万事如意"_s);
        QCOMPARE(column(u"select PhraseContent from Phrase order by ID"_s),
                 (QStringList{u"新年快乐万事如意"_s, u"新年快乐万事如意"_s}));
        // Confirming with OK rewrites only the current row, the newer one when ordered by ID,
        // leaving the older duplicate untouched.
        ran = ModalDriver::when<PhraseEditorDialog>([](PhraseEditorDialog *editor) {
            QCOMPARE(editor->windowTitle(), u"修改短语"_s);
            editor->m_ui->phraseText->setPlainText(u"万事如意"_s);
            editor->m_ui->okButton->click();
        });
        ui()->editPhraseButton->click();
        QVERIFY(*ran);
        QCOMPARE(column(u"select PhraseContent from Phrase order by ID"_s),
                 (QStringList{u"新年快乐万事如意"_s, u"万事如意"_s}));

        // Delete asks with the cut text; Enter alone keeps the row.
        ui()->phraseGrid->setCurrentIndex(ui()->phraseGrid->model()->index(0, 0));
        ui()->deletePhraseButton->click();
        // The prompt quotes the phrase cut to its first four characters plus "...": "新年快乐万事如意"
        // becomes "新年快乐...". Cancel is the default button and no answer is queued, so the box
        // takes that default and the first click deletes nothing.
        QCOMPARE(shownTexts(), QStringList{u"确定要删除选择的常用短语 “新年快乐...” 吗？"_s});
        QCOMPARE(Dialogs::shown().first().buttons, Dialogs::OkCancel);
        QCOMPARE(Dialogs::shown().first().defaultButton, int(Dialogs::IdCancel));
        QCOMPARE(column(u"select count(*) from Phrase"_s), QStringList{u"2"_s});
        // The queued OK answers the next box, so this second click removes row 0 from both the
        // table and the grid.
        Dialogs::queueAnswer(Dialogs::IdOk);
        ui()->deletePhraseButton->click();
        QCOMPARE(column(u"select PhraseContent from Phrase"_s), QStringList{u"万事如意"_s});
        QCOMPARE(gridTexts(ui()->phraseGrid), QStringList{u"万事如意"_s});
    }

    void deletingATypeTakesItsPhrases()
    {
        PhraseBook book;
        QString error;
        // A type name containing an apostrophe exercises both the delete prompt and the deletion
        // itself with a quote character in the name.
        QVERIFY(book.addType(u"O'Neil"_s, &error));
        QVERIFY(book.addType(u"问候"_s, &error));
        QVERIFY(book.showAll(&error));
        QVERIFY(book.addPhrase(u"O'Neil"_s, u"Hi O'Neil"_s, &error));
        QVERIFY(book.addPhrase(u"问候"_s, u"你好"_s, &error));
        makeManager();
        selectType(u"O'Neil"_s);
        ui()->deleteTypeButton->click();
        // The first click, answered by the default Cancel, must leave both types in the tree.
        QCOMPARE(shownTexts(), QStringList{u"确定要删除“O'Neil”的所有内容吗？"_s});
        QCOMPARE(Dialogs::shown().first().defaultButton, int(Dialogs::IdCancel));
        QCOMPARE(childTexts(m_manager->rootNode()).size(), 2);
        Dialogs::queueAnswer(Dialogs::IdOk);
        ui()->deleteTypeButton->click();
        QCOMPARE(childTexts(m_manager->rootNode()), QStringList{u"问候"_s});
        QCOMPARE(column(u"select PhraseType from PhraseType"_s), QStringList{u"问候"_s});
        QCOMPARE(column(u"select PhraseContent from Phrase"_s), QStringList{u"你好"_s});
        // The grid lists every phrase again, and the tree says so.
        QCOMPARE(ui()->typeTree->currentItem(), m_manager->rootNode());
        QCOMPARE(gridTexts(ui()->phraseGrid), QStringList{u"你好"_s});
    }

    void wheelMovesTheGridCursor()
    {
        seed();
        makeManager();
        QTableView *grid = ui()->phraseGrid;
        QApplication::setActiveWindow(m_manager.get());
        grid->setFocus();
        // Focus moves only once the window is active, so the test waits for it before sending
        // wheel events.
        QVERIFY(QTest::qWaitFor([grid] { return grid->hasFocus(); }));
        QCOMPARE(grid->currentIndex().row(), 0);
        // Sends a wheel event straight to the viewport with a vertical angle delta and no pixel
        // delta; one notch is 120, and a negative value turns towards the user.
        auto turn = [grid](int delta) {
            const QPointF pos(10, 10);
            QWheelEvent wheel(pos, grid->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(grid->viewport(), &wheel);
        };
        // Two notches down move the current row from 0 to 2, which also makes the book's current
        // text the third phrase; one notch up returns to row 1.
        turn(-120);
        turn(-120);
        QCOMPARE(grid->currentIndex().row(), 2);
        QCOMPARE(m_manager->book()->currentText(), u"中秋快乐"_s);
        turn(120);
        QCOMPARE(grid->currentIndex().row(), 1);
        // Without the focus the wheel scrolls as usual and the cursor stays.
        ui()->typeTree->setFocus();
        QVERIFY(QTest::qWaitFor([grid] { return !grid->hasFocus(); }));
        turn(-120);
        QCOMPARE(grid->currentIndex().row(), 1);
    }

    void phrasePageIsMadeOnceAndKept()
    {
        auto *main = new MainWindow;
        const std::unique_ptr<MainWindow> owner(main);
        // The global manager pointer must be empty before the first showing, since the window is
        // created on demand.
        QVERIFY(!g_phraseManager);
        main->showPhrasePage(nullptr);
        QPointer<PhraseManagerWindow> first = g_phraseManager;
        QVERIFY(first);
        QCOMPARE(first->parentWidget(), main->m_ui->phrasePage);
        // The first showing must create the manager inside phrasePage and switch the page stack to
        // index 6; the QPointer would turn null if that window were deleted.
        QCOMPARE(main->m_ui->pages->currentIndex(), 6);
        QVERIFY(main->skinData->isRegistered(first));
        main->m_ui->pages->setCurrentIndex(5);
        // Switching away and then using the toolbar command must reuse the same window rather than
        // make another.
        main->phrasesFromToolBar(nullptr);
        QCOMPARE(g_phraseManager, first);
        QCOMPARE(main->m_ui->pages->currentIndex(), 6);
    }

    void pickerOffersTypesAndInserts()
    {
        seed();
        // The picker is a local object that the compose window reaches through g_phrasePicker; the
        // product globals are filled so the compose window has a product to select.
        installWindowHooks();
        PhrasePickerDialog picker;
        g_phrasePicker = &picker;
        ProductInfos = {ProductInfo{u"1001"_s, u"10011"_s, u"0"_s}};
        ProductDetail sms;
        sms.productId = u"1001"_s;
        sms.name = u"行业短信"_s;
        sms.productType = 1;
        ProductDetails = {sms};
        ProductList = {u"1001: 行业短信"_s};
        ComposeWindow compose;
        compose.show();
        compose.m_ui->productCombo->setCurrentIndex(0);
        // The existing text is expected to be replaced, not extended: after inserting, the message
        // holds only the chosen phrase.
        compose.messageText->setPlainText(u"原来的内容"_s);

        // All phrases, then those of a type; "插入" takes the current one.
        QStringList types;
        QStringList all;
        QStringList festival;
        auto ran = ModalDriver::when<PhrasePickerDialog>([&](PhrasePickerDialog *d) {
            QCOMPARE(d->windowTitle(), u"插入短语"_s);
            for (int i = 0; i < d->m_ui->typeCombo->count(); ++i)
                types << d->m_ui->typeCombo->itemText(i);
            all = gridTexts(d->m_ui->phraseGrid);
            d->m_ui->typeCombo->setCurrentIndex(d->m_ui->typeCombo->findText(u"节日"_s));
            festival = gridTexts(d->m_ui->phraseGrid);
            // Row 1 of the list filtered to 节日 is "中秋快乐", the phrase expected in the message
            // afterwards.
            d->m_ui->phraseGrid->setCurrentIndex(d->m_ui->phraseGrid->model()->index(1, 0));
            d->m_ui->insertButton->click();
        });
        compose.m_ui->insertPhraseButton->click();
        QVERIFY(*ran);
        // The combo offers an all-phrases entry first, then the types in the same sorted order as
        // the manager's tree.
        QCOMPARE(types, (QStringList{u"<显示全部>"_s, u"Abc"_s, u"空类型"_s, u"节日"_s, u"问候"_s}));
        QCOMPARE(all, (QStringList{u"新年快乐万事如意"_s, u"你好"_s, u"中秋快乐"_s}));
        QCOMPARE(festival, (QStringList{u"新年快乐万事如意"_s, u"中秋快乐"_s}));
        QCOMPARE(compose.messageText->toPlainText(), u"中秋快乐"_s);

        // A type without phrases, or cancelling, leaves the text as it is; the next showing
        // starts again from all phrases and offers a type added meanwhile.
        PhraseBook book;
        // A type added after the first showing must appear in the combo at the next showing, which
        // must also start again from index 0.
        QString error;
        QVERIFY(book.addType(u"新类型"_s, &error));
        int indexAtShow = -1;
        ran = ModalDriver::when<PhrasePickerDialog>([&](PhrasePickerDialog *d) {
            indexAtShow = d->m_ui->typeCombo->currentIndex();
            types.clear();
            for (int i = 0; i < d->m_ui->typeCombo->count(); ++i)
                types << d->m_ui->typeCombo->itemText(i);
            d->m_ui->typeCombo->setCurrentIndex(d->m_ui->typeCombo->findText(u"空类型"_s));
            d->m_ui->insertButton->click();
        });
        compose.m_ui->insertPhraseButton->click();
        QVERIFY(*ran);
        QCOMPARE(indexAtShow, 0);
        QVERIFY(types.contains(u"新类型"_s));
        QCOMPARE(compose.messageText->toPlainText(), u"中秋快乐"_s);
        ran = ModalDriver::when<PhrasePickerDialog>([](PhrasePickerDialog *d) { d->m_ui->cancelButton->click(); });
        compose.m_ui->insertPhraseButton->click();
        QVERIFY(*ran);
        QCOMPARE(compose.messageText->toPlainText(), u"中秋快乐"_s);
        // g_phrasePicker refers to the local picker, which is destroyed when this function
        // returns, so it is cleared first; ComposeWindow's two static members are reset as well.
        g_phrasePicker = nullptr;
        ComposeWindow::phrasePicker = {};
        ComposeWindow::sentContentDialog = {};
    }
};

QTEST_MAIN(TestPhrases)
#include "tst_phrases.moc"
