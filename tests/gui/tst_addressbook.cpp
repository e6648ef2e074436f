// The old address book's windows over a real database: the book itself shown with its tree and
// list, the search dialog driven through the window, the contact card (invalid number, no
// birthday without a picked day, a group change), the group delete from the tree, and the
// workbook export window with its refusals.

#include "AddressBookWindow.h"
#include "ContactCardDialog.h"
#include "ContactExcelExportWindow.h"
#include "ContactSearchDialog.h"
#include "DataModule.h"
#include "Dataset.h"
#include "Dialogs.h"
#include "MemberImportWizard.h"
#include "MemberFixture.h"
#include "ModalDriver.h"
#include "ProgramDatabase.h"
#include "ProgramState.h"
#include "ShownBoxes.h"
#include "TableRows.h"
#include "TableSource.h"
#include "XlsReadBack.h"
#include "TestFolder.h"
#include "WorkbookParts.h"
#include "ThreeWayChoiceDialog.h"
#include "ui_AddressBookWindow.h"
#include "ui_ContactCardDialog.h"
#include "ui_ContactExcelExportWindow.h"
#include "ui_ContactSearchDialog.h"
#include "ui_MemberImportWizard.h"
#include "ui_ThreeWayChoiceDialog.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSqlQuery>
#include <QJsonArray>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace MemberFixture;

namespace {

// The mobiles the list shows, in order.
QStringList listedMobiles(QTreeWidget *list)
{
    // Reads column 0 of each top-level row, top to bottom. Sub-items are ignored.
    QStringList mobiles;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        mobiles << list->topLevelItem(i)->text(0);
    return mobiles;
}

// A statement selecting rows of the 17 titled fields (less any left out), values "r<row>c<col>".
QString sheetSource(int rows, const QString &leftOut = QString())
{
    // The titles come from ContactSheetExport::titles(), so the columns follow the export window's
    // own list.
    QStringList selects;
    const QStringList titles = ContactSheetExport::titles();
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        for (int c = 0; c < titles.size(); ++c) {
            // A left-out title is skipped without renumbering. Each value keeps the number of its
            // title's position, for example "r0c16".
            if (titles.at(c) == leftOut)
                continue;
            // For sheetSource(2), row 0 is "SELECT '01380000000' AS "<title 0>", 'r0c1' AS ...".
            // Row 1 has "NULL" in column 11, and the rows are joined with UNION ALL.
            QString value = u"'r%1c%2'"_s.arg(r).arg(c);
            if (c == 0)
                value = u"'0138000000%1'"_s.arg(r);  // a leading zero: text, not a number
            else if (c == 11 && r == 1)
                value = u"NULL"_s;
            cells << value + u" AS \""_s + titles.at(c) + u'"';
        }
        selects << u"SELECT "_s + cells.join(u", "_s);
    }
    // sheetSource(0) gives an empty statement.
    return selects.join(u" UNION ALL "_s);
}

} // namespace

// The database is opened once for the run. init rebuilds both tables and a new window before each
// test, so each test starts from the same seven contacts in four groups.
class TestAddressBook : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    // Opened once in initTestCase on the test folder and closed in cleanupTestCase.
    ProgramDatabase m_database;
    std::unique_ptr<AddressBookWindow> m_window;
    // Borrowed from m_window and replaced together with it in init.
    Ui::AddressBookWindow *m_ui = nullptr;
    // A fresh output folder per test. excelWindowRefusals relies on it holding only the file that
    // test writes.
    std::unique_ptr<QTemporaryDir> m_work;

    void showBook()
    {
        // The window is shown at a fixed size and the test waits until it is exposed. The
        // isVisible checks on dialogs and actions depend on it being on screen.
        m_window->resize(780, 460);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void selectGroup(int id)
    {
        // -1 stands for the root, which is top-level item 0 with id -1. Any other id is found in
        // the tree with groupItem, and making the item current is what loads the contact list.
        QTreeWidgetItem *item = id == -1 ? m_ui->groupTree->topLevelItem(0) : groupItem(m_ui->groupTree, id);
        QVERIFY(item);
        m_ui->groupTree->setCurrentItem(item);
    }
    int addContact(const QString &name, const QString &mobile, int group, const QString &company = QString())
    {
        // addMember comes from MemberFixture. The company is set afterwards only when one is
        // given.
        const int id = addMember(name, mobile, group);
        if (!company.isEmpty())
            exec(u"UPDATE LinkMan SET Coname = ? WHERE Id = ?"_s, {company, id});
        return id;
    }

private slots:
    void initTestCase()
    {
        Dialogs::setTestMode(true);
        // The patterns accept mobiles of 11 digits starting 13 to 19, so 13900000077 passes and
        // the 7-digit 1380000 does not. Fixed numbers must start with 0 and have 12 digits.
        MobileRegExpr.setExpression(u"^1[3-9]\\d{9}$"_s);
        XltRegExpr.setExpression(u"^0\\d{11}$"_s);
        m_folder = std::make_unique<TestFolder>(true);
        QVERIFY(m_folder->isValid());
        // open returns an error text, which is empty on success and printed on failure.
        const QString error = m_database.open(*m_folder);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void init()
    {
        Dialogs::reset();
        m_work = std::make_unique<QTemporaryDir>();
        // Both tables are cleared and refilled so each test sees the same rows and ids.
        QVERIFY(exec(u"DELETE FROM LinkMan"_s));
        QVERIFY(exec(u"DELETE FROM LinkGrp"_s));
        // Groups 10 and 20 are top-level, with parent -1. Group 11 sits under 10, and 12 under 11.
        QVERIFY(addGroup(10, u"客户"_s, -1));
        QVERIFY(addGroup(11, u"北区"_s, 10));
        QVERIFY(addGroup(12, u"北一"_s, 11));
        QVERIFY(addGroup(20, u"同事"_s, -1));
        // Group 10 gets four contacts, group 20 two and group 12 one. The names and companies
        // serve the search cases: two rows named 张三, an apostrophe in O'Neil, and companies a%b
        // and axb.
        addContact(u"张三"_s, u"13800000001"_s, 10);
        addContact(u"小张"_s, u"13800000002"_s, 10);
        addContact(u"张三"_s, u"13800000003"_s, 10);
        addContact(u"O'Neil"_s, u"13800000004"_s, 10, u"a%b"_s);
        addContact(u"张四"_s, u"13800000005"_s, 20);
        addContact(u"李"_s, u"13800000006"_s, 20, u"axb"_s);
        addContact(u"深"_s, u"13800000012"_s, 12);
        // The window is built after the rows exist, from the refilled tables.
        m_window = std::make_unique<AddressBookWindow>();
        m_ui = m_window->m_ui;
    }

    void cleanup()
    {
        m_window.reset();
        // The guarded pointers may be null when no card or search dialog was made. Deleting null
        // does nothing.
        delete g_contactCardDialog.data();
        delete g_contactSearchDialog.data();
    }

    void cleanupTestCase()
    {
        m_database.close();
    }

    void showsTheBook()
    {
        showBook();
        QCOMPARE(m_window->windowTitle(), u"会员管理"_s);
        QVERIFY(m_window->windowFlags() & Qt::FramelessWindowHint);
        QTreeWidgetItem *root = m_ui->groupTree->topLevelItem(0);
        // The root has id -1 and is current at first. Its two children are groups 10 and 20, and
        // 北一 is found three levels down with its parent expanded.
        QCOMPARE(root->text(0), u"名片薄"_s);
        QCOMPARE(root->data(0, Qt::UserRole).toInt(), -1);
        QCOMPARE(m_ui->groupTree->currentItem(), root);
        QCOMPARE(root->childCount(), 2);
        QCOMPARE(root->child(0)->child(0)->child(0)->text(0), u"北一"_s);
        QVERIFY(root->child(0)->child(0)->isExpanded());
        // Nothing is listed until a group is chosen.
        QCOMPARE(m_ui->contactList->topLevelItemCount(), 0);
        QStringList headings;
        for (int c = 0; c < m_ui->contactList->columnCount(); ++c)
            headings << m_ui->contactList->headerItem()->text(c);
        QCOMPARE(headings, (QStringList{u"移动电话"_s, u"姓名"_s, u"生日"_s, u"公司名称"_s, u"公司电话"_s}));
        // The action for a new top-level group is hidden in this window.
        QVERIFY(!m_ui->newRootGroupAction->isVisible());

        selectGroup(20);
        // Group 20's contacts in table order, with the first row made current and unticked.
        QCOMPARE(listedMobiles(m_ui->contactList), (QStringList{u"13800000005"_s, u"13800000006"_s}));
        QTreeWidgetItem *first = m_ui->contactList->topLevelItem(0);
        QCOMPARE(m_ui->contactList->currentItem(), first);
        QCOMPARE(first->checkState(0), Qt::Unchecked);
        QCOMPARE(first->text(1), u"张四"_s);
        // The select-all tick checks every row. After the first row is unticked by hand, invert
        // flips both rows: the first becomes checked and the second unchecked.
        m_ui->selectAllCheck->click();
        QCOMPARE(m_ui->contactList->topLevelItem(1)->checkState(0), Qt::Checked);
        first->setCheckState(0, Qt::Unchecked);
        m_ui->invertSelectionCheck->click();
        QCOMPARE(first->checkState(0), Qt::Checked);
        QCOMPARE(m_ui->contactList->topLevelItem(1)->checkState(0), Qt::Unchecked);

        // The tree menu: no delete (nor rename) on the root.
        QMenu *menu = m_window->findChild<QMenu *>();
        QVERIFY(menu);
        selectGroup(-1);
        emit menu->aboutToShow();
        QVERIFY(!m_ui->deleteGroupAction->isEnabled());
        QVERIFY(!m_ui->renameGroupAction->isEnabled());
        // Delete on the root must change nothing: all four groups remain.
        m_window->deleteGroup();
        QCOMPARE(scalar(u"SELECT count(*) FROM LinkGrp"_s).toInt(), 4);
        selectGroup(10);
        emit menu->aboutToShow();
        QVERIFY(m_ui->deleteGroupAction->isEnabled());
    }

    void search_data()
    {
        QTest::addColumn<int>("group");
        // A null string, from the default QString "off", leaves that box unticked. An empty but
        // non-null string would tick it with no text.
        QTest::addColumn<QStringList>("criteria");  // name, mobile, company, remark; null = not ticked
        QTest::addColumn<bool>("exact");
        QTest::addColumn<QStringList>("expected");
        const QString off;
        // 张 as a start matches 张三 twice and 张四, but not 小张. From the root, all groups are
        // searched; in group 10, only its own rows are.
        QTest::newRow("name 张 from the start, root")
            << -1 << QStringList{u"张"_s, off, off, off} << false
            << QStringList{u"13800000001"_s, u"13800000003"_s, u"13800000005"_s};
        QTest::newRow("name 张 from the start, group") << 10 << QStringList{u"张"_s, off, off, off} << false
                                                       << QStringList{u"13800000001"_s, u"13800000003"_s};
        QTest::newRow("name and mobile exact") << -1 << QStringList{u"张三"_s, u"13800000001"_s, off, off} << true
                                               << QStringList{u"13800000001"_s};
        // With nothing ticked, the search gives the plain list. For group 10 that is its four rows
        // without group 12's contact; for the root it is all seven.
        QTest::newRow("no tick: the group's list")
            << 10 << QStringList{off, off, off, off} << false
            << QStringList{u"13800000001"_s, u"13800000002"_s, u"13800000003"_s, u"13800000004"_s};
        QTest::newRow("no tick: the root's list")
            << -1 << QStringList{off, off, off, off} << true
            << QStringList{u"13800000001"_s, u"13800000002"_s, u"13800000003"_s, u"13800000004"_s,
                           u"13800000005"_s, u"13800000006"_s, u"13800000012"_s};
        QTest::newRow("apostrophe exact") << -1 << QStringList{u"O'Neil"_s, off, off, off} << true
                                          << QStringList{u"13800000004"_s};
        QTest::newRow("apostrophe from the start") << -1 << QStringList{u"O'"_s, off, off, off} << false
                                                   << QStringList{u"13800000004"_s};
        // % and _ must match only themselves. "a%" finds company a%b, and "a_" finds nothing, even
        // though axb would match _ as a wildcard.
        QTest::newRow("percent is literal") << -1 << QStringList{off, off, u"a%"_s, off} << false
                                            << QStringList{u"13800000004"_s};
        QTest::newRow("underscore is literal") << -1 << QStringList{off, off, u"a_"_s, off} << false << QStringList{};
        // Tab, trailing blank and line end are stripped before the exact match, so both 张三 rows
        // are found.
        QTest::newRow("pasted with blanks and a line end") << -1 << QStringList{u"\t张三 \n"_s, off, off, off} << true
                                                           << QStringList{u"13800000001"_s, u"13800000003"_s};
    }

    void search()
    {
        QFETCH(int, group);
        QFETCH(QStringList, criteria);
        QFETCH(bool, exact);
        QFETCH(QStringList, expected);
        showBook();
        selectGroup(group);
        auto ran = ModalDriver::when<ContactSearchDialog>([&](ContactSearchDialog *d) {
            // Each showing starts clear.
            const bool clear = !d->m_ui->nameCheck->isChecked() && d->m_ui->nameEdit->text().isEmpty();
            QCheckBox *checks[] = {d->m_ui->nameCheck, d->m_ui->mobileCheck, d->m_ui->companyCheck, d->m_ui->remarkCheck};
            // Only non-null criteria are ticked and filled. Index 3, the remark, is a plain-text
            // editor.
            for (int k = 0; k < 4; ++k) {
                if (criteria.at(k).isNull())
                    continue;
                checks[k]->setChecked(true);
                if (k == 0)
                    d->m_ui->nameEdit->setText(criteria.at(k));
                else if (k == 1)
                    d->m_ui->mobileEdit->setText(criteria.at(k));
                else if (k == 2)
                    d->m_ui->companyEdit->setText(criteria.at(k));
                else
                    d->m_ui->remarkEdit->setPlainText(criteria.at(k));
            }
            (exact ? d->m_ui->exactMatchRadio : d->m_ui->prefixMatchRadio)->setChecked(true);
            if (clear)
                d->m_ui->searchButton->click();
            else
                d->reject();
        });
        m_window->search();
        // ran is set only if the dialog came up during search().
        QVERIFY(*ran);
        QCOMPARE(listedMobiles(m_ui->contactList), expected);
        // A second showing starts with no tick: the plain list.
        auto again = ModalDriver::when<ContactSearchDialog>([](ContactSearchDialog *d) {
            if (!d->m_ui->nameCheck->isChecked() && d->m_ui->nameEdit->text().isEmpty())
                d->m_ui->searchButton->click();
            else
                d->reject();
        });
        m_window->search();
        QVERIFY(*again);
        // The second, untouched search gives the plain list again: 7 rows for the root and 4 for
        // group 10.
        QCOMPARE(listedMobiles(m_ui->contactList).size(), group == -1 ? 7 : 4);
    }

    void newCardRefusesInvalidNumberAndStoresNoBirthday()
    {
        showBook();
        selectGroup(20);
        bool stayedOpen = false;
        auto ran = ModalDriver::when<ContactCardDialog>([&](ContactCardDialog *d) {
            QCOMPARE(d->windowTitle(), u"编辑号码"_s);
            // A new card shows the continuous-entry tick, an empty birthday and the selected
            // group's name.
            QVERIFY(d->m_ui->continuousCheck->isVisible());
            QVERIFY(d->m_ui->birthdayEdit->text().isEmpty());
            QCOMPARE(d->m_ui->groupNameEdit->text(), u"同事"_s);
            d->m_ui->mobileEdit->setText(u"1380000"_s);
            // The invalid mark appears as soon as the text fails MobileRegExpr.
            QVERIFY(d->m_ui->invalidMark->isVisible());
            d->m_ui->saveButton->click();
            // Saving an invalid number must keep the card open and show exactly one box. The
            // second save, with a valid number, closes it.
            stayedOpen = d->isVisible();
            d->m_ui->mobileEdit->setText(u"13900000077"_s);
            QVERIFY(d->m_ui->validMark->isVisible());
            // The name is saved trimmed, as 新人.
            d->m_ui->nameEdit->setText(u" 新人 "_s);
            d->m_ui->saveButton->click();
        });
        m_window->newCard();
        QVERIFY(*ran);
        QVERIFY(stayedOpen);
        const QList<Dialogs::Record> boxes = Dialogs::shown();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().text, u"非法的移动电话！"_s);
        QCOMPARE(boxes.first().caption, u"提示"_s);
        QCOMPARE(scalar(u"SELECT Lname FROM LinkMan WHERE Mobile = '13900000077'"_s).toString(), u"新人"_s);
        // No day was picked, so Birthday is stored as NULL, and the contact gets the selected
        // group 20.
        QVERIFY(scalar(u"SELECT Birthday FROM LinkMan WHERE Mobile = '13900000077'"_s).isNull());
        QCOMPARE(scalar(u"SELECT GroupId FROM LinkMan WHERE Mobile = '13900000077'"_s).toInt(), 20);
        // The new contact is added to the end of the shown list.
        QCOMPARE(listedMobiles(m_ui->contactList).last(), u"13900000077"_s);
    }

    void newCardOnTheRootIsRefused()
    {
        showBook();
        selectGroup(-1);
        m_window->newCard();
        // A new card on the root is refused with one box and no card is opened.
        QCOMPARE(shownTexts(), QStringList{u"请先选择对应的名片目录,在新建用户卡片!"_s});
    }

    void pickedBirthdayIsStored_data()
    {
        QTest::addColumn<QDate>("picked");
        QTest::addColumn<QVariant>("stored");
        // A picked day is stored as "yyyy-MM-dd" text. 31 December 1899 is stored as NULL, like no
        // day at all.
        QTest::newRow("a day") << QDate(1980, 5, 6) << QVariant(u"1980-05-06"_s);
        QTest::newRow("a day of 1899") << QDate(1899, 12, 31) << QVariant();
    }

    void pickedBirthdayIsStored()
    {
        QFETCH(QDate, picked);
        QFETCH(QVariant, stored);
        showBook();
        selectGroup(20);
        auto ran = ModalDriver::when<ContactCardDialog>([&](ContactCardDialog *d) {
            d->m_ui->mobileEdit->setText(u"13900000088"_s);
            d->m_ui->birthdayEdit->chooseDate(picked);
            d->m_ui->saveButton->click();
        });
        m_window->newCard();
        QVERIFY(*ran);
        const QVariant birthday = scalar(u"SELECT Birthday FROM LinkMan WHERE Mobile = '13900000088'"_s);
        // A null expected value means the column must be NULL. Otherwise the stored text must
        // match.
        QCOMPARE(birthday.isNull(), !stored.isValid());
        if (stored.isValid())
            QCOMPARE(birthday.toString(), stored.toString());
    }

    void groupChangedOnTheCardLeavesTheList()
    {
        showBook();
        selectGroup(10);
        // Row 1 of group 10 is 小张. Editing shows the card without the continuous-entry tick.
        QTreeWidgetItem *row = m_ui->contactList->topLevelItem(1);
        QCOMPARE(row->text(0), u"13800000002"_s);
        m_ui->contactList->setCurrentItem(row);
        auto ran = ModalDriver::when<ContactCardDialog>([](ContactCardDialog *d) {
            QVERIFY(!d->m_ui->continuousCheck->isVisible());
            QCOMPARE(d->m_ui->nameEdit->text(), u"小张"_s);
            QCOMPARE(d->m_ui->groupNameEdit->text(), u"客户"_s);
            // Four group entries in tree order. Entry 2 is 北一, indented six spaces, and entry 3 is
            // 同事 with id 20.
            const QList<ContactCardDialog::GroupEntry> entries = d->groupEntries();
            QCOMPARE(entries.size(), 4);
            QCOMPARE(entries.at(2).caption, u"      北一"_s);
            // Moving the contact to group 20 and saving removes its row from group 10's list,
            // leaving three.
            d->chooseGroup(entries.at(3).caption, entries.at(3).id);
            d->m_ui->saveButton->click();
        });
        m_window->editCard();
        QVERIFY(*ran);
        QCOMPARE(listedMobiles(m_ui->contactList),
                 (QStringList{u"13800000001"_s, u"13800000003"_s, u"13800000004"_s}));
        QCOMPARE(scalar(u"SELECT GroupId FROM LinkMan WHERE Mobile = '13800000002'"_s).toInt(), 20);
    }

    void goneContactIsNeitherShownNorDeleted()
    {
        showBook();
        selectGroup(10);
        m_ui->contactList->setCurrentItem(m_ui->contactList->topLevelItem(0));
        // The contact is deleted behind the window while its row is still current.
        QVERIFY(exec(u"DELETE FROM LinkMan WHERE Mobile = '13800000001'"_s));
        auto ran = ModalDriver::when<ContactCardDialog>([](ContactCardDialog *d) { d->reject(); });
        m_window->editCard();
        // editCard must open no card for a row that is gone. It must also delete nothing further:
        // the list drops to 3 and six contacts remain in the table.
        QVERIFY(!*ran);
        QCOMPARE(listedMobiles(m_ui->contactList).size(), 3);
        QCOMPARE(scalar(u"SELECT count(*) FROM LinkMan"_s).toInt(), 6);
    }

    // The ticked rows are asked about from the last up, naming the group; "是" with the tick
    // answers the rest, and the answered rows leave the list and the book.
    void deleteTickedContacts()
    {
        showBook();
        selectGroup(10);
        // Rows 1 and 3 are 13800000002 and 13800000004.
        m_ui->contactList->topLevelItem(1)->setCheckState(0, Qt::Checked);
        m_ui->contactList->topLevelItem(3)->setCheckState(0, Qt::Checked);
        QStringList prompts;
        auto ran = ModalDriver::when<ThreeWayChoiceDialog>([&prompts](ThreeWayChoiceDialog *d) {
            prompts << d->windowTitle() + u'|' + d->m_ui->promptText->toPlainText();
            d->m_ui->yesRadio->setChecked(true);
            d->m_ui->rememberCheck->setChecked(true);
            d->m_ui->confirmButton->click();
        });
        QTest::mouseClick(m_ui->deleteContactsButton, Qt::LeftButton);
        QVERIFY(*ran);
        // Only one question comes, about the last ticked row. The remembered "是" answers the other
        // one too.
        QCOMPARE(prompts, QStringList{u"删除号码|真的要从[客户]里删除号码[13800000004]吗？"_s});
        QCOMPARE(listedMobiles(m_ui->contactList), (QStringList{u"13800000001"_s, u"13800000003"_s}));
        // Both ticked mobiles are gone from the table, leaving 5 of 7.
        QCOMPARE(scalar(u"SELECT count(*) FROM LinkMan WHERE Mobile IN ('13800000002', '13800000004')"_s).toInt(), 0);
        QCOMPARE(scalar(u"SELECT count(*) FROM LinkMan"_s).toInt(), 5);
    }

    void deleteGroupFromTheTree()
    {
        showBook();
        selectGroup(11);
        // Group 11 has no contacts of its own. Group 12 below it has one, 13800000012, which goes
        // with it.
        m_window->deleteGroup();
        // No question; the group, the one below it and their contacts are gone; the parent lists.
        QCOMPARE(Dialogs::shown().size(), 0);
        QVERIFY(!groupItem(m_ui->groupTree, 11));
        QVERIFY(!groupItem(m_ui->groupTree, 12));
        QCOMPARE(m_ui->groupTree->currentItem(), groupItem(m_ui->groupTree, 10));
        QCOMPARE(listedMobiles(m_ui->contactList).size(), 4);
        QCOMPARE(scalar(u"SELECT count(*) FROM LinkMan WHERE GroupId IN (11, 12)"_s).toInt(), 0);
        // Of the four groups, 10 and 20 remain. Group 10 becomes current and lists its four
        // contacts.
        QCOMPARE(scalar(u"SELECT count(*) FROM LinkGrp"_s).toInt(), 2);
    }

    // The wizard maps name, mobile and e-mail; the one duplicate of the loaded list is answered
    // "是" for the rest; bad numbers go without a word; the group's list comes back with the rows.
    void importIntoTheLoadedGroup()
    {
        const QString file = QStringLiteral(BRISVANE_TEST_DATA) + u"/members/legacy_import.csv"_s;
        // Mobile 13800000001 gets an e-mail and company before the import. The check after the
        // import shows which of its fields the import changed.
        QVERIFY(exec(u"UPDATE LinkMan SET Email = 'keep@a.cn', Coname = '旧公司' WHERE Mobile = '13800000001'"_s));
        showBook();
        selectGroup(10);
        QCOMPARE(listedMobiles(m_ui->contactList).size(), 4);
        auto wizardRan = ModalDriver::when<MemberImportWizard>([file](MemberImportWizard *w) {
            // Picks mapping row `row` and chooses the field by its caption. activated is emitted
            // by hand, since setCurrentIndex alone does not emit it.
            const auto assign = [w](int row, const QString &caption) {
                w->m_ui->mappingList->setCurrentItem(w->m_ui->mappingList->topLevelItem(row));
                const int index = w->m_ui->fieldCombo->findText(caption);
                w->m_ui->fieldCombo->setCurrentIndex(index);
                emit w->m_ui->fieldCombo->activated(index);
            };
            // The queued name answers the open-file dialog that the browse button brings up.
            Dialogs::queueFileName(file);
            QTest::mouseClick(w->m_ui->browseButton, Qt::LeftButton);
            QTest::mouseClick(w->m_ui->nextButton, Qt::LeftButton);
            assign(0, u"姓名"_s);
            assign(1, u"手机"_s);
            assign(2, u"邮件"_s);
            QTest::mouseClick(w->m_ui->nextButton, Qt::LeftButton);
        });
        QStringList prompts;
        auto questionRan = ModalDriver::when<ThreeWayChoiceDialog>([&prompts](ThreeWayChoiceDialog *d) {
            prompts << d->windowTitle() + u'|' + d->m_ui->promptText->toPlainText();
            d->m_ui->yesRadio->setChecked(true);
            d->m_ui->rememberCheck->setChecked(true);
            d->m_ui->confirmButton->click();
        });
        // The import runs from the window's button. Both the wizard and the duplicate question
        // must have come up during it.
        QTest::mouseClick(m_ui->importButton, Qt::LeftButton);
        QVERIFY(*wizardRan);
        QVERIFY(*questionRan);
        QCOMPARE(prompts.size(), 1);
        // Only the start of the prompt is fixed, and it must name the existing contact 张三.
        QVERIFY2(prompts.first().startsWith(u"号码导入提示|已存在和移动电话 13800000001 相同的联系人。姓名是：张三"_s),
                 qPrintable(prompts.first()));
        // Only the open dialog: no box about the skipped rows.
        for (const Dialogs::Record &box : Dialogs::shown())
            QCOMPARE(box.kind, u"open"_s);
        // After the import, the name is the file's 新甲, while the e-mail, the company and group 10
        // are unchanged.
        QCOMPARE(scalar(u"SELECT Lname || '|' || Email || '|' || Coname || '|' || GroupId FROM LinkMan "
                        "WHERE Mobile = '13800000001'"_s).toString(),
                 u"新甲|keep@a.cn|旧公司|10"_s);
        // The four earlier rows keep their order and the two new numbers follow, in the file's
        // order. The row at index 4 shows the name 二次.
        QCOMPARE(listedMobiles(m_ui->contactList),
                 (QStringList{u"13800000001"_s, u"13800000002"_s, u"13800000003"_s, u"13800000004"_s,
                              u"13900000002"_s, u"13700000003"_s}));
        QCOMPARE(m_ui->contactList->topLevelItem(4)->text(1), u"二次"_s);
    }

    // ---- The workbook export window ----

    void excelWindowWritesTitlesAndText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("xlsx") << u"book.xlsx"_s;
        QTest::newRow("xls") << u"book.xls"_s;
    }

    void excelWindowWritesTitlesAndText()
    {
        QFETCH(QString, name);
        // Three rows of all titled fields come from sheetSource(3), opened on the test database's
        // connection.
        Dataset source(connection());
        source.setSql(sheetSource(3));
        QVERIFY2(source.open(), qPrintable(source.lastError()));
        ContactExcelExportWindow window;
        window.exportSource = &source;
        window.exportFileName = m_work->filePath(name);
        // The window is run with a source and file name set. It must finish Accepted with its
        // progress bar at the row count, 3.
        QCOMPARE(window.exec(), int(QDialog::Accepted));
        QCOMPARE(window.m_ui->progressBar->value(), 3);
        TableSource table;
        QVERIFY2(table.open(window.exportFileName) && table.selectSheet(), qPrintable(table.errorString()));
        // The first row must read back as the titles, in order.
        QCOMPARE(table.columnNames(), ContactSheetExport::titles());
        const QList<QStringList> rows = allRows(table);
        QCOMPARE(rows.size(), 3);
        for (int r = 0; r < 3; ++r) {
            // Column 0 keeps its leading zero, so it was written as text, not as a number.
            QCOMPARE(rows.at(r).value(0), u"0138000000%1"_s.arg(r));
            QCOMPARE(rows.at(r).value(16), u"r%1c16"_s.arg(r));
        }
        // Row 1's NULL in column 11 reads back empty, while row 2's value is kept.
        QVERIFY(rows.at(1).value(11).isEmpty());
        QCOMPARE(rows.at(2).value(11), u"r2c11"_s);
        if (name.endsWith(u".xls"_s)) {
            // A second reader: every cell a text, the leading zero kept, nothing for NULL.
            QJsonObject book;
            QString error;
            // xlrd reads the .xls as well. Each cell comes back as a pair of xlrd cell type and
            // value: 1 for text and 0 for empty.
            QVERIFY2(XlsReadBack::withXlrd(window.exportFileName, &book, &error), qPrintable(error));
            const QJsonArray xlrdRows = book.value(u"sheets"_s).toArray().at(0).toObject().value(u"rows"_s).toArray();
            // Four rows: the title row plus three data rows. Q1, the seventeenth title, is 农历生日.
            QCOMPARE(xlrdRows.size(), 4);
            QCOMPARE(xlrdRows.at(0).toArray().at(16).toArray(), (QJsonArray{1, u"农历生日"_s}));
            QCOMPARE(xlrdRows.at(1).toArray().at(0).toArray(), (QJsonArray{1, u"01380000000"_s}));
            QCOMPARE(xlrdRows.at(2).toArray().at(11).toArray(), (QJsonArray{0, u""_s}));
            // The font and format checks below read .xlsx parts only.
            return;
        }
        // Titles and values alike are text cells in size 10.
        for (const QString &cell : {u"A1"_s, u"Q1"_s, u"A2"_s, u"Q4"_s}) {
            const WorkbookParts::CellLook look = WorkbookParts::cellLook(window.exportFileName, 1, cell);
            QVERIFY2(look.found, qPrintable(cell));
            QCOMPARE(look.fontSize, 10.0);
            QCOMPARE(look.numberFormat, u"@"_s);
        }
    }

    void excelWindowRefusals_data()
    {
        QTest::addColumn<QString>("leftOut");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("no 农历生日") << u"农历生日"_s << u"book.xlsx"_s << u"导出的数据中没有字段[农历生日]，不能导出！"_s;
        QTest::newRow("no 农历生日, .xls") << u"农历生日"_s << u"book.xls"_s << u"导出的数据中没有字段[农历生日]，不能导出！"_s;
    }

    void excelWindowRefusals()
    {
        QFETCH(QString, leftOut);
        QFETCH(QString, name);
        QFETCH(QString, message);
        const QString target = m_work->filePath(name);
        // Written before the export. A refused export must leave these bytes and the file name
        // untouched.
        const QByteArray before = "the user's own workbook";
        QFile existing(target);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write(before);
        existing.close();
        Dataset source(connection());
        // The source lacks the left-out title, so the window refuses before writing.
        source.setSql(sheetSource(3, leftOut));
        QVERIFY(source.open());
        ContactExcelExportWindow window;
        window.exportSource = &source;
        window.exportFileName = target;
        // The window returns Rejected with one box naming the missing field.
        QCOMPARE(window.exec(), int(QDialog::Rejected));
        QCOMPARE(shownTexts(), QStringList{message});
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), before);
        // No other file, temporary or partial, may remain in the work folder.
        QCOMPARE(QDir(m_work->path()).entryList(QDir::Files), QStringList{name});
    }

    void excelWindowWithoutWriter()
    {
        Dataset source(connection());
        source.setSql(sheetSource(1));
        QVERIFY(source.open());
        ContactExcelExportWindow window;
        window.exportSource = &source;
        // Nothing assigns the file name: no workbook can be made.
        QCOMPARE(window.exec(), int(QDialog::Rejected));
        const QList<Dialogs::Record> boxes = Dialogs::shown();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().text, u"您的机器里未安装Microsoft Excel。"_s);
        QCOMPARE(boxes.first().caption, u"提示"_s);
        QCOMPARE(boxes.first().icon, Dialogs::NoIcon);
    }
};

// QTEST_MAIN builds the application object and runs every private slot above in order.
QTEST_MAIN(TestAddressBook)
#include "tst_addressbook.moc"
