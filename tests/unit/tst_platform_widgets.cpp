// The shared input widgets: the edit limited in GBK bytes, the key rule of the number boxes and
// the optional date box.

#include "ByteLimitedLineEdit.h"
#include "DigitKeyFilter.h"
#include "MemberFixture.h"
#include "OptionalDateEdit.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

using MemberFixture::typeText;

// Tests for ByteLimitedLineEdit, DigitKeyFilter and OptionalDateEdit, driven by simulated keys and
// signals on shown widgets.
class TestPlatformWidgets : public QObject
{
    Q_OBJECT

private slots:
    void byteLimitTyping_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        // Each Chinese character takes two GBK bytes. 生日礼物 fills a limit of eight. With a limit of
        // five, ab生 uses four bytes, and 日 would make six, so it is dropped whole rather than
        // split. A limit of 0 means no limit.
        QTest::newRow("letters") << 8 << u"abcdefghi"_s << u"abcdefgh"_s;
        QTest::newRow("Chinese counts two") << 8 << u"生日礼物快乐"_s << u"生日礼物"_s;
        QTest::newRow("no half character") << 5 << u"ab生日"_s << u"ab生"_s;
        QTest::newRow("no limit") << 0 << u"abcdefghijkl"_s << u"abcdefghijkl"_s;
    }

    void byteLimitTyping()
    {
        QFETCH(int, limit);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        ByteLimitedLineEdit edit;
        edit.setMaxBytes(limit);
        edit.show();
        typeText(&edit, typed);
        QCOMPARE(edit.text(), kept);
    }

    void byteLimitPasteAndInputMethod()
    {
        ByteLimitedLineEdit edit;
        edit.setMaxBytes(8);
        edit.show();
        QTest::keyClicks(&edit, u"abcd"_s);
        // With abcd typed and the cursor after ab, four bytes are left. The paste brings eight, so
        // only 生日 fits, and the cursor lands after what was inserted, at 4.
        edit.setCursorPosition(2);
        // A paste in the middle keeps the text around it and cuts what it brings.
        QApplication::clipboard()->setText(u"生日礼物"_s);
        edit.paste();
        QCOMPARE(edit.text(), u"ab生日cd"_s);
        QCOMPARE(edit.cursorPosition(), 4);
        // An input method's committed text is cut the same way.
        edit.clear();
        QTest::keyClicks(&edit, u"abcdef"_s);
        // abcdef leaves two bytes free, so of the committed 中文 only 中 is kept.
        QInputMethodEvent commit;
        commit.setCommitString(u"中文"_s);
        QApplication::sendEvent(&edit, &commit);
        QCOMPARE(edit.text(), u"abcdef中"_s);
        // Removing text is always allowed.
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QCOMPARE(edit.text(), u"abcdef"_s);
    }

    void byteLimitKeepsProgramText()
    {
        ByteLimitedLineEdit edit;
        edit.setMaxBytes(4);
        edit.show();
        // A stored value longer than the box stays whole on its way through the box.
        edit.setText(u"生日礼物"_s);
        // setText bypasses the limit, so a stored eight-byte value survives in a four-byte box.
        QCOMPARE(edit.text(), u"生日礼物"_s);
        // Typing adds nothing to it, deleting still works.
        edit.end(false);
        QTest::keyClicks(&edit, u"x"_s);
        QCOMPARE(edit.text(), u"生日礼物"_s);
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QCOMPARE(edit.text(), u"生日礼"_s);
        // Replacing everything with a shorter text is fine.
        edit.selectAll();
        // When everything is selected, the typed text replaces the selection, so ab is judged
        // against an empty box and fits.
        QTest::keyClicks(&edit, u"ab"_s);
        QCOMPARE(edit.text(), u"ab"_s);
    }

    void digitKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("passes");
        // Among printable text, only ASCII digits pass, and the full-width ７ is refused.
        // Backspace, Enter, Tab, Ctrl+C and Ctrl+V pass, but Ctrl+X and Ctrl+A do not. A key with
        // no text, such as an arrow, passes.
        QTest::newRow("digit") << int(Qt::Key_7) << 0 << u"7"_s << true;
        QTest::newRow("letter") << int(Qt::Key_A) << 0 << u"a"_s << false;
        QTest::newRow("blank") << int(Qt::Key_Space) << 0 << u" "_s << false;
        QTest::newRow("plus") << int(Qt::Key_Plus) << int(Qt::ShiftModifier) << u"+"_s << false;
        QTest::newRow("full-width digit") << int(Qt::Key_unknown) << 0 << u"７"_s << false;
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 0 << u"\b"_s << true;
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier) << u"\x03"_s << true;
        QTest::newRow("Ctrl+V") << int(Qt::Key_V) << int(Qt::ControlModifier) << u"\x16"_s << true;
        QTest::newRow("Ctrl+X") << int(Qt::Key_X) << int(Qt::ControlModifier) << u"\x18"_s << false;
        QTest::newRow("Ctrl+A") << int(Qt::Key_A) << int(Qt::ControlModifier) << u"\x01"_s << false;
        QTest::newRow("arrow") << int(Qt::Key_Left) << 0 << QString() << true;
        QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << u"\r"_s << true;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << 0 << u"\t"_s << true;
    }

    void digitKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(bool, passes);
        // The event carries both a key code and its text, and passes() judges it without any
        // widget.
        const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        QCOMPARE(DigitKeyFilter::passes(&event), passes);
    }

    void digitBoxTyping()
    {
        QLineEdit edit;
        DigitKeyFilter::install(&edit);
        edit.show();
        // The letter, the blank and the minus sign are dropped, leaving the digits 13800.
        QTest::keyClicks(&edit, u"13a8 0-0"_s);
        QCOMPARE(edit.text(), u"13800"_s);
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QCOMPARE(edit.text(), u"1380"_s);
        // install also turns off input methods for the box, so no composed text arrives through
        // them.
        QVERIFY(!edit.testAttribute(Qt::WA_InputMethodEnabled));
        // Pasting is left to the box: the rule is about typing.
        QApplication::clipboard()->setText(u"x1"_s);
        QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
        // Ctrl+V passes the key rule and the box pastes as it normally does, letting the x in.
        QCOMPARE(edit.text(), u"1380x1"_s);
    }

    void optionalDate()
    {
        OptionalDateEdit box;
        box.setAccessibleName(u"生日"_s);
        box.show();
        QVERIFY(box.text().isEmpty());
        // setPickerDate only moves the calendar; the text stays empty until a date is chosen.
        box.setPickerDate(QDate(2026, 3, 1));
        QVERIFY(box.text().isEmpty());
        QCOMPARE(box.pickerDate(), QDate(2026, 3, 1));
        // The accessible name set on the box is passed on to its inner line edit.
        QCOMPARE(box.lineEdit()->accessibleName(), u"生日"_s);

        // Only the calendar writes a date.
        QSignalSpy chosen(&box, &OptionalDateEdit::dateChosen);
        // Emitting clicked directly makes the box write the date in yyyy-MM-dd form, emit
        // dateChosen once, and move the picker date with it.
        emit box.calendar()->clicked(QDate(2000, 1, 15));
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(box.text(), u"2000-01-15"_s);
        QCOMPARE(box.pickerDate(), QDate(2000, 1, 15));

        // Typing, pasting and deleting forward do nothing; Backspace takes one character away.
        box.lineEdit()->setFocus();
        box.lineEdit()->end(false);
        QTest::keyClicks(box.lineEdit(), u"7x"_s);
        QApplication::clipboard()->setText(u"1999-01-01"_s);
        QTest::keyClick(box.lineEdit(), Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(box.lineEdit(), Qt::Key_Home);
        QTest::keyClick(box.lineEdit(), Qt::Key_Delete);
        QCOMPARE(box.text(), u"2000-01-15"_s);
        QTest::keyClick(box.lineEdit(), Qt::Key_End);
        QTest::keyClick(box.lineEdit(), Qt::Key_Backspace);
        QCOMPARE(box.text(), u"2000-01-1"_s);
        QCOMPARE(box.lineEdit()->contextMenuPolicy(), Qt::NoContextMenu);
        QVERIFY(!box.lineEdit()->acceptDrops());

        // The calendar opens at the picker's date.
        box.setPickerDate(QDate(2010, 6, 7));
        // Opening the menu selects the picker date in the calendar.
        box.pickerButton()->menu()->popup(box.mapToGlobal(QPoint(0, box.height())));
        QCOMPARE(box.calendar()->selectedDate(), QDate(2010, 6, 7));
        // activated writes the date and closes the menu.
        emit box.calendar()->activated(QDate(2010, 6, 8));
        QVERIFY(!box.pickerButton()->menu()->isVisible());
        QCOMPARE(box.text(), u"2010-06-08"_s);
        // clear empties the text but leaves the picker date at the last chosen date.
        box.clear();
        QVERIFY(box.text().isEmpty());
        QCOMPARE(box.pickerDate(), QDate(2010, 6, 8));
    }
};

// QTEST_MAIN creates a QApplication, which the widget tests need.
QTEST_MAIN(TestPlatformWidgets)
#include "tst_platform_widgets.moc"
