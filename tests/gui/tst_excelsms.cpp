// The Excel SMS wizard against the operator service, the number-list import dialog and the
// number filter dialog over real files: what a user sees, what reaches the service and what
// lands in the compose window's list.

#include "BuildInfo.h"
#include "Clock.h"
#include "ComposeWindow.h"
#include "DataModule.h"
#include "DialogSteps.h"
#include "Dialogs.h"
#include "ExcelSmsWizard.h"
#include "ExcelVersion.h"
#include "ExcelWriter.h"
#include "HeldCall.h"
#include "Log.h"
#include "NetProbe.h"
#include "NumberFilterDialog.h"
#include "NumberImportDialog.h"
#include "NumberListLoader.h"
#include "OperatorSim.h"
#include "ProgramDatabase.h"
#include "ProgramState.h"
#include "QuitRequest.h"
#include "RecipientEdit.h"
#include "SheetTableModel.h"
#include "SoapClient.h"
#include "SubmissionRunner.h"
#include "SubmitAnswers.h"
#include "SubmitProgressWindow.h"
#include "TableFileChooser.h"
#include "TableSource.h"
#include "TestFolder.h"
#include "WindowSystemInput.h"
#include "XlsFixture.h"
#include "XlsReadBack.h"
#include "ui_ExcelSmsWizard.h"
#include "ui_NumberFilterDialog.h"
#include "ui_NumberImportDialog.h"
#include "ui_SubmitProgressWindow.h"

#include <QFile>
#include <QJsonArray>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The compose window fills its list on a worker thread; true once that load has ended. The
// ceiling is far above any load of these few lines: a load that never ends fails here, named.
bool listLoaded(const QPlainTextEdit *list)
{
    // QTest::qWaitFor keeps processing events between checks, so whatever the loader posts back to
    // the window thread can land while the test waits. It returns false only if the list is still
    // loading after 60000 ms.
    return QTest::qWaitFor([list] { return !NumberListLoader::isLoading(list); }, 60000);
}

// Keeps only records of kind "message", in the order they were shown. File choosers are recorded
// too, with kind "open" as wizardFiltersByVersion checks, and they would otherwise clutter every
// comparison of box texts.
QStringList shownTexts()
{
    QStringList texts;
    for (const Dialogs::Record &r : Dialogs::shown()) {
        if (r.kind == u"message"_s)
            texts << r.text;
    }
    return texts;
}

// Each pair is a sheet name and its rows, and every cell is written as text at its row and column,
// starting at (0, 0). For example, {"短信", {{"手机", "内容"}, ...}} puts "手机" at (0, 0). The first
// failing open, addSheet or writeText returns false before commit, so a partly written workbook is
// never committed.
bool writeWorkbook(const QString &path, const QList<std::pair<QString, QList<QStringList>>> &sheets)
{
    ExcelWriter writer;
    if (!writer.open(path))
        return false;
    for (const auto &[name, rows] : sheets) {
        if (!writer.addSheet(name))
            return false;
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows.at(r).size(); ++c)
                if (!writer.writeText(r, c, rows.at(r).at(c)))
                    return false;
    }
    return writer.commit();
}

// Counts rows in the Message table over the program's own connection, or returns -1 if the query
// yields no row. Tests compare it before and after a run to show that submitting from the wizard
// adds no Message rows.
int messageRowCount()
{
    QSqlQuery query(ADOConnection1());
    query.exec(u"select count(*) from Message"_s);
    return query.next() ? query.value(0).toInt() : -1;
}

} // namespace

// One folder, database, operator service, wizard, compose window and pair of number dialogs serve
// every test in the run. init and cleanup reset only the per-test state: boxes, Excel version,
// probe, credentials, the submit limit, the remaining balance, the request mark and the log.
class TestExcelSms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void productsAndRowsListed();
    void tooManyRowsSendNothing();
    void refusalAfterThreeRows();
    void answerSayingNothingIsUnknown_data();
    void answerSayingNothingIsUnknown();
    void stopAfterSecondRow_data();
    void stopAfterSecondRow();
    void allAcceptedClosesTheWizard();
    void textFileAfterWorkbookOpens();
    void damagedFileOpensNothing();
    void windowAnswersWhileATableIsRead_data();
    void windowAnswersWhileATableIsRead();
    void earlierRunFloatsAndKeepsTheWizardOpen();
    void windowAnswersWhileTheServiceIsSlow_data();
    void windowAnswersWhileTheServiceIsSlow();
    void quitWhileARowIsHeldEndsTheRun_data();
    void quitWhileARowIsHeldEndsTheRun();
    void earlierImportReadsTheActiveSheet_data();
    void earlierImportReadsTheActiveSheet();

    void importDialogCsvColumns();
    void importDialogSheets();
    void importDialogFailures_data();
    void importDialogFailures();

    void filterLoadsValidNumbers();
    void filterImportTwiceAndDedup();
    void filterExportKeepsTextCells();
    void filterExportCancelLeavesFile();
    void filterImportReadsTheActiveSheet();
    void filterExportToXlsSheetSize_data();
    void filterExportToXlsSheetSize();
    void filterUnreadableFileLeavesList();
    void filterRefusesOverLimit();
    void wizardFiltersByVersion_data();
    void wizardFiltersByVersion();

private:
    // Only requests recorded since init took m_requestsBefore are returned, so each test counts
    // its own calls even though the service keeps its record across tests.
    QList<QJsonObject> calls(const QString &operation) const;
    // Every fixture, generated file and export target lives in the one shared test folder, so
    // names reused across tests overwrite each other.
    QString file(const QString &name) const { return m_folder->filePath(name); }
    // Opens the wizard on a file, maps columns 0 and 1 and lists the rows.
    void listRows(const QString &fileName);

    // Created once in initTestCase. It holds the database as well as the files, so it must outlive
    // m_database, which cleanupTestCase closes.
    std::unique_ptr<TestFolder> m_folder;
    ProgramDatabase m_database;
    OperatorSim m_sim;
    // These are the same objects the program reaches through g_excelSmsWizard and g_composeWindow.
    // They are deleted in cleanupTestCase after the two dialogs.
    ExcelSmsWizard *m_wizard = nullptr;
    ComposeWindow *m_compose = nullptr;
    // Filled by the Log sink installed in initTestCase and cleared in init, so contains() and
    // filter() see only the current test's lines.
    QStringList m_log;
    qsizetype m_requestsBefore = 0;
};

QList<QJsonObject> TestExcelSms::calls(const QString &operation) const
{
    return m_sim.requestsSince(m_requestsBefore, operation);
}

// Test mode goes on before any window is created, so every box and file chooser after it is
// recorded and answered from the queues instead of waiting for a user.
void TestExcelSms::initTestCase()
{
    Dialogs::setTestMode(true);
    m_folder = std::make_unique<TestFolder>(true);
    QVERIFY(m_folder->isValid());
    // open returns an error text, and an empty text means the database is ready in the test
    // folder.
    const QString error = m_database.open(*m_folder);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(m_sim.start(), qPrintable(m_sim.errorText()));
    // Every submission the wizard makes goes to the simulated service, whose recorded requests the
    // tests read back through calls().
    WebParams.smsSubmit = m_sim.smsUrl();
    // Some tests raise the second timeout to 120000 so a held answer ends only when the test
    // releases it. Their scope guards put back exactly these two values.
    SoapClient::setDefaultTimeouts(3000, 1500);
    // Mobile numbers are 11 digits starting with 1 and then 3 to 9, so 13800138000 passes and
    // 12345 fails. The second pattern takes 0 plus 11 digits, so 075512345678 is kept by the
    // number filter.
    MobileRegExpr.setExpression(u"^1[3-9]\\d{9}$"_s);
    XltRegExpr.setExpression(u"^0\\d{11}$"_s);

    // Three products, each differing from the listed one in a single field: 1001 has operator 0
    // and 1004 has product type 2. productsAndRowsListed expects only 1006 in the product combo.
    // Its long name checks the cut to 32 characters.
    ProductDetail wide;
    wide.productId = u"1006"_s;
    wide.name = u"综合短信（三网）一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十"_s;
    wide.productType = 1;
    wide.operatorId = 7;
    ProductDetail other = wide;
    other.productId = u"1001"_s;
    other.name = u"行业短信"_s;
    other.operatorId = 0;
    ProductDetail mms = wide;
    mms.productId = u"1004"_s;
    mms.productType = 2;
    ProductDetails = {other, wide, mms};
    // The sink runs for every log line, whichever thread writes it. It is removed in
    // cleanupTestCase before the objects that log are deleted.
    Log::setSink([this](Log::Level, const QString &text) { m_log << text; });

    // The globals are set as soon as each object exists, so code that looks up another window
    // through them finds it during construction of the next.
    m_wizard = new ExcelSmsWizard();
    g_excelSmsWizard = m_wizard;
    m_compose = new ComposeWindow();
    g_composeWindow = m_compose;
    g_numberImportDialog = new NumberImportDialog();
    g_numberFilterDialog = new NumberFilterDialog();

    // Sheets and text files used by several cases.
    QVERIFY(writeWorkbook(file(u"rows.xlsx"_s),
                          {{u"短信"_s, {{u"手机"_s, u"内容"_s},
                                        {u"13800138000"_s, u"您好 张三"_s},
                                        {u"1380013800"_s, u"太短"_s},
                                        {u"abcdefghijk"_s, u"不是号码"_s}}}}));
    // Five lines with no header, of the form 13900000001,第1条 up to 13900000005,第5条, with CRLF
    // endings. Without a header the columns are named F1 and F2, and refusalAfterThreeRows checks
    // F1.
    QByteArray five;
    for (int i = 1; i <= 5; ++i)
        five += "1390000000" + QByteArray::number(i) + ",第" + QByteArray::number(i) + "条\r\n";
    QVERIFY(m_folder->writeFile(u"five.csv"_s, five));
}

// Runs before each test. The remaining balance of 100000 for product 1006 is far more than any
// test sends, so only refusalAfterThreeRows, which lowers it to 3, runs out.
void TestExcelSms::init()
{
    Dialogs::reset();
    // Puts back the default after tests that force 0, 11, 12 or 15. The earlier/current split
    // between releases is set per test by BuildInfo instead.
    ExcelVersion::setForTesting(-1);
    // The network probe always reports a connection, so no test stops at an offline check. cleanup
    // removes it again.
    NetProbe::setProbe([] { return true; });
    CurrentUserName = u"demo"_s;
    CurrentPassword = u"demo123"_s;
    WebParams.smsSubmitMax = 1000;
    QVERIFY(m_sim.setRemain(u"demo"_s, 1006, 100000));
    // The mark must be taken after setRemain so that the balance setting, if recorded, is not
    // counted as one of the test's calls.
    m_requestsBefore = m_sim.requests().size();
    m_log.clear();
}

// Hiding the wizard lets the next test's show() start from a hidden window. This matters after
// tests that leave it open on step 2.
void TestExcelSms::cleanup()
{
    m_wizard->hide();
    NetProbe::setProbe({});
    ExcelVersion::setForTesting(-1);
}

// Deletes in reverse order of creation, the two dialogs first. The database closes last, after
// every window that could still use it.
void TestExcelSms::cleanupTestCase()
{
    Log::setSink({});
    delete g_numberFilterDialog;
    delete g_numberImportDialog;
    delete m_compose;
    delete m_wizard;
    m_database.close();
}

// The product must be index 0, the only listed product 1006, before browse reads the queued file
// name. nextStep must reach step 2, where column 0 is taken as the numbers and column 1 as the
// text. A failing QCOMPARE here returns only from this helper, so callers check the rows
// themselves.
void TestExcelSms::listRows(const QString &fileName)
{
    Ui::ExcelSmsWizard *ui = m_wizard->m_ui;
    m_wizard->show();
    ui->productCombo->setCurrentIndex(0);
    Dialogs::queueFileName(fileName);
    m_wizard->browse();
    m_wizard->nextStep();
    QCOMPARE(m_wizard->wizardStep, 2);
    ui->mobileCombo->setCurrentIndex(0);
    ui->messageCombo->setCurrentIndex(1);
    m_wizard->messageColumnChosen();
}

// With the submit limit at 3, the intro text carries that number. No product is chosen yet (index
// -1), so the first nextStep stops with the product message before any file is asked for.
void TestExcelSms::productsAndRowsListed()
{
    Ui::ExcelSmsWizard *ui = m_wizard->m_ui;
    WebParams.smsSubmitMax = 3;
    m_wizard->show();
    QCOMPARE(ui->introLabel->text(), u"请选择导入的Excel文件，每次最多提交不超过3个号码"_s);
    // Only the type 1 operator 7 product, its name cut to 32 characters, never its id.
    QCOMPARE(ui->productCombo->count(), 1);
    QCOMPARE(ui->productCombo->itemText(0),
             u"1006  "_s + u"综合短信（三网）一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十"_s.left(32));
    QCOMPARE(ui->productCombo->currentIndex(), -1);
    m_wizard->nextStep();
    QCOMPARE(shownTexts(), QStringList{u"必须先选择产品"_s});

    // rows.xlsx has a header and three rows. The header names the combo items, and only the two
    // 11-character mobile cells are listed, one of them letters.
    listRows(file(u"rows.xlsx"_s));
    QVERIFY(!ui->sheetCombo->isHidden());
    QCOMPARE(ui->sheetCombo->currentText(), u"短信"_s);
    QCOMPARE(ui->mobileCombo->itemText(0), u"手机"_s);
    // Exactly 11 characters are listed, a number or not; 10 are not.
    QCOMPARE(ui->rowList->topLevelItemCount(), 2);
    QCOMPARE(ui->rowList->topLevelItem(0)->text(0), u"13800138000"_s);
    QCOMPARE(ui->rowList->topLevelItem(0)->text(1), u"您好 张三"_s);
    QCOMPARE(ui->rowList->topLevelItem(1)->text(0), u"abcdefghijk"_s);
    QVERIFY(ui->nextButton->isEnabled());
    QCOMPARE(ui->nextButton->text(), u"提交"_s);
}

// Four rows against a limit of 3: the check comes before any submission, so no g_Submit is
// recorded, the wizard stays visible and the log carries code 28001.
void TestExcelSms::tooManyRowsSendNothing()
{
    WebParams.smsSubmitMax = 3;
    // Four lines with LF endings and a .txt name, such as 13900000001,x. Without a header they
    // list as four rows.
    QByteArray four;
    for (int i = 1; i <= 4; ++i)
        four += "1390000000" + QByteArray::number(i) + ",x\n";
    QVERIFY(m_folder->writeFile(u"four.txt"_s, four));
    listRows(file(u"four.txt"_s));
    QCOMPARE(m_wizard->m_ui->rowList->topLevelItemCount(), 4);
    Dialogs::clearShown();
    m_wizard->nextStep();
    QCOMPARE(shownTexts(), QStringList{u"提交失败：提交信息超过3条，请整理Excel文件后再试!"_s});
    QVERIFY(m_log.contains(u"Code:28001,发送Excel短信,提交失败,提交信息超过3条."_s));
    QVERIFY(calls(u"g_Submit"_s).isEmpty());
    QVERIFY(m_wizard->isVisible());
}

// With a balance of 3 the service accepts rows one to three and refuses the fourth. The fifth row
// is never sent, so four calls are recorded, and the box reports the three accepted rows with the
// refusal reason.
void TestExcelSms::refusalAfterThreeRows()
{
    QVERIFY(m_sim.setRemain(u"demo"_s, 1006, 3));
    listRows(file(u"five.csv"_s));
    Ui::ExcelSmsWizard *ui = m_wizard->m_ui;
    QCOMPARE(ui->mobileCombo->itemText(0), u"F1"_s);
    QCOMPARE(ui->rowList->topLevelItemCount(), 5);
    const int messagesBefore = messageRowCount();
    Dialogs::clearShown();
    m_wizard->nextStep();

    // The line break is written as "\n\r", in that order, exactly as the program builds the text.
    // The same text appears in the log after code 35201 with a trailing period.
    const QString box = u"提交失败：前3条提交成功，其他失败！请整理Excel文件(删掉已经提交的)重新导入后再操作！\n\r失败原因为:账户余额不足"_s;
    QCOMPARE(shownTexts(), QStringList{box});
    QVERIFY(m_log.contains(u"Code:35201,"_s + box + u"."_s));
    const QList<QJsonObject> sent = calls(u"g_Submit"_s);
    // Each call carries its own row: sdst is the number, smsg the text, sprdid the chosen product
    // 1006, and scorpid empty.
    QCOMPARE(sent.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QJsonObject args = sent.at(i).value(u"args"_s).toObject();
        QCOMPARE(args.value(u"sdst"_s).toString(), u"1390000000%1"_s.arg(i + 1));
        QCOMPARE(args.value(u"smsg"_s).toString(), u"第%1条"_s.arg(i + 1));
        QCOMPARE(args.value(u"scorpid"_s).toString(), QString());
        QCOMPARE(args.value(u"sprdid"_s).toString(), u"1006"_s);
    }
    // Back on page 2, unlocked, the rows kept, "提交" disabled.
    QCOMPARE(m_wizard->wizardStep, 2);
    QVERIFY(!ui->nextButton->isEnabled());
    QVERIFY(ui->cancelButton->isEnabled());
    QVERIFY(ui->pages->isEnabled());
    QVERIFY(!ui->progressPanel->isVisible());
    QCOMPARE(ui->rowList->topLevelItemCount(), 5);
    QVERIFY(!m_wizard->submitProgress());
    QCOMPARE(messageRowCount(), messagesBefore);
}

// A row whose answer does not say what became of it (no State, a nil one, an acceptance without
// a usable id, an acceptance or a server error under an HTTP error status) may have been sent:
// its outcome is unknown, in both releases, and the rows stay.
void TestExcelSms::answerSayingNothingIsUnknown_data()
{
    // Builds, for each of the two releases, one row per answer from SubmitAnswers::sayingNothing
    // at status 200, plus an acceptance under 500 and 400 and a refusal under 503. The reason text
    // each row's box must contain is listed beside it.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("release");
    QTest::addColumn<QString>("reason");
    for (const QString &release : {u"3.0.2.9"_s, u"3.0.1.8"_s}) {
        for (const QString &answer : SubmitAnswers::sayingNothing())
            QTest::addRow("%s, %s", qPrintable(answer), qPrintable(release))
                << SubmitAnswers::answer(answer, u"g_Submit"_s) << 200 << release << u"服务器的提交应答无法识别"_s;
        const QByteArray accepted = SubmitAnswers::accepted(u"P-77"_s, u"g_Submit"_s);
        QTest::addRow("acceptance on 500, %s", qPrintable(release)) << accepted << 500 << release << u"HTTP 错误 500"_s;
        QTest::addRow("acceptance on 400, %s", qPrintable(release)) << accepted << 400 << release << u"HTTP 错误 400"_s;
        QTest::addRow("refusal on 503, %s", qPrintable(release))
            << SubmitAnswers::refused(u"忙"_s, u"g_Submit"_s) << 503 << release << u"HTTP 错误 503"_s;
    }
}

// The canned answer goes to the first row, so the run stops after a single g_Submit. The box
// starts with zero confirmed rows and row 1 unknown, and it must stay under 600 characters
// whatever the answer holds.
void TestExcelSms::answerSayingNothingIsUnknown()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, status);
    QFETCH(QString, release);
    QFETCH(QString, reason);
    BuildInfo::setRelease(release);
    // Puts the current release back even when a check fails, so later tests never run as the
    // earlier release.
    const auto back = qScopeGuard([] { BuildInfo::setRelease(u"3.0.2.9"_s); });
    QVERIFY(m_sim.setCannedAnswer(u"g_Submit"_s, answer, status));
    listRows(file(u"five.csv"_s));
    Ui::ExcelSmsWizard *ui = m_wizard->m_ui;
    QCOMPARE(ui->rowList->topLevelItemCount(), 5);
    const int messagesBefore = messageRowCount();
    Dialogs::clearShown();
    m_wizard->nextStep();
    // The reset comes before the checks, so a failing check cannot leave the canned answer for
    // later tests. calls() still counts the requests already recorded.
    m_sim.reset();

    QCOMPARE(calls(u"g_Submit"_s).size(), 1);
    const QStringList texts = shownTexts();
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().startsWith(u"提交失败：前0条已确认提交成功，第1条的提交结果未知！"_s) &&
                 texts.first().contains(reason),
             qPrintable(texts.first()));
    QVERIFY(texts.first().size() < 600);
    QVERIFY(m_log.filter(u"Code:37901,"_s).isEmpty());
    // The wizard is usable again, on its rows.
    QCOMPARE(m_wizard->wizardStep, 2);
    QVERIFY(m_wizard->isVisible());
    QVERIFY(m_wizard->isEnabled());
    QVERIFY(ui->cancelButton->isEnabled());
    QVERIFY(ui->pages->isEnabled());
    QCOMPARE(ui->rowList->topLevelItemCount(), 5);
    QVERIFY(!m_wizard->submitProgress());
    QCOMPARE(messageRowCount(), messagesBefore);
}

// The current release stops after the row during which the press arrived. The earlier one sends
// one more row first.
void TestExcelSms::stopAfterSecondRow_data()
{
    QTest::addColumn<QString>("release");
    QTest::addColumn<int>("submitted");
    QTest::newRow("current") << u"3.0.2.9"_s << 2;
    // The earlier release looks at the stop flag before a row's pending messages: the press is
    // seen after the next accepted row.
    QTest::newRow("earlier") << u"3.0.1.8"_s << 3;
}

// The run watcher is handed each new runner. Its hook fires before every call with the zero-based
// row index, so index 1 is the second row.
void TestExcelSms::stopAfterSecondRow()
{
    QFETCH(QString, release);
    QFETCH(int, submitted);
    BuildInfo::setRelease(release);
    const auto back = qScopeGuard([] { BuildInfo::setRelease(u"3.0.2.9"_s); });
    const bool earlier = release == u"3.0.1.8"_s;
    listRows(file(u"five.csv"_s));
    Ui::ExcelSmsWizard *ui = m_wizard->m_ui;
    bool lockedDuringRun = false;
    // Presses the stop button as the second row goes to the service: the row waits until the
    // window thread has taken the press.
    SubmissionRunner::setRunWatcher([&](SubmissionRunner *runner) {
        runner->setBeforeCall([&](int index) {
            if (index != 1)
                return;
            // BlockingQueuedConnection keeps the calling thread waiting until the window thread
            // has run this lambda. The press is therefore taken before the second row goes out.
            // This only works because the hook runs off the window thread; on the window thread
            // itself it would deadlock.
            QMetaObject::invokeMethod(
                this,
                [&] {
                    SubmitProgressWindow *progress = m_wizard->submitProgress();
                    if (!progress)
                        return;
                    // Docked in the wizard, or floating above the whole wizard disabled.
                    // The rows and the product the run reads take no input either way.
                    lockedDuringRun = !ui->rowList->isEnabled() && !ui->productCombo->isEnabled()
                                      && (earlier ? !m_wizard->isEnabled() && !progress->parentWidget()
                                                  : !ui->cancelButton->isEnabled() && ui->progressPanel->isVisible()
                                                        && progress->parentWidget() == ui->progressPanel);
                    progress->m_ui->stopButton->click();
                },
                Qt::BlockingQueuedConnection);
        });
    });
    const auto unwatch = qScopeGuard([] { SubmissionRunner::setRunWatcher({}); });
    Dialogs::clearShown();
    // Answers OK to the confirmation box the stop press raises. Without it the recorded box would
    // have no answer.
    Dialogs::queueAnswer(Dialogs::IdOk);
    m_wizard->nextStep();
    QVERIFY(lockedDuringRun);
    const QString count = QString::number(submitted);
    // Both boxes carry the same count, the number of rows actually sent. The log line with code
    // 36601 repeats it.
    QCOMPARE(shownTexts(), (QStringList{u"已提交 "_s + count + u" 条信息，确定要停止提交吗？"_s,
                                        u"信息提交被终止，已成功提交 "_s + count + u" 条信息！"_s}));
    QCOMPARE(calls(u"g_Submit"_s).size(), submitted);
    QVERIFY(m_log.contains(u"Code:36601,发送Excel短信,信息提交被终止,已提交"_s + count + u" 条信息．"_s));
    QVERIFY(ui->cancelButton->isEnabled());
    QVERIFY(m_wizard->isEnabled());
    QVERIFY(m_wizard->isVisible());
}

// All five rows are accepted: the wizard shows success, logs code 37901, closes with
// QDialog::Accepted and adds nothing to the Message table.
void TestExcelSms::allAcceptedClosesTheWizard()
{
    const int messagesBefore = messageRowCount();
    listRows(file(u"five.csv"_s));
    Dialogs::clearShown();
    m_wizard->nextStep();
    QCOMPARE(shownTexts(), QStringList{u"提交成功."_s});
    QVERIFY(m_log.contains(u"Code:37901,发送Excel短信,提交成功."_s));
    QCOMPARE(calls(u"g_Submit"_s).size(), 5);
    QVERIFY(!m_wizard->isVisible());
    QCOMPARE(m_wizard->result(), int(QDialog::Accepted));
    QCOMPARE(messageRowCount(), messagesBefore);
}

// In the earlier release the progress window floats on its own while the wizard is disabled. The
// wizard refuses to close mid-run and stays open on step 2 after success, unlike the current
// release.
void TestExcelSms::earlierRunFloatsAndKeepsTheWizardOpen()
{
    BuildInfo::setRelease(u"3.0.1.8"_s);
    const auto back = qScopeGuard([] { BuildInfo::setRelease(u"3.0.2.9"_s); });
    QVERIFY(m_folder->writeFile(u"three.csv"_s, "13900000001,一\r\n13900000002,二\r\n13900000003,三\r\n"));
    listRows(file(u"three.csv"_s));
    Ui::ExcelSmsWizard *ui = m_wizard->m_ui;
    QCOMPARE(ui->rowList->topLevelItemCount(), 3);
    bool floated = false;
    bool wizardDisabled = false;
    bool closeRefused = false;
    // rowAccepted is a static hook. The guard clears it so later tests' runs do not call into this
    // test's finished stack frame.
    const auto unhook = qScopeGuard([] { ExcelSmsWizard::rowAccepted = {}; });
    // Looked at while the run is in progress, between its rows.
    ExcelSmsWizard::rowAccepted = [&](int) {
        SubmitProgressWindow *progress = m_wizard->submitProgress();
        if (!progress || !progress->isVisible())
            return;
        floated = floated || (progress->isWindow() && !progress->parentWidget()
                              && !ui->progressPanel->isVisible());
        wizardDisabled = wizardDisabled || !m_wizard->isEnabled();
        // The window manager's close and Escape both leave the disabled wizard open mid-run.
        if (!closeRefused) {
            // The close attempt is made only once. Both close() and reject() are tried, and
            // closeRefused holds only if close() reported failure and the wizard is still shown
            // afterwards.
            const bool closed = m_wizard->close();
            m_wizard->reject();
            closeRefused = !closed && m_wizard->isVisible();
        }
    };
    Dialogs::clearShown();
    m_wizard->nextStep();
    QVERIFY(floated);
    QVERIFY(wizardDisabled);
    QVERIFY(closeRefused);
    QCOMPARE(calls(u"g_Submit"_s).size(), 3);
    // The earlier release's success text has no trailing period, unlike the current "提交成功.".
    QCOMPARE(shownTexts(), QStringList{u"提交成功"_s});
    // The wizard stays open on its page, enabled again, "提交" disabled.
    QVERIFY(m_wizard->isVisible());
    QVERIFY(m_wizard->isEnabled());
    QCOMPARE(m_wizard->wizardStep, 2);
    QVERIFY(!ui->nextButton->isEnabled());
    QVERIFY(!m_wizard->submitProgress());
    // Once the run is over the wizard closes as usual.
    QVERIFY(m_wizard->close());
}

namespace {

// Counts Paint events on whatever object it is installed on. It returns false so each paint still
// reaches the widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

// While a row waits on the service the progress window keeps painting and a press on
// "停止提交", clicked as the desktop delivers it while the rest of the input is held, is
// delivered at once; the stop takes effect after that row (the earlier release: after the next).
// The service holds the row's answer until the test has seen both, so nothing here depends on
// time.
void TestExcelSms::windowAnswersWhileTheServiceIsSlow_data()
{
    // stoppedAfter is the number of rows sent when the stop took effect: the held row alone now,
    // or one more in the earlier release.
    QTest::addColumn<QString>("release");
    QTest::addColumn<int>("stoppedAfter");
    QTest::newRow("docked in the wizard") << u"3.0.2.9"_s << 1;
    QTest::newRow("floating, earlier release") << u"3.0.1.8"_s << 2;
}

// Each step is checked from a zero-interval timer on the window thread. The timer fires only if
// the event loop keeps turning while nextStep waits on the held call, which is itself part of what
// is tested.
void TestExcelSms::windowAnswersWhileTheServiceIsSlow()
{
    QFETCH(QString, release);
    QFETCH(int, stoppedAfter);
    BuildInfo::setRelease(release);
    const auto backRelease = qScopeGuard([] { BuildInfo::setRelease(u"3.0.2.9"_s); });
    // Long enough that only the test's release ends the held call.
    SoapClient::setDefaultTimeouts(3000, 120000);
    const auto back = qScopeGuard([this] {
        SoapClient::setDefaultTimeouts(3000, 1500);
        m_sim.reset();
        SubmissionRunner::setRunWatcher({});
    });
    // Every g_Submit answer is held until the service is reset. The first row therefore waits
    // until the watch releases it.
    QVERIFY(m_sim.setFailure(u"g_Submit"_s, u"hang"_s));
    listRows(file(u"five.csv"_s));

    // The steps advance in order: first request seen, then a paint after it, then the stop press
    // delivered, and finally the release of the held answer.
    enum Step { WaitingForRequest, WaitingForPaint, WaitingForStop, Released };
    Step step = WaitingForRequest;
    bool painted = false;
    bool stopDelivered = false;
    int requestsWhileHeld = -1;
    PaintCounter counter;
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, this, [&] {
        SubmitProgressWindow *progress = m_wizard->submitProgress();
        if (!progress)
            return;
        switch (step) {
        case WaitingForRequest:
            // The first row has reached the service, which holds its answer.
            if (calls(u"g_Submit"_s).size() != 1)
                return;
            // The filter goes on only after the request is seen, and update() asks for a repaint,
            // so a counted paint proves painting during the hold.
            progress->installEventFilter(&counter);
            progress->update();
            step = WaitingForPaint;
            return;
        case WaitingForPaint:
            if (counter.paints == 0)
                return;
            painted = true;
            // A press queued by the window system: it arrives only if the window thread goes on
            // taking events and the run lets it through.
            WindowSystemInput::queueClick(progress->m_ui->stopButton, progress->m_ui->stopButton->rect().center());
            step = WaitingForStop;
            return;
        case WaitingForStop:
            // stopRequested turns true only once the queued click has been delivered while the row
            // is still held.
            if (!progress->stopRequested)
                return;
            stopDelivered = true;
            // One request at this point shows that nothing after the held row was sent while it
            // waited.
            requestsWhileHeld = int(calls(u"g_Submit"_s).size());
            step = Released;
            watch.stop();
            // Resetting the service lets the held answer go. The row is then accepted and the stop
            // takes effect afterwards.
            m_sim.reset();
            return;
        case Released:
            return;
        }
    });
    watch.start();
    Dialogs::clearShown();
    Dialogs::queueAnswer(Dialogs::IdOk);
    m_wizard->nextStep();
    watch.stop();

    QVERIFY(painted);
    QVERIFY(stopDelivered);
    QCOMPARE(requestsWhileHeld, 1);
    // The held row was accepted once released; the stop ended the run after it.
    const QString count = QString::number(stoppedAfter);
    QCOMPARE(calls(u"g_Submit"_s).size(), stoppedAfter);
    QCOMPARE(shownTexts(),
             (QStringList{u"已提交 "_s + count + u" 条信息，确定要停止提交吗？"_s,
                          u"信息提交被终止，已成功提交 "_s + count + u" 条信息！"_s}));
    // The log line with code 36601 is checked only for the current release.
    if (release == u"3.0.2.9"_s)
        QVERIFY(m_log.contains(u"Code:36601,发送Excel短信,信息提交被终止,已提交1 条信息．"_s));
    QVERIFY(m_wizard->isVisible());
    QVERIFY(m_wizard->m_ui->cancelButton->isEnabled());
    QVERIFY(!m_wizard->submitProgress());
}

// The program quits while the service holds the third row: the run ends at once without that
// row's answer and shows nothing; the log names the row as of unknown outcome after the two the
// service confirmed.
void TestExcelSms::quitWhileARowIsHeldEndsTheRun_data()
{
    // The same quit case runs in both the docked and the floating layout.
    QTest::addColumn<QString>("release");
    QTest::newRow("docked in the wizard") << u"3.0.2.9"_s;
    QTest::newRow("floating, earlier release") << u"3.0.1.8"_s;
}

// The service holds only the third row. The quit is asked once three calls are in, so two rows are
// confirmed and the third is logged as of unknown outcome, while the five rows stay in the list.
void TestExcelSms::quitWhileARowIsHeldEndsTheRun()
{
    QFETCH(QString, release);
    BuildInfo::setRelease(release);
    // Long enough that only the quit ends the held row before the test lets its answer go.
    SoapClient::setDefaultTimeouts(3000, 120000, 120000);
    // Also clears the pending quit and the fixed clock, so neither reaches later tests.
    const auto back = qScopeGuard([this] {
        BuildInfo::setRelease(u"3.0.2.9"_s);
        SoapClient::setDefaultTimeouts(3000, 1500);
        SubmissionRunner::setRunWatcher({});
        QuitRequest::resetForTests();
        Clock::setNow({});
        m_sim.reset();
    });
    // A fixed time makes the submission time in the code 79501 log line predictable.
    Clock::setNow([] { return QDateTime(QDate(2012, 3, 15), QTime(11, 5, 9)); });
    listRows(file(u"five.csv"_s));
    // The third row's answer is held: set on the worker, before that row's call.
    SubmissionRunner::setRunWatcher([this](SubmissionRunner *runner) {
        // Set on the worker just before the third call (index 2), so rows one and two were
        // answered normally.
        runner->setBeforeCall([this](int index) {
            if (index == 2)
                m_sim.setFailure(u"g_Submit"_s, u"hang"_s);
        });
    });
    bool quitAsked = false;
    // No window to wait for: the answer is let go only when the watch ends, after the checks.
    HeldCall held({HeldCall::quittingOnceOut([this] { return calls(u"g_Submit"_s).size() >= 3; }, &quitAsked),
                   [] { return nullptr; },
                   {},
                   [this] { m_sim.reset(); },
                   u"g_Submit"_s});
    Dialogs::clearShown();
    m_wizard->nextStep();

    QVERIFY(quitAsked);
    // Not released means the run ended through the quit, not through an answer reaching the third
    // row.
    QVERIFY(!held.released());
    QCOMPARE(calls(u"g_Submit"_s).size(), 3);
    QCOMPARE(shownTexts(), QStringList());
    QCOMPARE(m_log.filter(u"提交结果未知"_s),
             QStringList{u"Code:79501,提交被放弃,提交结果未知:提交时间 2012-03-15 11:05:09,产品 1006,号码 1 个,"
                         "此前已确认提交 2 条信息.信息可能已经提交成功。"_s});
    QVERIFY(!m_wizard->submitProgress());
    QCOMPARE(m_wizard->m_ui->rowList->topLevelItemCount(), 5);
}

// The file column holds either a fixture path or the bare name second_active.xls, which the test
// itself writes into the folder. list is the recipient text expected after the import, one number
// per line.
void TestExcelSms::earlierImportReadsTheActiveSheet_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("chosenSheet");
    QTest::addColumn<QString>("release");
    QTest::addColumn<QString>("list");
    const QString tables = QStringLiteral(BRISVANE_TEST_DATA "/tables/");
    // The second sheet was active when the workbook was saved: the earlier release reads it,
    // whatever sheet the dialog chose.
    QTest::newRow("xlsx, earlier") << tables + u"second_active.xlsx"_s << u"一"_s << u"3.0.1.8"_s
                                   << u"13800000001\n13900000002"_s;
    QTest::newRow("xlsx, current") << tables + u"second_active.xlsx"_s << u"一"_s << u"3.0.2.9"_s
                                   << u"13700000001\n13700000002"_s;
    // An .xls opens at the sheet it was saved showing: its first, or its second.
    QTest::newRow("xls, earlier") << tables + u"book.xls"_s << u"Sheet2"_s << u"3.0.1.8"_s
                                  << u"13800138000\n13900139000"_s;
    QTest::newRow("xls second active, earlier") << u"second_active.xls"_s << u"一"_s << u"3.0.1.8"_s
                                                << u"13800000001\n13900000002"_s;
    QTest::newRow("xls second active, current") << u"second_active.xls"_s << u"一"_s << u"3.0.2.9"_s
                                                << u"13700000001\n13700000002"_s;
}

void TestExcelSms::earlierImportReadsTheActiveSheet()
{
    QFETCH(QString, file);
    QFETCH(QString, chosenSheet);
    QFETCH(QString, release);
    QFETCH(QString, list);
    // Only the bare name is generated. The other rows read committed fixtures from the tables
    // directory.
    if (file == u"second_active.xls") {
        file = this->file(file);
        QString error;
        QVERIFY2(XlsFixture::writeSecondActive(file, &error), qPrintable(error));
    }
    BuildInfo::setRelease(release);
    const auto back = qScopeGuard([] {
        BuildInfo::setRelease(u"3.0.2.9"_s);
        // importDialog is static, so the guard clears it along with the release.
        ComposeWindow::importDialog = {};
    });
    // Replaces the import dialog: the file, the sheet and column 1 go straight to the compose
    // window. Column 1 here is the first column, as importDialogCsvColumns shows by adding 1 to
    // the dialog's zero-based column.
    ComposeWindow::importDialog = [&](QWidget *, ComposeWindow::ImportChoice *choice) {
        choice->fileName = file;
        choice->sheet = chosenSheet;
        choice->column = 1;
        return true;
    };
    // The list is cleared first so the comparison sees only what this import loaded.
    m_compose->clearRecipients();
    m_compose->importFile();
    QVERIFY(listLoaded(m_compose->recipientList));
    QCOMPARE(m_compose->recipientList->toPlainText(), list);
    QVERIFY(shownTexts().isEmpty());
}

// A text file chosen after a workbook hides the sheet combo and names its comma fields F1 and F2.
// Its two lines become two preview rows.
void TestExcelSms::textFileAfterWorkbookOpens()
{
    Ui::ExcelSmsWizard *ui = m_wizard->m_ui;
    m_wizard->show();
    Dialogs::queueFileName(file(u"rows.xlsx"_s));
    m_wizard->browse();
    QCOMPARE(ui->mobileCombo->itemText(0), u"手机"_s);
    // A text file named like a workbook before its extension is read as text.
    QVERIFY(m_folder->writeFile(u"n.xls.dat"_s, "13800138000,甲\n13800138001,乙\n"));
    Dialogs::queueFileName(file(u"n.xls.dat"_s));
    m_wizard->browse();
    QVERIFY(ui->sheetCombo->isHidden());
    QCOMPARE(ui->mobileCombo->count(), 2);
    QCOMPARE(ui->mobileCombo->itemText(0), u"F1"_s);
    QCOMPARE(m_wizard->m_ui->previewGrid->model()->rowCount(), 2);
}

// The product is chosen first, so the step that refuses afterwards is the file check and not the
// product check.
void TestExcelSms::damagedFileOpensNothing()
{
    Ui::ExcelSmsWizard *ui = m_wizard->m_ui;
    m_wizard->show();
    ui->productCombo->setCurrentIndex(0);
    // Bytes that are not a valid workbook, despite the .xlsx name.
    QVERIFY(m_folder->writeFile(u"broken.xlsx"_s, "PK\x03\x04 not really a zip"));
    Dialogs::queueFileName(file(u"broken.xlsx"_s));
    m_wizard->browse();
    QCOMPARE(ui->mobileCombo->count(), 0);
    QCOMPARE(ui->previewGrid->model()->rowCount(), 0);
    // The failed read leaves no columns or preview rows, and the log carries code 31701.
    QVERIFY(std::any_of(m_log.cbegin(), m_log.cend(), [](const QString &l) { return l.startsWith(u"Code:31701,"_s); }));
    // With no table loaded, nextStep asks for a file and stays on step 1.
    m_wizard->nextStep();
    QCOMPARE(shownTexts(), QStringList{u"请选择导入文件！"_s});
    QCOMPARE(m_wizard->wizardStep, 1);
}

void TestExcelSms::windowAnswersWhileATableIsRead_data()
{
    // sheet -1 means the file is chosen under the hold. Otherwise the workbook is opened first and
    // only the switch to that sheet is held. held.csv gives F1 and two rows, sheet 甲 gives 号码 and
    // one row, sheet 乙 gives 手机 and two rows.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("sheet");
    QTest::addColumn<QString>("firstColumn");
    QTest::addColumn<int>("rows");
    QTest::newRow("text table") << u"held.csv"_s << -1 << u"F1"_s << 2;
    QTest::newRow("workbook") << u"held.xlsx"_s << -1 << u"号码"_s << 1;
    QTest::newRow("another sheet") << u"held.xlsx"_s << 1 << u"手机"_s << 2;
}

// The file is read while the window goes on painting and turning its timers, and the click and
// key the desktop queues meanwhile are refused; the rows appear once the reading ends.
void TestExcelSms::windowAnswersWhileATableIsRead()
{
    QFETCH(QString, name);
    QFETCH(int, sheet);
    QFETCH(QString, firstColumn);
    QFETCH(int, rows);
    Ui::ExcelSmsWizard *ui = m_wizard->m_ui;
    QVERIFY(m_folder->writeFile(u"held.csv"_s, "13800138000,甲\n13800138001,乙\n"));
    QVERIFY(writeWorkbook(file(u"held.xlsx"_s),
                          {{u"甲"_s, {{u"号码"_s}, {u"13800138000"_s}}},
                           {u"乙"_s, {{u"手机"_s}, {u"13800138000"_s}, {u"13800138001"_s}}}}));
    m_wizard->show();
    if (sheet >= 0) {
        Dialogs::queueFileName(file(name));
        m_wizard->browse();
        // The workbook is opened before the hook is set, so only the later sheet switch waits.
        QCOMPARE(ui->sheetCombo->count(), 2);
    }

    QSemaphore started;
    QSemaphore go;
    // The reader signals that it has begun and then blocks on go until the watch releases it. The
    // window must keep painting meanwhile, which held.painted() checks.
    TableFileChooser::readingStarted = [&] {
        started.release();
        go.acquire();
    };
    const auto unhook = qScopeGuard([] { TableFileChooser::readingStarted = {}; });
    // The watch starts once started has a permit. It watches the wizard, sends input at
    // browseButton, and releases the reader by giving go a permit.
    HeldCall held({[&] { return started.available() > 0; }, [this] { return m_wizard; },
                   [ui] { return ui->browseButton; }, [&] { go.release(); }, u"table read"_s});
    if (sheet >= 0) {
        ui->sheetCombo->setCurrentIndex(sheet);
        m_wizard->sheetChosen(sheet);
    } else {
        Dialogs::queueFileName(file(name));
        m_wizard->browse();
    }

    QVERIFY(held.released());
    QVERIFY(held.painted());
    // Zero means the click and key queued during the read were refused. The preview still fills
    // once reading ends.
    QCOMPARE(held.inputWhileOut(), 0);
    QCOMPARE(ui->mobileCombo->itemText(0), firstColumn);
    QCOMPARE(ui->previewGrid->model()->rowCount(), rows);
}

// The dialog is modal, so its steps run from onNextShow once it appears. The CSV header gives the
// column names, and only the valid numbers reach the compose list: the heading and abc are
// dropped.
void TestExcelSms::importDialogCsvColumns()
{
    QVERIFY(m_folder->writeFile(u"heads.csv"_s, "号码,姓名\r\n13800138000,张三\r\n13912345678,李四\r\nabc,王五\r\n"));
    NumberImportDialog *dialog = g_numberImportDialog;
    Ui::NumberImportDialog *ui = dialog->m_ui;
    bool sheetHidden = false;
    QStringList columns;
    QString finishCaption;
    QStringList boxesWithoutColumn;
    DialogSteps::onNextShow(dialog, [&] {
        Dialogs::queueFileName(file(u"heads.csv"_s));
        dialog->browse();
        sheetHidden = ui->sheetCombo->isHidden();
        // Two comma fields in the header give the two items 号码 and 姓名.
        for (int i = 0; i < ui->mobileCombo->count(); ++i)
            columns << ui->mobileCombo->itemText(i);
        // The first nextStep reaches the column page, where the button reads 完成. A second one with
        // no column chosen shows the box asking for the mobile column. Only after choosing index 0
        // does the third finish.
        dialog->nextStep();
        finishCaption = ui->nextButton->text();
        dialog->nextStep();
        boxesWithoutColumn = shownTexts();
        ui->mobileCombo->setCurrentIndex(0);
        dialog->nextStep();
    });
    // Through the compose window's "文件导入": the hook as the program installs it.
    const auto unhook = qScopeGuard([] { ComposeWindow::importDialog = {}; });
    // The dialog's column is zero-based and the compose window's is one-based, so index 0 becomes
    // column 1. As written, the hook reports success only when the first column was chosen.
    ComposeWindow::importDialog = [](QWidget *, ComposeWindow::ImportChoice *choice) {
        int column = -1;
        if (!g_numberImportDialog->choose(&choice->fileName, &choice->sheet, &column))
            return false;
        choice->column = column + 1;
        return column == 0;
    };
    m_compose->clearRecipients();
    m_compose->importFile();
    QVERIFY(!dialog->isVisible());
    QVERIFY(sheetHidden);
    QCOMPARE(columns, (QStringList{u"号码"_s, u"姓名"_s}));
    QCOMPARE(finishCaption, u"完成"_s);
    QCOMPARE(boxesWithoutColumn, QStringList{u"请选择移动号码列！"_s});
    QVERIFY(listLoaded(m_compose->recipientList));
    QCOMPARE(m_compose->recipientList->toPlainText(), u"13800138000\n13912345678"_s);
}

// The second sheet repeats the heading 号码, and the chosen third column (index 2) must come back as
// position 2, not as the first column carrying that name.
void TestExcelSms::importDialogSheets()
{
    QVERIFY(writeWorkbook(file(u"three.xlsx"_s), {{u"甲"_s, {{u"A"_s}, {u"1"_s}}},
                                                  {u"乙"_s, {{u"号码"_s, u"备注"_s, u"号码"_s}, {u"13800138000"_s, u"x"_s, u"y"_s}}},
                                                  {u"丙"_s, {{u"C"_s}, {u"3"_s}}}}));
    NumberImportDialog *dialog = g_numberImportDialog;
    Ui::NumberImportDialog *ui = dialog->m_ui;
    QString fileName, sheet;
    int column = -1;
    bool sheetShown = false;
    QStringList sheets;
    int columnsOfFirst = -1;
    QStringList columnsOfSecond;
    DialogSteps::onNextShow(dialog, [&] {
        Dialogs::queueFileName(file(u"three.xlsx"_s));
        dialog->browse();
        sheetShown = !ui->sheetCombo->isHidden();
        for (int i = 0; i < ui->sheetCombo->count(); ++i)
            sheets << ui->sheetCombo->itemText(i);
        columnsOfFirst = ui->mobileCombo->count();
        // The combo index is set and sheetChosen is called explicitly, so the columns shown are
        // the second sheet's.
        ui->sheetCombo->setCurrentIndex(1);
        dialog->sheetChosen(1);
        for (int i = 0; i < ui->mobileCombo->count(); ++i)
            columnsOfSecond << ui->mobileCombo->itemText(i);
        dialog->nextStep();
        ui->mobileCombo->setCurrentIndex(2);
        dialog->nextStep();
    });
    const bool chosen = dialog->choose(&fileName, &sheet, &column);
    QVERIFY(!dialog->isVisible());
    QVERIFY(sheetShown);
    QCOMPARE(sheets, (QStringList{u"甲"_s, u"乙"_s, u"丙"_s}));
    QCOMPARE(columnsOfFirst, 1);
    // Repeated headings stay apart: the column goes by position.
    QCOMPARE(columnsOfSecond, (QStringList{u"号码"_s, u"备注"_s, u"号码"_s}));
    QVERIFY(chosen);
    QCOMPARE(sheet, u"乙"_s);
    QCOMPARE(column, 2);
    QCOMPARE(fileName, file(u"three.xlsx"_s));
    // Nothing of the file is held after the dialog: it can be replaced at once.
    QVERIFY(QFile::remove(fileName));
}

void TestExcelSms::importDialogFailures_data()
{
    // Each row gives a file's bytes and the first box the dialog must show for it. The 10 MB row
    // is a single line with no line break.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("box");
    QTest::newRow("damaged workbook") << u"bad.xlsx"_s << QByteArray("PK\x03\x04garbage")
                                      << u"请确认文件是否被其他应用程序占用！"_s;
    // The explicit length keeps the embedded NUL bytes, which the plain constructor would cut at
    // the first one. The 12 bytes of the first line, plus the 3 bytes of the second, plus the
    // literal's own terminating NUL make 16.
    QTest::newRow("text with NUL") << u"nul.txt"_s << QByteArray("13800138000\n\0\0\n", 16) << u"不能打开文件！"_s;
    QTest::newRow("10 MB line") << u"long.csv"_s << QByteArray(10 * 1024 * 1024, 'a') << u"不能打开文件！"_s;
}

void TestExcelSms::importDialogFailures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, box);
    QVERIFY(m_folder->writeFile(name, bytes));
    NumberImportDialog *dialog = g_numberImportDialog;
    int previewRows = -1;
    int pageAfterNext = -1;
    DialogSteps::onNextShow(dialog, [&] {
        Dialogs::queueFileName(file(name));
        dialog->browse();
        previewRows = dialog->m_ui->previewGrid->model()->rowCount();
        dialog->nextStep();
        pageAfterNext = dialog->m_ui->pages->currentIndex();
        // Cancel ends the modal dialog, so choose returns false and the null out-parameters are
        // never written.
        dialog->m_ui->cancelButton->click();
    });
    QVERIFY(!dialog->choose(nullptr, nullptr, nullptr));
    QCOMPARE(previewRows, 0);
    QCOMPARE(pageAfterNext, 0);
    // The failure box comes first. The second box is nextStep refusing to move on with no file
    // loaded, and only the failure box must carry the caption 系统错误.
    QCOMPARE(shownTexts(), (QStringList{box, u"请选择导入文件！"_s}));
    for (const Dialogs::Record &r : Dialogs::shown()) {
        if (r.text == box)
            QCOMPARE(r.caption, u"系统错误"_s);
    }
}

void TestExcelSms::filterLoadsValidNumbers()
{
    // Five entries including an empty one give four line breaks. The dialog must drop the empty,
    // short and lettered entries.
    m_compose->replaceRecipients({u"13800138000"_s, u"12345"_s, QString(), u"abc"_s, u"13912345678"_s});
    QCOMPARE(m_compose->recipientList->toPlainText().count(u'\n'), 4);
    NumberFilterDialog *dialog = g_numberFilterDialog;
    QStringList shownNumbers;
    QString countText;
    // The list fills from a message the dialog posts to itself on showing.
    DialogSteps::onNextShow(dialog, [&] {
        shownNumbers = dialog->numbers();
        countText = dialog->m_ui->countLabel->text();
        // apply writes the shown numbers back to the compose window and empties the dialog's list,
        // as the last check shows.
        dialog->apply();
    });
    dialog->run(m_compose);
    QCOMPARE(shownNumbers, (QStringList{u"13800138000"_s, u"13912345678"_s}));
    QCOMPARE(countText, u"当前显示号码有 2 个"_s);
    QVERIFY(listLoaded(m_compose->recipientList));
    QCOMPARE(m_compose->recipientList->toPlainText(), u"13800138000\n13912345678"_s);
    QCOMPARE(dialog->m_ui->numberList->count(), 0);
}

void TestExcelSms::filterImportTwiceAndDedup()
{
    // Four lines give three valid numbers: two mobiles and 075512345678, which matches the second
    // pattern. The line reading "not a number" is dropped.
    QVERIFY(m_folder->writeFile(u"four.lst"_s, "13912345678\n13800138000\nnot a number\n075512345678\n"));
    NumberFilterDialog *dialog = g_numberFilterDialog;
    // An empty text empties the list, so the counts below start from zero.
    dialog->loadNumberText(QString());
    Dialogs::queueFileName(file(u"four.lst"_s));
    dialog->importFile();
    Dialogs::queueFileName(file(u"four.lst"_s));
    dialog->importFile();
    // Importing the file twice gives 3 + 3 = 6. Removing duplicates leaves 3, and here they come
    // out in ascending order although the file lists 139 before 138.
    QCOMPARE(dialog->numbers().size(), 6);
    dialog->removeDuplicates();
    QCOMPARE(shownTexts(), (QStringList{u"从指定文件的 4 行数据中提取了 3 个有效号码。"_s,
                                        u"从指定文件的 4 行数据中提取了 3 个有效号码。"_s,
                                        u"号码滤重完毕,滤重后共有 3 个号码。"_s}));
    QCOMPARE(dialog->numbers(), (QStringList{u"075512345678"_s, u"13800138000"_s, u"13912345678"_s}));
    // A CSV gives its first column.
    QVERIFY(m_folder->writeFile(u"first.csv"_s, "13700000001,13700000002\n"));
    Dialogs::queueFileName(file(u"first.csv"_s));
    dialog->importFile();
    QCOMPARE(dialog->numbers().size(), 4);
    QCOMPARE(dialog->numbers().last(), u"13700000001"_s);
}

void TestExcelSms::filterExportKeepsTextCells()
{
    NumberFilterDialog *dialog = g_numberFilterDialog;
    dialog->loadNumberText(u"075512345678\n13800138000"_s);
    // Each workbook kind is written as what its name says.
    const QList<std::pair<QString, TableSource::Kind>> targets{{u"out.xlsx"_s, TableSource::Kind::Xlsx},
                                                               {u"out.xls"_s, TableSource::Kind::Xls}};
    for (const auto &[name, kind] : targets) {
        Dialogs::clearShown();
        const QString target = file(name);
        Dialogs::queueFileName(target);
        dialog->exportNumbers();
        QCOMPARE(shownTexts(), QStringList{u"导出号码执行完毕！"_s});
        TableSource table;
        QVERIFY(table.open(target, TableSource::ReadAs::Workbook));
        QCOMPARE(table.kind(), kind);
        QVERIFY(table.selectSheet(QString(), TableSource::Header::GenericNames));
        QStringList column;
        QVERIFY(table.readColumn(0, column));
        QCOMPARE(column, (QStringList{u"075512345678"_s, u"13800138000"_s}));
    }
    QJsonObject book;
    QString error;
    // xlrd reads the .xls independently. Each cell comes back as a pair of the type xlrd reports
    // and the value, and both cells report the same type with the value as a string.
    QVERIFY2(XlsReadBack::withXlrd(file(u"out.xls"_s), &book, &error), qPrintable(error));
    QCOMPARE(book.value(u"sheets"_s).toArray().at(0).toObject().value(u"rows"_s).toArray(),
             (QJsonArray{QJsonArray{QJsonArray{1, u"075512345678"_s}}, QJsonArray{QJsonArray{1, u"13800138000"_s}}}));
    // The text form too.
    Dialogs::queueFileName(file(u"out.txt"_s));
    dialog->exportNumbers();
    QCOMPARE(m_folder->readFile(u"out.txt"_s), QByteArray("075512345678\r\n13800138000\r\n"));
    // A target that cannot be written is reported as a failure.
    Dialogs::clearShown();
    // The folder does not exist, so the write fails and the error box is shown instead of the
    // completion box.
    Dialogs::queueFileName(file(u"no such folder/out.txt"_s));
    dialog->exportNumbers();
    QCOMPARE(shownTexts(), QStringList{u"导出号码过程中出现错误！"_s});
}

void TestExcelSms::filterExportCancelLeavesFile()
{
    NumberFilterDialog *dialog = g_numberFilterDialog;
    dialog->loadNumberText(u"13800138000"_s);
    // An existing file of either kind is kept byte for byte when the overwrite question is
    // answered with Cancel. Two boxes are shown: the question and the cancelled notice.
    for (const QString &name : {u"keep.txt"_s, u"keep.xlsx"_s}) {
        QVERIFY(m_folder->writeFile(name, "original bytes"));
        Dialogs::clearShown();
        Dialogs::queueFileName(file(name));
        Dialogs::queueAnswer(Dialogs::IdCancel);
        dialog->exportNumbers();
        QCOMPARE(shownTexts(), (QStringList{u"文件 "_s + file(name) + u" 已存在！\r\n是否覆盖该文件？"_s,
                                            u"已取消导出号码操作！"_s}));
        QCOMPARE(m_folder->readFile(name), QByteArray("original bytes"));
    }
}

void TestExcelSms::filterExportToXlsSheetSize_data()
{
    // 65536 numbers fill exactly one .xls sheet; 65537 go one past it.
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("written");
    QTest::newRow("a full sheet") << 65536 << true;
    QTest::newRow("one more than a sheet holds") << 65537 << false;
}

// An .xls sheet holds 65536 rows: a longer list is reported as a failure and writes nothing.
void TestExcelSms::filterExportToXlsSheetSize()
{
    QFETCH(int, count);
    QFETCH(bool, written);
    NumberFilterDialog *dialog = g_numberFilterDialog;
    QStringList numbers;
    // The numbers run upward from 13000000000, one for each row, so the read-back column can be
    // compared entry by entry.
    for (int i = 0; i < count; ++i)
        numbers << QString::number(13000000000LL + i);
    dialog->loadNumberText(numbers.join(u'\n'));
    QCOMPARE(dialog->numbers().size(), count);
    const QString target = file(u"sheet%1.xls"_s.arg(count));
    Dialogs::queueFileName(target);
    dialog->exportNumbers();
    QCOMPARE(shownTexts(), QStringList{written ? u"导出号码执行完毕！"_s : u"导出号码过程中出现错误！"_s});
    QCOMPARE(QFile::exists(target), written);
    // When the list is too long, the file is not created and the log carries code 84701 with the
    // advice to choose .xlsx.
    if (!written) {
        QVERIFY(m_log.contains(u"Code:84701,执行[TFrmMobileNumberFilter.SaveNoListToFile]时发生错误,"
                               "xls工作表最多只能保存65536行，请选择xlsx文件！"_s));
        return;
    }
    QStringList column;
    QString error;
    QVERIFY2(TableSource::readColumn(target, QString(), 0, &column, &error), qPrintable(error));
    QCOMPARE(column, numbers);
}

// The number filter reads the first column of the sheet an .xls was saved showing.
void TestExcelSms::filterImportReadsTheActiveSheet()
{
    NumberFilterDialog *dialog = g_numberFilterDialog;
    // The list is emptied first so the two numbers of the second sheet are all it holds.
    dialog->loadNumberText(QString());
    QString error;
    QVERIFY2(XlsFixture::writeSecondActive(file(u"second.xls"_s), &error), qPrintable(error));
    Dialogs::queueFileName(file(u"second.xls"_s));
    dialog->importFile();
    QCOMPARE(dialog->numbers(), (QStringList{u"13800000001"_s, u"13900000002"_s}));
    QCOMPARE(shownTexts().size(), 1);
    QVERIFY2(shownTexts().constFirst().endsWith(u"中提取了 2 个有效号码。"_s), qPrintable(shownTexts().constFirst()));
}

void TestExcelSms::filterUnreadableFileLeavesList()
{
    NumberFilterDialog *dialog = g_numberFilterDialog;
    dialog->loadNumberText(u"13800138000"_s);
    // Exactly 14 bytes: a 12-byte number line, then a NUL and a line break.
    QVERIFY(m_folder->writeFile(u"nul.lst"_s, QByteArray("13800138000\n\0\n", 14)));
    Dialogs::queueFileName(file(u"nul.lst"_s));
    dialog->importFile();
    QCOMPARE(shownTexts().size(), 1);
    // The failed import keeps the existing number and leaves the file in place.
    QVERIFY(shownTexts().constFirst().startsWith(u"导入失败！\n\r"_s));
    QVERIFY(QFile::exists(file(u"nul.lst"_s)));
    QCOMPARE(dialog->numbers(), QStringList{u"13800138000"_s});
    // Without Excel only txt and csv are offered, after the message.
    ExcelVersion::setForTesting(0);
    Dialogs::clearShown();
    dialog->importFile();
    QCOMPARE(shownTexts(), QStringList{u"请确认是否已安装Excel程序！"_s});
    QCOMPARE(Dialogs::shown().last().text, u"txt文件 (*.txt)|*.txt|csv文件 (*.csv)|*.csv"_s);
    QVERIFY(m_log.contains(u"Code:37201,执行[TFrmMobileNumberFilter.ExcelVersion]时发生错误,"_s + ExcelVersion::missingText()));
}

void TestExcelSms::filterRefusesOverLimit()
{
    NumberFilterDialog *dialog = g_numberFilterDialog;
    dialog->loadNumberText(u"13800138000"_s);
    QByteArray lines;
    // 100001 numbers, from 13000000000 up to 13000100000. Together with the one already listed
    // this is far over the 100000 limit, and the message says only that the file holds too many
    // numbers.
    for (int i = 0; i < 100001; ++i)
        lines += QByteArray::number(13000000000LL + i) + "\n";
    QVERIFY(m_folder->writeFile(u"many.txt"_s, lines));
    Dialogs::queueFileName(file(u"many.txt"_s));
    dialog->importFile();
    // The file is read only until its numbers pass the limit, so the count says just that.
    QCOMPARE(
        shownTexts(),
        QStringList{
            u"导入失败！\n\r信息发送最大支持100000个发送对象,指定文件中包含超过100000个号码\n\r请重新指定文件！"_s});
    QCOMPARE(dialog->numbers(), QStringList{u"13800138000"_s});
    // 99,999 more fit beside the one already listed; 100,000 do not.
    lines.truncate(lines.size() - 12);
    QVERIFY(m_folder->writeFile(u"many.txt"_s, lines));
    Dialogs::clearShown();
    Dialogs::queueFileName(file(u"many.txt"_s));
    dialog->importFile();
    QCOMPARE(shownTexts(), QStringList{u"导入失败！\n\r信息发送最大支持100000个发送对象,可再导入99999个号码\n\r请重新指定文件！"_s});
    QCOMPARE(dialog->numbers().size(), 1);
}

void TestExcelSms::wizardFiltersByVersion_data()
{
    // The current release's filter follows the Excel version: 11 offers .xls, 12 adds .xlsx, and 0
    // and 15 give an empty filter. The earlier release always offers .xls.
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("release");
    QTest::addColumn<QString>("filter");
    QTest::newRow("no Excel") << 0 << u"3.0.2.9"_s << QString();
    QTest::newRow("11") << 11 << u"3.0.2.9"_s << u"xls文件 (*.xls)|*.xls"_s;
    QTest::newRow("12") << 12 << u"3.0.2.9"_s << u"xls文件 (*.xls)|*.xls|xlsx文件 (*.xlsx) |*.xlsx"_s;
    QTest::newRow("15") << 15 << u"3.0.2.9"_s << QString();
    // The earlier release offers .xls files whatever is installed.
    QTest::newRow("no Excel, earlier") << 0 << u"3.0.1.8"_s << u"xls文件 (*.xls)|*.xls"_s;
    QTest::newRow("12, earlier") << 12 << u"3.0.1.8"_s << u"xls文件 (*.xls)|*.xls"_s;
    QTest::newRow("15, earlier") << 15 << u"3.0.1.8"_s << u"xls文件 (*.xls)|*.xls"_s;
}

void TestExcelSms::wizardFiltersByVersion()
{
    QFETCH(int, version);
    QFETCH(QString, release);
    QFETCH(QString, filter);
    BuildInfo::setRelease(release);
    const auto back = qScopeGuard([] { BuildInfo::setRelease(u"3.0.2.9"_s); });
    ExcelVersion::setForTesting(version);
    m_wizard->show();
    // No file name is queued, so browse records the chooser and goes no further. The check then
    // reads that record's filter.
    m_wizard->browse();
    const QList<Dialogs::Record> shown = Dialogs::shown();
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.last().kind, u"open"_s);
    QCOMPARE(shown.last().text, filter);
    // Only version 0 shows the box asking whether Excel is installed, in both releases.
    QCOMPARE(shownTexts(), version == 0 ? QStringList{u"请确认是否已安装Excel程序！"_s} : QStringList());
}

QTEST_MAIN(TestExcelSms)
#include "tst_excelsms.moc"
