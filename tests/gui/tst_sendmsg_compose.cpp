// The compose window without the service: product modes, the text and its counter, the checks
// before a submission, and the recipient list's ways in (typing, pasting, files, contacts,
// de-duplication) with their limits.

#include "BuildInfo.h"
#include "ComposeRules.h"
#include "Clock.h"
#include "Dialogs.h"
#include "RecipientEdit.h"
#include "ProgramState.h"
#include "MainWindow.h"
#include "ComposeWindow.h"
#include "NumberListLoader.h"
#include "ui_ComposeWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Runs the compose window against fixed product tables, a frozen clock and recorded dialogs, so
// each test drives real widgets and reads back state. initTestCase fills the shared product
// globals once for the whole run. init builds a fresh window for each test, points g_composeWindow
// at it and pins the clock to FixedNow. cleanup stops any number loader, destroys the window, and
// clears the injected pickers, import dialog and test content. User choices come in through the
// window's static hooks and Dialogs::queueFileName, messages are read back through shownTexts, and
// any test that fills the list through NumberListLoader waits with waitForLoad before checking it.
const QDateTime FixedNow(QDate(2026, 3, 1), QTime(10, 0, 0));

// Builds a path under the numbers folder of the test data directory that the build defines, so
// file imports find their fixtures wherever the tests run.
QString numberFile(const QString &name)
{
    return QStringLiteral(BRISVANE_TEST_DATA) + u"/numbers/"_s + name;
}

// Waits up to 20000 ms until no loader is running for this list and its tag reads 1. Returns false
// on timeout, which the callers turn into a failed QVERIFY.
bool waitForLoad(RecipientEdit *list)
{
    return QTest::qWaitFor([list] { return !NumberListLoader::isLoading(list) && list->tag() == 1; }, 20000);
}

// Collects the text of every recorded dialog in the order shown, so one comparison checks both
// which messages appeared and how many.
QStringList shownTexts()
{
    QStringList texts;
    for (const Dialogs::Record &r : Dialogs::shown())
        texts << r.text;
    return texts;
}

} // namespace

// Each slot with a _data partner runs once per row of that table. init and cleanup wrap every row,
// so no row sees the window, clock or hooks of another.
class TestCompose : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void panelsBeforeAnyProduct();
    void scheduleFieldsFollowTheBox_data();
    void scheduleFieldsFollowTheBox();
    void productModes_data();
    void productModes();
    void counterTexts_data();
    void counterTexts();
    void barIsRefusedAndStripped();
    void phraseNoneChosenKeepsText();
    void testContentPicker_data();
    void testContentPicker();

    void commonChecks_data();
    void commonChecks();
    void wapPushChecks_data();
    void wapPushChecks();
    void dateTexts_data();
    void dateTexts();

    void typedBlankLineAfterLoad();
    void enterRefusedWhenFull_data();
    void enterRefusedWhenFull();
    void pasteInsertsAsItStands();
    void pasteRefusedOverLimit();
    void textImportThroughLoader();
    void importRefusals_data();
    void importRefusals();
    void fileImport_data();
    void fileImport();
    void deduplicate();

private:
    // Selects a combo item by its exact text. If the text is missing, findText gives -1 and the
    // combo is left with no selection.
    void chooseProduct(const QString &item);

    // Owns the window for one test; cleanup resets it after the loaders are stopped.
    std::unique_ptr<ComposeWindow> m_window;
    // Points into the window's own generated form, so it is valid only while m_window lives.
    Ui::ComposeWindow *m_ui = nullptr;
};

void TestCompose::initTestCase()
{
    // Dialogs are recorded instead of waiting for a user, which is what lets Dialogs::shown() and
    // queued file names stand in for the person at the screen.
    Dialogs::setTestMode(true);
    // Mobile numbers are 11 digits starting with 1 then 3 to 9, so "12" and "abc" in the paste and
    // import tests are not numbers. The second pattern takes exactly twelve digits, as in
    // 010123456789.
    MobileRegExpr.setExpression(u"^1[3-9]\\d{9}$"_s);
    XltRegExpr.setExpression(u"^\\d{12}$"_s);
    // The product 1003 carries "20", the maximum its counter text quotes. The product 1005 carries
    // "0", so no maximum is known for it. The product 1002 has no entry here at all.
    ProductInfos = {ProductInfo{u"1001"_s, u"10011"_s, u"0"_s}, ProductInfo{u"1003"_s, u"10031"_s, u"20"_s},
                ProductInfo{u"1004"_s, u"10041"_s, u"0"_s}, ProductInfo{u"1005"_s, u"10051"_s, u"0"_s}};
    ProductDetail sms;
    sms.productId = u"1001"_s;
    sms.name = u"行业短信"_s;
    sms.productType = 1;
    // Copies the SMS detail and overrides only the fields that differ, so all five products share
    // the rest.
    ProductDetail wap = sms;
    wap.productId = u"1003"_s;
    wap.name = u"WAP推送"_s;
    wap.productType = 3;
    ProductDetail mms = sms;
    mms.productId = u"1004"_s;
    mms.name = u"彩信"_s;
    mms.productType = 2;
    mms.mmsType = 0;
    mms.mmsOtherSize = 50;
    ProductDetail marketing = sms;
    marketing.productId = u"1002"_s;
    marketing.name = u"营销短信"_s;
    // A push product as product loading makes them: no maximum known ("0").
    ProductDetail push = wap;
    push.productId = u"1005"_s;
    push.name = u"WAP推送无上限"_s;
    // Set once for the whole run. The combo items in ProductList take the form "id: name", which
    // chooseProduct matches exactly and productModes splits at the colon.
    ProductDetails = {sms, marketing, wap, mms, push};
    ProductList = {u"1001: 行业短信"_s, u"1002: 营销短信"_s, u"1003: WAP推送"_s, u"1004: 彩信"_s,
                   u"1005: WAP推送无上限"_s};
}

void TestCompose::init()
{
    Dialogs::reset();
    // Every check that reads the clock in this test sees the same instant, unless the test
    // installs its own.
    Clock::setNow([] { return FixedNow; });
    m_window = std::make_unique<ComposeWindow>();
    // The global must point at the live window before any code that reaches it through
    // g_composeWindow runs.
    g_composeWindow = m_window.get();
    m_ui = m_window->m_ui;
    m_window->show();
}

void TestCompose::cleanup()
{
    // Loaders were handed this window's widgets when created, so they are stopped before the
    // window that owns those widgets goes away.
    NumberListLoader::stopAll();
    m_window.reset();
    Clock::setNow({});
    // The static hooks outlive the window, so each one is cleared here; otherwise a lambda
    // capturing a finished test's locals would be left in place.
    ComposeWindow::phrasePicker = {};
    ComposeWindow::importDialog = {};
    ComposeWindow::testContentPicker = {};
    TestContentText.clear();
}

void TestCompose::chooseProduct(const QString &item)
{
    m_ui->productCombo->setCurrentIndex(m_ui->productCombo->findText(item));
}

void TestCompose::productModes_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<bool>("mmsPanel");
    QTest::addColumn<bool>("urlEditable");
    QTest::newRow("SMS") << u"1001: 行业短信"_s << false << false;
    QTest::newRow("WAP push") << u"1003: WAP推送"_s << false << true;
    QTest::newRow("MMS") << u"1004: 彩信"_s << true << false;
}

// Before the first product is chosen the window shows the content area of no product, as a
// switch to a product of no special type does: the SMS area alone.
void TestCompose::panelsBeforeAnyProduct()
{
    QCOMPARE(m_ui->productCombo->currentIndex(), -1);
    QVERIFY(m_ui->smsPanel->isVisibleTo(m_window.get()));
    QVERIFY(!m_ui->mmsPanel->isVisibleTo(m_window.get()));
    QVERIFY(!m_ui->editMmsButton->isVisibleTo(m_window.get()));
    QVERIFY(m_ui->urlEdit->isReadOnly());
}

// Every way the scheduled-start box changes state enables or disables the date and time.
void TestCompose::scheduleFieldsFollowTheBox_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("mouse click") << u"click"_s;
    QTest::newRow("space key") << u"key"_s;
    QTest::newRow("accessibility toggle action") << u"accessible"_s;
    QTest::newRow("set by the program") << u"program"_s;
}

// Each row drives the box one way and toggles it twice, checking the date and time fields after
// both the on and the off change.
void TestCompose::scheduleFieldsFollowTheBox()
{
    QFETCH(QString, way);
    QCheckBox *box = m_ui->scheduledStartCheck;
    QVERIFY(!box->isChecked());
    QVERIFY(!m_ui->startDate->isEnabled());
    QVERIFY(!m_ui->startTime->isEnabled());
    auto toggle = [&] {
        if (way == u"click"_s) {
            QTest::mouseClick(box, Qt::LeftButton);
        } else if (way == u"key"_s) {
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
        } else if (way == u"accessible"_s) {
            // Goes through the accessibility action, not a widget call, so the fields must follow
            // the box's own state change and not a particular input event.
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(box);
            QVERIFY(a && a->actionInterface());
            a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        } else {
            box->setChecked(!box->isChecked());
        }
    };
    toggle();
    QVERIFY(box->isChecked());
    QVERIFY(m_ui->startDate->isEnabled());
    QVERIFY(m_ui->startTime->isEnabled());
    toggle();
    QVERIFY(!box->isChecked());
    QVERIFY(!m_ui->startDate->isEnabled());
    QVERIFY(!m_ui->startTime->isEnabled());
}

void TestCompose::productModes()
{
    QFETCH(QString, product);
    QFETCH(bool, mmsPanel);
    QFETCH(bool, urlEditable);
    // Before any product is chosen, the text area is disabled and holds the prompt to choose one.
    QVERIFY(!m_ui->messageText->isEnabled());
    QCOMPARE(m_ui->messageText->toPlainText(), u"请选择产品信息类型 ！"_s);
    // Choosing the marketing product and typing into it first means every row switches away from a
    // product that holds text.
    chooseProduct(u"1002: 营销短信"_s);
    m_ui->messageText->setPlainText(u"已经写好的内容"_s);
    chooseProduct(product);
    // The text never survives a switch, not even between two SMS products.
    QCOMPARE(m_ui->messageText->toPlainText(), QString());
    QVERIFY(m_ui->messageText->isEnabled());
    QCOMPARE(m_ui->mmsPanel->isVisibleTo(m_window.get()), mmsPanel);
    QCOMPARE(m_ui->smsPanel->isVisibleTo(m_window.get()), !mmsPanel);
    QCOMPARE(m_ui->editMmsButton->isVisibleTo(m_window.get()), mmsPanel);
    // The address field's editability is compared only where the SMS panel shows.
    if (!mmsPanel)
        QCOMPARE(!m_ui->urlEdit->isReadOnly(), urlEditable);
    QVERIFY(!m_ui->switchNoticePanel->isVisible());
    QVERIFY(m_ui->messagePanel->isEnabled());
    QCOMPARE(m_window->CurrentProductId, product.section(u':', 0, 0));
}

void TestCompose::counterTexts_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("counter");
    // "你好\nab" counts as 2 characters, 2 for the break and 2 letters, which makes 6.
    QTest::newRow("SMS counts a line break as two") << u"1001: 行业短信"_s << QString() << u"你好\nab"_s
                                                    << u"当前 2 个发送对象；6 字"_s;
    QTest::newRow("WAP push counts UTF-8 bytes")
        << u"1003: WAP推送"_s << u" www.a.com "_s << u"你好"_s
        << u"当前 2 个发送对象；15 字；1003PUSH最大为20字(汉字算3个字)"_s;
    QTest::newRow("MMS") << u"1004: 彩信"_s << QString() << QString()
                         << u"当前 2 个发送对象； 建议控制在5帧以内；最大为50K"_s;
    // No maximum applies, so the counter says nothing of one (not "最大为0字").
    QTest::newRow("WAP push without a maximum") << u"1005: WAP推送无上限"_s << u"www.a.com"_s << u"你好"_s
                                                << u"当前 2 个发送对象；15 字(汉字算3个字)"_s;
}

void TestCompose::counterTexts()
{
    QFETCH(QString, product);
    QFETCH(QString, url);
    QFETCH(QString, text);
    QFETCH(QString, counter);
    // Two numbers are put in the list first, so every counter starts with a count of 2 recipients.
    m_window->recipientList->setPlainText(u"13800138000\n13912345678"_s);
    chooseProduct(product);
    m_ui->urlEdit->setText(url);
    m_ui->messageText->setPlainText(text);
    QCOMPARE(m_ui->hint->text(), counter);
}

void TestCompose::barIsRefusedAndStripped()
{
    chooseProduct(u"1001: 行业短信"_s);
    m_ui->messageText->setFocus();
    // Typing the bar removes it and raises exactly one warning, while the letters around it are
    // kept.
    QTest::keyClicks(m_ui->messageText, u"a|b"_s);
    QCOMPARE(m_ui->messageText->toPlainText(), u"ab"_s);
    QCOMPARE(shownTexts(), QStringList{u"注意禁止发送'|'字符!"_s});
    QCOMPARE(Dialogs::shown().first().icon, Dialogs::Warning);
    // Text set by the program is stripped too, and every bar goes, not only the first: "x|y||z"
    // becomes "xyz".
    m_ui->messageText->setPlainText(u"x|y||z"_s);
    QCOMPARE(m_ui->messageText->toPlainText(), u"xyz"_s);
}

void TestCompose::phraseNoneChosenKeepsText()
{
    chooseProduct(u"1001: 行业短信"_s);
    m_ui->messageText->setPlainText(u"原来的内容"_s);
    // The picker reports OK but leaves the phrase empty, and the existing text must stay as it
    // was.
    ComposeWindow::phrasePicker = [](QWidget *, QString *) { return true; };  // OK, no phrase row
    QTest::mouseClick(m_ui->insertPhraseButton, Qt::LeftButton);
    QCOMPARE(m_ui->messageText->toPlainText(), u"原来的内容"_s);
    ComposeWindow::phrasePicker = [](QWidget *, QString *phrase) {
        *phrase = u"新的短语"_s;
        return true;
    };
    QTest::mouseClick(m_ui->insertPhraseButton, Qt::LeftButton);
    // A chosen phrase replaces the whole text; it is not added at the cursor.
    QCOMPARE(m_ui->messageText->toPlainText(), u"新的短语"_s);
}

void TestCompose::testContentPicker_data()
{
    QTest::addColumn<bool>("choose");
    QTest::addColumn<QString>("text");
    QTest::newRow("a row chosen replaces the text") << true << u"第二条"_s;
    QTest::newRow("closed without a choice") << false << u"原来的内容"_s;
}

void TestCompose::testContentPicker()
{
    QFETCH(bool, choose);
    QFETCH(QString, text);
    chooseProduct(u"1001: 行业短信"_s);
    m_ui->messageText->setPlainText(u"原来的内容"_s);
    // Splitting at the bars drops the empty pieces, so four bars yield just the two texts the
    // picker is expected to offer.
    TestContentText = u"|第一条||第二条|"_s;
    QStringList offered;
    ComposeWindow::testContentPicker = [&](QWidget *, const QStringList &texts, QString *chosen) {
        offered = texts;
        if (choose)
            *chosen = texts.value(1);
        return choose;
    };
    // The button stays hidden in every mode; its handler is what the picker hangs on.
    QVERIFY(!m_ui->testContentButton->isVisibleTo(m_window.get()));
    m_window->pickTestContent();
    QCOMPARE(offered, (QStringList{u"第一条"_s, u"第二条"_s}));
    QCOMPARE(m_ui->messageText->toPlainText(), text);
}

void TestCompose::commonChecks_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("chooseSms");
    QTest::addColumn<bool>("scheduled");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QDateTime>("begin");
    const QDateTime none;
    QTest::newRow("no line") << QString() << true << false << none << false << u"手机号码不能为空"_s << none;
    QTest::newRow("blank lines pass the first step")
        << u" \n \n"_s << false << false << none << false << u"信息类型不能为空"_s << none;
    QTest::newRow("scheduled a minute ago") << u"13800138000"_s << true << true << FixedNow.addSecs(-60) << false
                                            << u"开始时间小于当前时间,请重新选择!"_s << none;
    QTest::newRow("scheduled a minute ahead") << u"13800138000"_s << true << true << FixedNow.addSecs(60) << true
                                              << QString() << FixedNow.addSecs(60);
    QTest::newRow("unscheduled: now, whole seconds")
        << u"13800138000"_s << true << false << none << true << QString() << FixedNow;
}

void TestCompose::commonChecks()
{
    QFETCH(QString, list);
    QFETCH(bool, chooseSms);
    QFETCH(bool, scheduled);
    QFETCH(QDateTime, start);
    QFETCH(bool, passes);
    QFETCH(QString, message);
    QFETCH(QDateTime, begin);
    // The clock runs 250 ms past FixedNow, while the unscheduled row expects FixedNow itself, so
    // the begin time must drop the milliseconds.
    Clock::setNow([] { return FixedNow.addMSecs(250); });
    m_window->recipientList->setPlainText(list);
    if (chooseSms)
        chooseProduct(u"1001: 行业短信"_s);
    if (scheduled) {
        m_ui->scheduledStartCheck->setChecked(true);
        m_ui->startDate->setDate(start.date());
        m_ui->startTime->setTime(start.time());
    }
    // Choosing a product or setting fields may record dialogs; clearing them here leaves only what
    // checkBeforeSubmit shows.
    Dialogs::clearShown();
    QCOMPARE(m_window->checkBeforeSubmit(), passes);
    QCOMPARE(shownTexts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (passes) {
        // The times as the clock face reads them, whatever the zone.
        QCOMPARE(SendBeginTime, DateSettings::wallClock(begin));
        // The end is always seven days after the begin: for the row a minute ahead, 10:01 on 1
        // March leads to 10:01 on 8 March.
        QCOMPARE(SendEndTime, DateSettings::wallClock(begin.addDays(7)));
    }
}

void TestCompose::wapPushChecks_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pushMax");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    QTest::newRow("no address") << u"  "_s << u"x"_s << 100 << u"URL链接地址不能为空！"_s << u"提示"_s;
    QTest::newRow("http:// in any case") << u"HtTp://www.a.com"_s << u"x"_s << 100
                                         << u"URL地址格式中不能http://开头！\r\n格式：“www.***.com”"_s << u"提示"_s;
    QTest::newRow("no text") << u"www.a.com"_s << u" "_s << 100 << u"消息内容不能为空！"_s << u"提示"_s;
    // 11 bytes of address and 9 of text (a Chinese character is 3 bytes in UTF-8).
    QTest::newRow("too long") << u"www.abc.com"_s << u"你好你"_s << 19
                              << u"WAP推送,包括发送内容和URL地址,最大为 19 字,目前长度 20 ！"_s << u"WAP推送-提示"_s;
    // A length equal to the maximum passes, since only a length over it is refused.
    QTest::newRow("exactly the maximum") << u"www.abc.com"_s << u"你好你"_s << 20 << QString() << QString();
    // A maximum of 0 applies no length limit at all.
    QTest::newRow("no maximum known") << u"www.abc.com"_s << u"你好你"_s << 0 << QString() << QString();
}

void TestCompose::wapPushChecks()
{
    QFETCH(QString, url);
    QFETCH(QString, text);
    QFETCH(int, pushMax);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    // The result is empty when the push is accepted; when it is refused, it carries the dialog
    // text and caption.
    const auto refusal = ComposeRules::wapPushRefusal(url, text, u"WAP推送"_s, pushMax);
    QCOMPARE(bool(refusal), !message.isEmpty());
    if (refusal) {
        QCOMPARE(refusal->text, message);
        QCOMPARE(refusal->caption, caption);
    }
}

void TestCompose::dateTexts_data()
{
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<QString>("text");
    // The service reads one form only, whatever the desktop's locale would write.
    QTest::newRow("midnight keeps its time") << QDateTime(QDate(2026, 3, 2), QTime(0, 0)) << u"2026-03-02 00:00:00"_s;
    QTest::newRow("morning") << QDateTime(QDate(2026, 3, 2), QTime(9, 5, 7)) << u"2026-03-02 09:05:07"_s;
    QTest::newRow("afternoon") << QDateTime(QDate(2031, 3, 2), QTime(14, 5, 7)) << u"2031-03-02 14:05:07"_s;
    QTest::newRow("last second of the year") << QDateTime(QDate(2030, 12, 31), QTime(23, 59, 59))
                                            << u"2030-12-31 23:59:59"_s;
}

void TestCompose::dateTexts()
{
    QFETCH(QDateTime, value);
    QFETCH(QString, text);
    QCOMPARE(DateSettings::toText(value), text);
    QCOMPARE(DateSettings::fromText(text), value);
    // roundTrip drops sub-second parts: each value plus 900 ms comes back as the whole-second
    // value, which is not rounded up.
    QCOMPARE(DateSettings::roundTrip(value.addMSecs(900)), value);
    // A date alone reads as its midnight.
    QCOMPARE(DateSettings::fromText(text.left(10)), QDateTime(value.date(), QTime(0, 0)));
}

void TestCompose::typedBlankLineAfterLoad()
{
    RecipientEdit *list = m_window->recipientList;
    list->setFocus();
    QTest::keyClicks(list, u"138"_s);
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Return);
    // Before any load the blank line stays.
    QCOMPARE(list->toPlainText(), u"138\n\n"_s);
    list->clear();
    // The loader is given the numbers plus the combo, panel, note, progress bar and list it works
    // on while filling.
    NumberListLoader::Create({u"13800138000"_s}, m_ui->productCombo, m_ui->recipientPanel, m_ui->operationNote,
                              m_ui->numberProgress, list);
    QVERIFY(waitForLoad(list));
    list->moveCursor(QTextCursor::End);
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Return);
    // After a load, the second Return on an already empty last line is dropped, and the counter
    // shows one recipient.
    QCOMPARE(list->toPlainText(), u"13800138000\n"_s);
    QCOMPARE(m_ui->recipientCount->text(), u"接收人列表 (当前共1个发送对象)"_s);
}

void TestCompose::enterRefusedWhenFull_data()
{
    QTest::addColumn<QString>("release");
    QTest::newRow("current") << u"3.0.2.9"_s;
    // The earlier release takes Enter whatever the list holds, and a further line can be typed.
    QTest::newRow("earlier") << u"3.0.1.8"_s;
}

void TestCompose::enterRefusedWhenFull()
{
    QFETCH(QString, release);
    BuildInfo::setRelease(release);
    // The guard restores the current release even when a failed QCOMPARE returns early, so later
    // tests never run as the earlier release.
    const auto back = qScopeGuard([] { BuildInfo::setRelease(u"3.0.2.9"_s); });
    // Exactly 100000 lines puts the list at its limit before Enter is pressed.
    QStringList numbers(100000, u"13800138000"_s);
    m_window->recipientList->setPlainText(numbers.join(u'\n'));
    m_window->recipientList->moveCursor(QTextCursor::End);
    QTest::keyClick(m_window->recipientList, Qt::Key_Return);
    if (release == u"3.0.1.8"_s) {
        QTest::keyClicks(m_window->recipientList, u"13912345678"_s);
        QCOMPARE(m_window->recipientList->lineCount(), qsizetype(100001));
        QCOMPARE(m_window->recipientList->lines().last(), u"13912345678"_s);
        QVERIFY(shownTexts().isEmpty());
        return;
    }
    QCOMPARE(m_window->recipientList->lineCount(), qsizetype(100000));
    QCOMPARE(shownTexts(), QStringList{u"信息发送最大支持100000个发送对象,不可再添加号码！"_s});
    QCOMPARE(Dialogs::shown().first().icon, Dialogs::Information);
}

void TestCompose::pasteInsertsAsItStands()
{
    const QString clip = u"13800138000\nabc\n13912345678\n12\n15012345678"_s;
    QApplication::clipboard()->setText(clip);
    m_window->recipientList->setFocus();
    QTest::keySequence(m_window->recipientList, QKeySequence::Paste);
    // With at least one valid number on the clipboard, the paste goes in unchanged, rubbish lines
    // included, and no dialog is shown.
    QCOMPARE(m_window->recipientList->toPlainText(), clip);
    QVERIFY(Dialogs::shown().isEmpty());

    m_window->recipientList->clear();
    QApplication::clipboard()->setText(u"abc\n\n12"_s);
    m_window->recipientList->paste();
    // A clipboard with no valid number inserts nothing and only shows the notice.
    QCOMPARE(m_window->recipientList->toPlainText(), QString());
    QCOMPARE(shownTexts(), QStringList{u"当前剪贴板中，未发现有效号码！"_s});
}

void TestCompose::pasteRefusedOverLimit()
{
    // 99990 lines and a paste of 10 numbers with 10 lines of rubbish: the numbers would fit,
    // the lines would not.
    m_window->recipientList->setPlainText(QStringList(99990, u"13800138000"_s).join(u'\n'));
    m_window->recipientList->moveCursor(QTextCursor::End);
    QStringList clip;
    for (int i = 0; i < 10; ++i)
        clip << u"13912345678"_s << u"x"_s;
    // The leading break starts the pasted lines on a new line instead of joining them to the last
    // number.
    QApplication::clipboard()->setText(u"\n"_s + clip.join(u'\n'));
    m_window->recipientList->paste();
    // A refused paste leaves the list as it was, without a partial insert.
    QCOMPARE(m_window->recipientList->lineCount(), qsizetype(99990));
    QCOMPARE(shownTexts(),
             QStringList{u"粘贴失败！\n\r信息发送最大支持100000个发送对象,可再添加10个号码\n\r请重新指定要粘贴的号码！"_s});
}

void TestCompose::textImportThroughLoader()
{
    m_window->recipientList->setPlainText(u"15000000000"_s);
    Dialogs::queueFileName(numberFile(u"mixed.txt"_s));
    QTest::mouseClick(m_ui->importTextButton, Qt::LeftButton);
    // Nothing in the recipient area can be used while the loader fills the list: it hands each
    // chunk to this thread, which has not taken one yet.
    QVERIFY(!m_ui->recipientPanel->isEnabled());
    QVERIFY(!m_ui->productCombo->isEnabled());
    QVERIFY(waitForLoad(m_window->recipientList));
    QVERIFY(m_ui->recipientPanel->isEnabled());
    QVERIFY(m_ui->productCombo->isEnabled());
    QVERIFY(!m_ui->numberProgress->isVisible());
    // The existing number stays first, the file's numbers follow in file order, and the repeat of
    // 13800138000 is kept.
    QCOMPARE(m_window->recipientList->lines(), (QStringList{u"15000000000"_s, u"13800138000"_s, u"13912345678"_s,
                                                      u"13800138000"_s, u"010123456789"_s}));
    QVERIFY(Dialogs::shown().size() == 1);  // the file dialog only
}

void TestCompose::importRefusals_data()
{
    QTest::addColumn<int>("existing");
    QTest::addColumn<int>("inFile");
    QTest::addColumn<QString>("message");
    // The file is read only until it has given one number past the limit: how many more it
    // holds is not counted.
    QTest::newRow("100001 numbers")
        << 0 << 100001 << u"导入失败！\n\r信息发送最大支持100000个发送对象,指定文件中包含超过100000个号码\n\r请重新指定文件！"_s;
    QTest::newRow("a million numbers")
        << 0 << 1000000 << u"导入失败！\n\r信息发送最大支持100000个发送对象,指定文件中包含超过100000个号码\n\r请重新指定文件！"_s;
    QTest::newRow("60000 onto 50000")
        << 50000 << 60000 << u"导入失败！\n\r信息发送最大支持100000个发送对象,可再导入50000个号码\n\r请重新指定文件！"_s;
    QTest::newRow("no number") << 0 << 0 << u"指定文件中，未发现有效号码！"_s;
}

void TestCompose::importRefusals()
{
    QFETCH(int, existing);
    QFETCH(int, inFile);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"numbers.txt"_s);
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // With inFile at 0 the file holds only rubbish and blank lines; otherwise it holds that many
    // copies of one number separated by CRLF.
    out.write(inFile == 0 ? QByteArray("abc\r\n\r\n") : QStringList(inFile, u"13800138000"_s).join(u"\r\n"_s).toLatin1());
    out.close();
    const QString before = QStringList(existing, u"13912345678"_s).join(u'\n');
    m_window->recipientList->setPlainText(before);
    Dialogs::queueFileName(file);
    QTest::mouseClick(m_ui->importTextButton, Qt::LeftButton);
    // The file dialog is recorded first, so the refusal is the last record.
    QCOMPARE(Dialogs::shown().last().text, message);
    // Refusal happens before anything is added, so the list keeps exactly its earlier text and the
    // panel is usable again.
    QCOMPARE(m_window->recipientList->toPlainText(), before);
    QVERIFY(m_ui->recipientPanel->isEnabled());
    QVERIFY(!m_ui->numberProgress->isVisible());
}

void TestCompose::fileImport_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("csv") << u"contacts.csv"_s << QString() << 2
                         << QStringList{u"13800138000"_s, u"13912345678"_s, u"15012345678"_s} << QStringList();
    QTest::newRow("xls sheet") << u"contacts.xls"_s << u"号码"_s << 2
                               << QStringList{u"13800138000"_s, u"13912345678"_s} << QStringList();
    // For a text file the column is ignored: column 3 gives the same numbers as the plain text
    // import, without the existing line.
    QTest::newRow("text file, column not used") << u"mixed.txt"_s << QString() << 3
                                                << QStringList{u"13800138000"_s, u"13912345678"_s, u"13800138000"_s,
                                                               u"010123456789"_s}
                                                << QStringList();
    QTest::newRow("broken workbook") << u"broken.xlsx"_s << QString() << 1 << QStringList()
                                     << QStringList{u"文件打开失败，请确认文件是否被其他应用程序占用或文件无效！"_s,
                                                    u"从文件 "_s + numberFile(u"broken.xlsx"_s)
                                                        + u" 中提取号码的过程中出现错误！"_s};
}

void TestCompose::fileImport()
{
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    QFETCH(int, column);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, messages);
    ComposeWindow::importDialog = [&](QWidget *, ComposeWindow::ImportChoice *choice) {
        *choice = {numberFile(file), sheet, column};
        return true;
    };
    QTest::mouseClick(m_ui->importFileButton, Qt::LeftButton);
    // Only a successful import starts a load. The broken workbook leaves the list empty and is
    // checked at once, with both error messages in order.
    if (!lines.isEmpty())
        QVERIFY(waitForLoad(m_window->recipientList));
    QCOMPARE(m_window->recipientList->lines(), lines);
    QCOMPARE(shownTexts(), messages);
    QVERIFY(m_ui->recipientPanel->isEnabled());
}

void TestCompose::deduplicate()
{
    QTest::mouseClick(m_ui->removeDuplicatesButton, Qt::LeftButton);
    QCOMPARE(shownTexts(), QStringList{u"号码列表为空！"_s});
    Dialogs::clearShown();

    // The line with a trailing space is treated as its own entry, and the line of spaces counts as
    // a blank line.
    m_window->recipientList->setPlainText(u"13912345678\n13800138000\n13912345678\n13912345678 \n  \n"_s);
    QTest::mouseClick(m_ui->removeDuplicatesButton, Qt::LeftButton);
    QVERIFY(!m_ui->recipientPanel->isEnabled());  // until the list is loaded back
    QVERIFY(waitForLoad(m_window->recipientList));
    // Exact repeats are merged, and the result here comes back in ascending order, with the spaced
    // variant after the plain number.
    QCOMPARE(m_window->recipientList->lines(), (QStringList{u"13800138000"_s, u"13912345678"_s, u"13912345678 "_s}));
    // The count of 3 covers the kept lines, and the message adds a note for the one blank line
    // that was removed.
    QCOMPARE(shownTexts(), QStringList{u"号码滤重完毕,滤重后共有 3 个号码。\n\r原号码列表中包含1个空行,已删除。"_s});
    QCOMPARE(Dialogs::shown().first().caption, u"过滤重复号码"_s);
    QVERIFY(m_window->isEnabled());
    QVERIFY(m_ui->recipientPanel->isEnabled());
}

QTEST_MAIN(TestCompose)
#include "tst_sendmsg_compose.moc"
