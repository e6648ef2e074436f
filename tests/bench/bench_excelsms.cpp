// The Excel SMS wizard and the number filter as the user waits for them, each against a
// reference doing the same work with common tools, interleaved round by round:
//
// 1. A 100,000-row .xlsx opened in the wizard and listed on page 2, against `xlsx2csv` on the
//    same file (target: at least 3 times faster, a ratio of 0.33 or less).
// 2. The number filter's import of 100,000 lines and "号码滤重", against
//    `LC_ALL=C grep -oE` of the mobile rule piped to `sort -u` (target: within 3 times).
// 3. A 1,000-row Excel SMS run against the local operator service, against `curl` posting the
//    same envelopes over one connection (target: within 1.5 times).
// A reference tool that is not installed is said so, and its figures left out.

#include "BenchFigures.h"
#include "Dialogs.h"
#include "ExcelSmsWizard.h"
#include "ExcelWriter.h"
#include "NetProbe.h"
#include "NumberFilterDialog.h"
#include "OperatorSim.h"
#include "ProgramState.h"
#include "ServiceBinding.h"
#include "SoapClient.h"
#include "ui_ExcelSmsWizard.h"
#include "ui_NumberFilterDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Number of rounds run by the wizard bench and the filter bench; the submit bench uses its own
// count of three.
constexpr int Rounds = 5;

// The work is called before ok is read, so it always runs even after an earlier failure. A false
// return clears ok and nothing sets it back, so one failed round marks the whole bench. The time
// is converted from nanoseconds to milliseconds.
double timed(const std::function<bool()> &work, bool *ok)
{
    QElapsedTimer timer;
    timer.start();
    *ok = work() && *ok;
    return double(timer.nsecsElapsed()) / 1e6;
}

// Output goes to the null device and the wait is capped at ten minutes (600000 ms). The run counts
// as a success only if the process finishes in time, exits normally and returns code zero, so a
// timeout, a crash or a non-zero exit all return false.
bool runTool(const QString &program, const QStringList &args)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, args);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The summary line is written whether or not the reference exists, so every bench leaves one.
// Without a reference only our own figures are printed, with no ratio. The target is shown with
// two decimals, so 1.0 / 3.0 appears as "ratio <= 0.33".
void report(const char *title, const BenchFigures &figures, const char *oursLabel, const char *referenceLabel,
            double target, bool haveReference, const QString &goal)
{
    std::printf("%s\n", title);
    const QString targetText = u"ratio <= "_s + BenchPair::number(target, 2);
    if (!haveReference) {
        BenchFigures::line(oursLabel, figures.ours);
        std::printf("  reference missing: %s not installed, no ratio\n", referenceLabel);
        figures.summary(goal, QString::fromUtf8(referenceLabel), targetText);
        return;
    }
    figures.print(oursLabel, referenceLabel, target);
    figures.summary(goal, QString::fromUtf8(referenceLabel), targetText);
}

// Writes a header row and then 100,000 data rows, whose numbers run from 13800000001 to
// 13800100000. Each row also gets its own message. The loop tests made, so writing stops at the
// first failed cell and the bench then returns after printing the writer's error.
void wizardBench(const QString &folder)
{
    const QString path = folder + u"/rows.xlsx"_s;
    ExcelWriter writer;
    bool made = writer.open(path, ExcelWriter::Memory::ConstantMemory) && writer.addSheet(u"短信"_s)
                && writer.writeText(0, 0, u"手机"_s) && writer.writeText(0, 1, u"内容"_s);
    for (int r = 1; made && r <= 100000; ++r)
        made = writer.writeText(r, 0, QString::number(13800000000LL + r))
               && writer.writeText(r, 1, u"尊敬的客户%1，您的账单已出。"_s.arg(r));
    if (!made || !writer.commit()) {
        std::printf("wizard: the workbook could not be made: %s\n", qPrintable(writer.errorString()));
        return;
    }
    // An empty result means xlsx2csv is not on the path. In that case no reference timings are
    // taken and report is told the reference is missing.
    const QString xlsx2csv = QStandardPaths::findExecutable(u"xlsx2csv"_s);
    ExcelSmsWizard wizard;
    BenchFigures figures;
    bool ok = true;
    for (int round = 0; round < Rounds; ++round) {
        // Each timed round drives the wizard as a user would: it shows the wizard, queues the file
        // name, browses, moves to page 2 and picks column 0 for numbers and column 1 for messages.
        // The round passes only if exactly 100,000 rows are listed.
        figures.ours << timed([&] {
            wizard.show();
            wizard.m_ui->productCombo->setCurrentIndex(0);
            Dialogs::queueFileName(path);
            wizard.browse();
            wizard.nextStep();
            wizard.m_ui->mobileCombo->setCurrentIndex(0);
            wizard.m_ui->messageCombo->setCurrentIndex(1);
            wizard.messageColumnChosen();
            const bool listed = wizard.m_ui->rowList->topLevelItemCount() == 100000;
            wizard.hide();
            return listed;
        }, &ok);
        if (!xlsx2csv.isEmpty())
            figures.reference << timed([&] { return runTool(xlsx2csv, {path, folder + u"/rows.csv"_s}); }, &ok);
    }
    if (!ok)
        std::printf("wizard: a round failed\n");
    report("1. 100,000-row .xlsx opened in the wizard and listed (target ratio <= 0.33)", figures,
           "wizard open + list", "xlsx2csv", 1.0 / 3.0, !xlsx2csv.isEmpty(),
           u"100,000-row .xlsx opened in the wizard and listed"_s);
}

void filterBench(const QString &folder)
{
    const QString path = folder + u"/numbers.txt"_s;
    QByteArray lines;
    for (int i = 0; i < 100000; ++i)
        lines += QByteArray::number(13800000000LL + (i * 7919LL) % 60000) + (i % 10 == 0 ? " x\n" : "\n");
    QFile out(path);
    // If the file cannot be written, this bench is skipped without printing anything.
    if (!out.open(QIODevice::WriteOnly) || out.write(lines) != lines.size())
        return;
    out.close();
    NumberFilterDialog dialog;
    BenchFigures figures;
    bool ok = true;
    for (int round = 0; round < Rounds; ++round) {
        figures.ours << timed([&] {
            // The list is emptied first, so each import starts from nothing rather than from the
            // last round's 60,000 numbers.
            dialog.loadNumberText(QString());
            Dialogs::queueFileName(path);
            dialog.importFile();
            dialog.removeDuplicates();
            return dialog.m_ui->numberList->count() == 60000;
        }, &ok);
        figures.reference << timed([&] {
            // The path reaches the script as $0. grep -o keeps only the anchored 11-digit match,
            // so the " x" tails drop out. The pipeline's exit status is sort's.
            return runTool(u"/bin/sh"_s, {u"-c"_s, u"LC_ALL=C grep -oE '^1[3-9][0-9]{9}' \"$0\" | sort -u"_s, path});
        }, &ok);
    }
    if (!ok)
        std::printf("filter: a round failed\n");
    report("2. number filter: import of 100,000 lines and de-duplication (target ratio <= 3)", figures,
           "filter import + dedup", "grep -oE | sort -u", 3.0, true,
           u"number filter: import of 100,000 lines and de-dup"_s);
}

// Sets up the operator service and the program's globals, then writes 1,000 CSV rows. For each row
// it also writes a matching g_Submit envelope file and a curl config entry that posts it. "next"
// separates the entries, so one curl process sends all 1,000.
void submitBench(const QString &folder)
{
    OperatorSim sim;
    if (!sim.start()) {
        std::printf("3. Excel SMS run: the operator service did not start: %s\n", qPrintable(sim.errorText()));
        return;
    }
    sim.setRemain(u"demo"_s, 1006, 100000000);
    WebParams.smsSubmit = sim.smsUrl();
    WebParams.smsSubmitMax = 1000;
    CurrentUserName = u"demo"_s;
    CurrentPassword = u"demo123"_s;
    const QString path = folder + u"/thousand.csv"_s;
    QByteArray rows;
    QString config;
    const QString action = ServiceBinding::namespaceUri(ServiceBinding::Service::Service1) + u"g_Submit"_s;
    for (int i = 0; i < 1000; ++i) {
        const QString mobile = QString::number(13900000000LL + i);
        const QString text = u"第%1条个性化短信"_s.arg(i);
        rows += mobile.toUtf8() + "," + text.toUtf8() + "\n";
        SoapRequest request(ServiceBinding::namespaceUri(ServiceBinding::Service::Service1), u"g_Submit"_s);
        request.addString(u"sname"_s, u"demo"_s).addString(u"spwd"_s, u"demo123"_s).addString(u"scorpid"_s, QString());
        request.addString(u"sprdid"_s, u"1006"_s).addString(u"sdst"_s, mobile).addString(u"smsg"_s, text);
        const QString envelope = folder + u"/envelope%1.xml"_s.arg(i);
        QFile body(envelope);
        if (!body.open(QIODevice::WriteOnly))
            return;
        body.write(request.envelope());
        // The empty Expect header stops curl from sending "Expect: 100-continue" before the body.
        config += u"url = \"%1\"\ndata-binary = \"@%2\"\nheader = \"Content-Type: text/xml; charset=utf-8\"\nheader = \"Expect:\"\n"
                  u"header = \"SOAPAction: \\\"%3\\\"\"\noutput = \"/dev/null\"\n"_s.arg(sim.smsUrl(), envelope, action);
        if (i + 1 < 1000)
            config += u"next\n"_s;
    }
    QFile csv(path);
    if (!csv.open(QIODevice::WriteOnly) || csv.write(rows) != rows.size())
        return;
    csv.close();
    QFile configFile(folder + u"/curl.cfg"_s);
    if (!configFile.open(QIODevice::WriteOnly))
        return;
    configFile.write(config.toUtf8());
    configFile.close();

    const QString curl = QStandardPaths::findExecutable(u"curl"_s);
    ExcelSmsWizard wizard;
    BenchFigures figures;
    bool ok = true;
    // Only the final nextStep, which submits, is timed; opening the file and choosing columns
    // happen before the timer starts. clearShown empties the shown-message list, so the check
    // reads only messages from this submission and needs the last one to be the literal success
    // text.
    for (int round = 0; round < 3; ++round) {
        wizard.show();
        wizard.m_ui->productCombo->setCurrentIndex(0);
        Dialogs::queueFileName(path);
        wizard.browse();
        wizard.nextStep();
        wizard.m_ui->mobileCombo->setCurrentIndex(0);
        wizard.m_ui->messageCombo->setCurrentIndex(1);
        wizard.messageColumnChosen();
        Dialogs::clearShown();
        figures.ours << timed([&] {
            wizard.nextStep();
            return !Dialogs::shown().isEmpty() && Dialogs::shown().constLast().text == u"提交成功."_s;
        }, &ok);
        if (!curl.isEmpty())
            figures.reference << timed([&] { return runTool(curl, {u"-s"_s, u"-K"_s, configFile.fileName()}); }, &ok);
    }
    if (!ok)
        std::printf("submit: a round failed\n");
    report("3. 1,000-row Excel SMS run against the operator service (target ratio <= 1.5)", figures,
           "wizard submit", "curl, one connection", 1.5, !curl.isEmpty(),
           u"1,000-row Excel SMS run against the operator service"_s);
}

} // namespace

int main(int argc, char **argv)
{
    // The platform has to be set before QApplication is built, because the platform is chosen at
    // construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Dialogs::setTestMode(true);
    NetProbe::setProbe([] { return true; });
    // This is the same rule as the grep pattern in filterBench, so both sides keep the same
    // numbers.
    MobileRegExpr.setExpression(u"^1[3-9]\\d{9}$"_s);
    XltRegExpr.setExpression(u"^0\\d{11}$"_s);
    ProductDetail product;
    product.productId = u"1006"_s;
    product.name = u"综合短信（三网）"_s;
    product.productType = 1;
    product.operatorId = 7;
    // The single product's id 1006 matches the sprdid in the envelopes and the product given to
    // setRemain.
    ProductDetails = {product};
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    wizardBench(folder.path());
    filterBench(folder.path());
    submitBench(folder.path());
    return 0;
}
