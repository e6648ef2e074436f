// The command table, the hiding rule and the reading of Main_UI.xml.

#include "CommandTable.h"
#include "HostileXml.h"
#include "MainUiXml.h"
#include "MainWindow.h"
#include "ProgramState.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

class TestCommandTable : public QObject
{
    Q_OBJECT

private:
    // Joins the build-supplied test-data root, the mainui subfolder and the given name. The root
    // is a narrow string literal, so it goes through fromUtf8 before the QString pieces are
    // appended.
    static QString data(const QString &name)
    {
        return QString::fromUtf8(BRISVANE_TEST_DATA) + u"/mainui/"_s + name;
    }

private slots:
    // Runs before every test function. Clearing IsSubAccountText puts the hiding rule back in its
    // unknown-account case. BuildEventTable is called each time, and tableHasOneEntryPerIdInOrder
    // still expects exactly 49 entries, so building must replace the table rather than append to
    // the one from the previous test.
    void init()
    {
        IsSubAccountText.clear();
        BuildEventTable();
    }

    void tableHasOneEntryPerIdInOrder()
    {
        // Entry i holds id i + 1 as decimal text, with no padding. So index 29 is id "30" and
        // index 30 is id "31".
        QCOMPARE(EventTable.size(), 49);
        for (int i = 0; i < 49; ++i)
            QCOMPARE(EventTable.at(i).EventId, QString::number(i + 1));
        // Ids 30 and 31 have table entries but a null HandlerName, so they are bound to nothing.
        QVERIFY(!EventTable.at(29).HandlerName);  // 30
        QVERIFY(!EventTable.at(30).HandlerName);  // 31
        // Every other id has a command of its own.
        QSet<QString> names;
        for (const RObjectEvent &e : std::as_const(EventTable)) {
            if (e.HandlerName)
                names.insert(QString::fromLatin1(e.HandlerName));
        }
        // The table has 49 entries and two have no handler, which leaves 47. A set of exactly 47
        // names also proves that no two ids share a handler.
        QCOMPARE(names.size(), 47);
    }

    // Ids are matched as exact text. "07" and " 7" would read as 7 but find nothing. "50" lies
    // past the last id. "30" exists but has no handler. An empty id finds nothing.
    void findEvent_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("handler");
        QTest::newRow("reports") << u"7"_s << u"reportsFromMenu"_s;
        QTest::newRow("compose page") << u"34"_s << u"showComposePage"_s;
        QTest::newRow("personalised MMS") << u"47"_s << u"showPersonalMmsPage"_s;
        QTest::newRow("account management") << u"48"_s << u"showAccountManagement"_s;
        QTest::newRow("notice board") << u"49"_s << u"noticeBoardItemClicked"_s;
        QTest::newRow("leading zero") << u"07"_s << QString();
        QTest::newRow("blanks") << u" 7"_s << QString();
        QTest::newRow("beyond the table") << u"50"_s << QString();
        QTest::newRow("no command") << u"30"_s << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void findEvent()
    {
        QFETCH(QString, id);
        QFETCH(QString, handler);
        // FindEventEntry returns the entry even for an id that has no handler, such as "30". For
        // both an unknown id and a handler-less one, found ends up empty.
        const RObjectEvent *entry = FindEventEntry(id);
        const QString found = entry && entry->HandlerName ? QString::fromLatin1(entry->HandlerName) : QString();
        QCOMPARE(found, handler);
        // FindEvent yields only a handler name. It is non-null exactly when the row expects a
        // handler, so it is null for both unknown and handler-less ids.
        QCOMPARE(FindEvent(id) != nullptr, !handler.isEmpty());
    }

    void handlersAreTheNamedOnes()
    {
        // FindEvent returns a C string. Wrapping both sides in QByteArray compares them by content
        // instead of by pointer.
        QCOMPARE(QByteArray(FindEvent(u"7"_s)), QByteArray("reportsFromMenu"));
        QCOMPARE(QByteArray(FindEvent(u"26"_s)), QByteArray("accountDetailsFromToolBar"));
        QCOMPARE(QByteArray(FindEvent(u"43"_s)), QByteArray("passwordFromNavigation"));
        // Every name in the table is a slot of the main window taking the clicked item, so no
        // bound item can end up calling nothing.
        for (const RObjectEvent &e : std::as_const(EventTable)) {
            if (!e.HandlerName)
                continue;
            // Builds the normalized slot signature, e.g. "reportsFromMenu(QObject*)". indexOfSlot
            // returns -1 when the main window has no such slot, and QVERIFY2 then prints the
            // offending name.
            const QByteArray signature = QByteArray(e.HandlerName) + "(QObject*)";
            QVERIFY2(MainWindow::staticMetaObject.indexOfSlot(signature.constData()) >= 0, e.HandlerName);
        }
    }

    // With sub-account text "0", ids 3, 28 and 42 are hidden from menus and tool buttons. In the
    // navigation pane only 42 is hidden, while 3 and 28 stay visible. An empty text hides like
    // "0". With "1" none of these ids is hidden anywhere.
    void hidingRule_data()
    {
        QTest::addColumn<QString>("subAccount");
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("navigation");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("menu 3") << u"0"_s << 3 << false << true;
        QTest::newRow("button 28") << u"0"_s << 28 << false << true;
        QTest::newRow("menu 42") << u"0"_s << 42 << false << true;
        QTest::newRow("nav 42") << u"0"_s << 42 << true << true;
        QTest::newRow("nav 3 stays") << u"0"_s << 3 << true << false;
        QTest::newRow("nav 28 stays") << u"0"_s << 28 << true << false;
        QTest::newRow("other id") << u"0"_s << 7 << false << false;
        QTest::newRow("unknown account") << QString() << 28 << false << true;
        QTest::newRow("sub-account menu 3") << u"1"_s << 3 << false << false;
        QTest::newRow("sub-account nav 42") << u"1"_s << 42 << true << false;
    }

    void hidingRule()
    {
        QFETCH(QString, subAccount);
        QFETCH(int, id);
        QFETCH(bool, navigation);
        QFETCH(bool, hidden);
        // IsHiddenForAccount reads this global rather than taking the account as an argument, so
        // each row has to set it before the call.
        IsSubAccountText = subAccount;
        QCOMPARE(IsHiddenForAccount(id, navigation), hidden);
    }

    void vocabulary()
    {
        MainUiDocument doc;
        // ReadMainUiFile fills doc through the pointer and reports the outcome in the returned
        // status.
        const MainUiReadResult r = ReadMainUiFile(data(u"vocabulary.xml"_s), &doc);
        QCOMPARE(r.status, MainUiReadResult::Ok);

        QCOMPARE(doc.menus.size(), 2);
        const MainUiMenu &view = doc.menus.at(0);
        QCOMPARE(view.title, u"视图"_s);
        // Boolean attributes are read case-insensitively: "FALSE" reads as false and "True" as
        // true.
        QVERIFY(!view.enabled);  // "FALSE" in capitals
        QCOMPARE(view.items.size(), 5);  // the unknown element is skipped
        QVERIFY(view.items.at(0).checked);  // "True"
        QVERIFY(view.items.at(0).enabled);
        // eventId keeps the attribute text exactly as written, while eventValue holds its number.
        // So " 9 " gives 9 and "07" gives 7, yet FindEvent on either text would find nothing.
        QCOMPARE(view.items.at(1).eventId, u" 9 "_s);  // blanks read as a number, kept as text
        QCOMPARE(view.items.at(1).eventValue, 9);
        QVERIFY(!view.items.at(1).enabled);
        QCOMPARE(view.items.at(3).eventId, u"07"_s);
        QCOMPARE(view.items.at(3).eventValue, 7);
        QCOMPARE(view.items.at(4).eventValue, 3);  // "03" is hidden like 3
        QVERIFY(doc.menus.at(1).items.isEmpty());

        QCOMPARE(doc.toolBarImages, u"ImageList_ToolBar_Big1"_s);
        QCOMPARE(doc.toolButtons.size(), 4);
        QCOMPARE(doc.toolButtons.at(0).title, u"A"_s);
        // Each kind of tool button carries its own data. A plain button keeps its image index, a
        // separator reports -1, and a drop-down keeps the name of its popup menu.
        QCOMPARE(doc.toolButtons.at(0).kind, MainUiToolButton::Button);
        QCOMPARE(doc.toolButtons.at(0).imageIndex, 3);
        QCOMPARE(doc.toolButtons.at(1).kind, MainUiToolButton::Separator);
        QCOMPARE(doc.toolButtons.at(1).imageIndex, -1);
        QCOMPARE(doc.toolButtons.at(2).kind, MainUiToolButton::DropDown);
        QCOMPARE(doc.toolButtons.at(2).popupMenu, u"PopupMenu2"_s);
        // The fourth button's type attribute differs only in letter case from a known kind, and it
        // still reads as a separator.
        QCOMPARE(doc.toolButtons.at(3).kind, MainUiToolButton::Separator);  // type is case-sensitive

        // A missing section reads as present and empty.
        QVERIFY(doc.groups.isEmpty());
        QVERIFY(doc.largeImages.isEmpty());
    }

    // The file declares GB2312. The reader decodes by that declaration, so its Chinese titles
    // compare equal to the Unicode literals here.
    void declaredGb2312IsRead()
    {
        MainUiDocument doc;
        QCOMPARE(ReadMainUiFile(data(u"gb2312.xml"_s), &doc).status, MainUiReadResult::Ok);
        // QList::value returns a default item for an index out of range. A document that read
        // nothing therefore fails the comparison instead of asserting.
        QCOMPARE(doc.menus.value(0).title, u"账号"_s);
        QCOMPARE(doc.menus.value(0).items.value(0).title, u"退出软件"_s);
    }

    // LoadFailed covers files that cannot be opened or parsed, including nesting past the bound.
    // BuildFailed covers well-formed XML that the program's vocabulary rejects: no declaration, a
    // comment before the root, a bad or missing number, or a foreign root.
    void brokenFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("status");
        QTest::newRow("missing") << u"no_such_file.xml"_s << int(MainUiReadResult::LoadFailed);
        QTest::newRow("not well-formed") << u"not_wellformed.xml"_s << int(MainUiReadResult::LoadFailed);
        QTest::newRow("no declaration") << u"no_declaration.xml"_s << int(MainUiReadResult::BuildFailed);
        QTest::newRow("comment before root") << u"comment_before_root.xml"_s << int(MainUiReadResult::BuildFailed);
        QTest::newRow("eventid not a number") << u"bad_eventid.xml"_s << int(MainUiReadResult::BuildFailed);
        QTest::newRow("eventid missing") << u"empty_eventid.xml"_s << int(MainUiReadResult::BuildFailed);
        QTest::newRow("CaptionImageIndex missing") << u"bad_caption_image.xml"_s << int(MainUiReadResult::BuildFailed);
        QTest::newRow("imageindex not an integer") << u"bad_imageindex.xml"_s << int(MainUiReadResult::BuildFailed);
        QTest::newRow("foreign root") << u"foreign_root.xml"_s << int(MainUiReadResult::BuildFailed);
        QTest::newRow("nested too deep") << u"nested_too_deep.xml"_s << int(MainUiReadResult::LoadFailed);
    }

    void brokenFiles()
    {
        QFETCH(QString, file);
        QFETCH(int, status);
        MainUiDocument doc;
        const MainUiReadResult r = ReadMainUiFile(data(file), &doc);
        // The status column is stored as int, so the enum is cast before comparing.
        QCOMPARE(int(r.status), status);
        QVERIFY(!r.errorText.isEmpty());
        // A failure leaves doc empty in every section; no partly built document is handed back.
        QVERIFY(doc.menus.isEmpty() && doc.toolButtons.isEmpty() && doc.groups.isEmpty());
    }

    // Nesting of any depth is refused once it passes the bound, without reading on into it; up
    // to the bound the vocabulary is read as usual.
    void nestingIsBounded_data()
    {
        QTest::addColumn<int>("extraLevels");  // unknown elements between a Menu and its MenuItem
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("why");  // part of the error when refused
        // MainUI, MainMenu and Menu make three levels. Twelve unknown levels bring that to 15, and
        // the inner MenuItem is level 16, so 16 is the deepest accepted. Thirteen levels push the
        // item to 17, which is refused, and the error names 16.
        QTest::newRow("at the bound") << 12 << true << QString();
        QTest::newRow("one past the bound") << 13 << false << u"16"_s;
        QTest::newRow("100000 levels") << 100000 << false << u"16"_s;
        // 1.4 MB: refused for its size before any of it is read.
        QTest::newRow("200000 levels") << 200000 << false << u"bytes"_s;
    }

    void nestingIsBounded()
    {
        QFETCH(int, extraLevels);
        QFETCH(bool, read);
        QFETCH(QString, why);
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MainUI><MainMenu><Menu title=\"m\">";
        // The unknown <x> elements wrap the inner MenuItem, placing it extraLevels below the Menu.
        xml += QByteArray("<x>").repeated(extraLevels);
        xml += "<MenuItem title=\"i\" eventid=\"5\"/>";
        xml += QByteArray("</x>").repeated(extraLevels);
        // This item sits directly in the Menu, so it is the only item read when the document is
        // accepted.
        xml += "<MenuItem title=\"direct\" eventid=\"7\"/></Menu></MainMenu></MainUI>";
        MainUiDocument doc;
        // ReadMainUiBytes applies the same rules as the file reader, but to bytes held in memory.
        const MainUiReadResult r = ReadMainUiBytes(xml, &doc);
        if (read) {
            QCOMPARE(r.status, MainUiReadResult::Ok);
            QCOMPARE(doc.menus.size(), 1);
            // The item below the unknown elements is not a child of the menu.
            QCOMPARE(doc.menus.at(0).items.size(), 1);
            QCOMPARE(doc.menus.at(0).items.at(0).title, u"direct"_s);
        } else {
            QCOMPARE(r.status, MainUiReadResult::LoadFailed);
            // If the error lacks the expected reason, QVERIFY2 prints the whole error text.
            QVERIFY2(r.errorText.contains(why), qPrintable(r.errorText));
            QVERIFY(doc.menus.isEmpty());
        }
    }

    // A document type (its entity used a thousand times would stand for four million characters)
    // and an element of countless attributes are refused before the file is parsed.
    void hostileMarkupIsRefused_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        const QByteArray item =
            "<MainUI><MainMenu><Menu title=\"m\"><MenuItem title=\"TITLE\" eventid=\"5\"/></Menu></MainMenu></MainUI>";
        // A document type with an entity is refused as BuildFailed with the document-type text.
        // The attribute rows are refused as LoadFailed with the too-many-attributes text.
        QTest::newRow("document type with an entity")
            << declaration + HostileXml::doctype("MainUI") + QByteArray(item).replace("TITLE", HostileXml::entityUses())
            << int(MainUiReadResult::BuildFailed) << XmlLimits::doctypeText();
        QTest::newRow("an item of eighty thousand attributes")
            << declaration +
                QByteArray(item).replace("<MenuItem", QByteArray("<MenuItem" + HostileXml::attributes(80000)))
            << int(MainUiReadResult::LoadFailed) << XmlLimits::tooManyAttributesText();
        // The same oversized element under a GB2312 declaration shows that the attribute limit
        // still holds when the bytes are decoded from another encoding.
        QTest::newRow("in GB2312") << "<?xml version=\"1.0\" encoding=\"gb2312\"?>" +
                QByteArray(item).replace("<MenuItem", QByteArray("<MenuItem" + HostileXml::tooManyAttributes()))
                                   << int(MainUiReadResult::LoadFailed) << XmlLimits::tooManyAttributesText();
    }

    void hostileMarkupIsRefused()
    {
        QFETCH(QByteArray, xml);
        QFETCH(int, status);
        QFETCH(QString, error);
        MainUiDocument doc;
        const MainUiReadResult r = ReadMainUiBytes(xml, &doc);
        QCOMPARE(int(r.status), status);
        // The error text is compared in full, so any change to the wording in XmlLimits must match
        // here.
        QCOMPARE(r.errorText, error);
        QVERIFY(doc.menus.isEmpty());
    }

    // Only the program's own root is read; another one builds nothing.
    void foreignRootBuildsNothing()
    {
        MainUiDocument doc;
        const MainUiReadResult r = ReadMainUiFile(data(u"foreign_root.xml"_s), &doc);
        QCOMPARE(r.status, MainUiReadResult::BuildFailed);
        // The error names the root element that was found, here MenuConfig.
        QVERIFY2(r.errorText.contains(u"MenuConfig"_s), qPrintable(r.errorText));
        QVERIFY(doc.menus.isEmpty() && doc.toolButtons.isEmpty() && doc.groups.isEmpty());
        // Even the toolbar image-list name, a plain attribute, stays empty.
        QVERIFY(doc.toolBarImages.isEmpty());
    }

    // A file far beyond any menu's size is not read at all.
    void oversizedFileIsRefused()
    {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MainUI><MainMenu>";
        // "<!-- padding -->" is 16 bytes, and 2 * 1024 * 1024 / 16 = 131072 copies make 2 MiB of
        // comments. The document is otherwise valid, so only its size can cause the refusal.
        xml += QByteArray("<!-- padding -->").repeated(2 * 1024 * 1024 / 16);
        xml += "</MainMenu></MainUI>";
        MainUiDocument doc;
        const MainUiReadResult r = ReadMainUiBytes(xml, &doc);
        QCOMPARE(r.status, MainUiReadResult::LoadFailed);
        QVERIFY(!r.errorText.isEmpty());
    }

    // The shipped file carries every command, each with the caption of its design-time item.
    void shippedFileCarriesEveryCommand()
    {
        MainUiDocument doc;
        // The shipped file is read from the source tree, not from a copy in the test data.
        const QString shipped = QString::fromUtf8(BRISVANE_SOURCE_DIR) + u"/resources/program/Main_UI.xml"_s;
        QCOMPARE(ReadMainUiFile(shipped, &doc).status, MainUiReadResult::Ok);
        QMap<QString, QString> captions;
        // Captions are keyed by eventId across menus, non-separator tool buttons and group items.
        // QMap::insert replaces an earlier value, so an id used in several places keeps the
        // caption of the last one read, a group item's if it has one.
        for (const MainUiMenu &m : std::as_const(doc.menus))
            for (const MainUiMenuItem &i : m.items)
                captions.insert(i.eventId, i.title);
        for (const MainUiToolButton &b : std::as_const(doc.toolButtons))
            if (b.kind != MainUiToolButton::Separator)
                captions.insert(b.eventId, b.title);
        for (const MainUiGroup &g : std::as_const(doc.groups))
            for (const MainUiGroupItem &i : g.items)
                captions.insert(i.eventId, i.title);
        // Every id that has a handler must be reachable from at least one item somewhere in the
        // shipped file.
        for (const RObjectEvent &e : std::as_const(EventTable)) {
            if (e.HandlerName)
                QVERIFY2(captions.contains(e.EventId), qPrintable(e.EventId));
        }
        QCOMPARE(captions.value(u"1"_s), u"账号信息(&P)"_s);
        QCOMPARE(captions.value(u"33"_s), u"退出系统"_s);
        QCOMPARE(captions.value(u"36"_s), u"通信录"_s);
        QVERIFY(!doc.groups.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCommandTable)
#include "tst_commandtable.moc"
