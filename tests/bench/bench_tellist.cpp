// The recipient list with a million lines: reading and checking a number file, loading it into
// the compose window's list through the loader thread until the list can be used, and the
// de-duplication of "号码滤重" against `sort -u` on the same lines. Also the real import path at
// the list's limit of 100000 numbers. Prints times and memory; fails on nothing.

#include "Dialogs.h"
#include "RecipientEdit.h"
#include "RecipientList.h"
#include "ProgramState.h"
#include "ComposeWindow.h"
#include "NumberListLoader.h"
#include "ui_ComposeWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

qint64 statusKb(const char *key)
{
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key)) + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Peak resident memory since the last reset, in MB (writing 5 to clear_refs resets the peak).
void resetPeak()
{
    QFile f(u"/proc/self/clear_refs"_s);
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}
double peakMb() { return statusKb("VmHWM:") / 1024.0; }
double rssMb() { return statusKb("VmRSS:") / 1024.0; }

bool writeNumbers(const QString &path, int count, quint32 seed)
{
    // About one line in ten repeats an earlier number, one in a hundred is no number.
    QRandomGenerator rng(seed);
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        if (i > 0 && rng.bounded(10) == 0)
            lines.append(lines.at(rng.bounded(i)));
        else if (rng.bounded(100) == 0)
            lines.append(u"no number"_s);
        else
            lines.append(QString::number(13000000000LL + qint64(rng.bounded(6999999999.0))));
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(lines.join(u"\r\n"_s).toLatin1());
    f.write("\r\n");
    return true;
}

// Waits in a real event loop, so each chunk the loader hands over is taken at once (a sleeping
// wait would add its sleep to every chunk).
bool waitLoaded(RecipientEdit *list)
{
    auto loaded = [list] { return !NumberListLoader::isLoading(list) && list->tag() == 1; };
    if (loaded())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (loaded())
            loop.quit();
    });
    poll.start();
    QTimer::singleShot(600000, &loop, [&] { loop.exit(1); });
    return loop.exec() == 0;
}

double sortUnique(const QString &input, const QString &output, const QString &locale)
{
    QProcess sort;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!locale.isEmpty())
        env.insert(u"LC_ALL"_s, locale);
    sort.setProcessEnvironment(env);
    sort.setStandardOutputFile(output);
    QElapsedTimer timer;
    timer.start();
    sort.start(u"sort"_s, {u"-u"_s, input});
    sort.waitForFinished(-1);
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    Dialogs::setTestMode(true);
    MobileRegExpr.setExpression(u"^1[3-9]\\d{9}$"_s);
    XltRegExpr.setExpression(u"^\\d{12}$"_s);

    QTemporaryDir dir;
    const QString file = dir.filePath(u"numbers.txt"_s);
    const QString atLimit = dir.filePath(u"limit.txt"_s);
    if (!writeNumbers(file, count, 20240501) || !writeNumbers(atLimit, 100000, 7))
        return 1;

    ComposeWindow window;
    g_composeWindow = &window;
    window.resize(1000, 700);
    window.show();
    QCoreApplication::processEvents();
    RecipientEdit *list = window.recipientList;
    std::printf("recipient list bench, %d lines\n", count);
    std::printf("  memory before loading: %.0f MB resident\n", rssMb());

    // 1. Reading and checking the file, as the text import does.
    resetPeak();
    const double base = rssMb();
    QElapsedTimer timer;
    timer.start();
    QStringList lines;
    QString error;
    if (!RecipientList::readNumberLines(file, &lines, &error))
        return 1;
    const double readMs = timer.nsecsElapsed() / 1e6;
    window.filterValidNumbers(lines);
    const double filterMs = timer.nsecsElapsed() / 1e6 - readMs;
    std::printf("  read file: %.0f ms; number check: %.0f ms (%lld numbers kept)\n", readMs, filterMs,
                qlonglong(lines.size()));

    // 2. The loader fills the list; usable = loaded, scrolled to the end, painted, a key typed.
    QElapsedTimer load;
    load.start();
    NumberListLoader::Create(lines, window.m_ui->productCombo, window.m_ui->recipientPanel, window.m_ui->operationNote,
                              window.m_ui->numberProgress, list);
    lines = QStringList();
    if (!waitLoaded(list))
        return 1;
    const double appendMs = load.nsecsElapsed() / 1e6;
    list->setFocus();
    list->moveCursor(QTextCursor::End);
    list->ensureCursorVisible();
    list->repaint();
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_1);
    QCoreApplication::processEvents();
    const double usableMs = load.nsecsElapsed() / 1e6;
    std::printf("  loader into the list: %.0f ms; usable after %.0f ms; total from file %.0f ms\n", appendMs,
                usableMs, timer.nsecsElapsed() / 1e6);
    std::printf("  lines in the list: %lld\n", qlonglong(list->lineCount()));
    std::printf("  memory: peak %.0f MB (%.0f MB above the start), now %.0f MB\n", peakMb(), peakMb() - base,
                rssMb());

    // 3. "号码滤重" on what the list holds, against sort -u on the same lines.
    {
        QFile f(dir.filePath(u"list.txt"_s));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(list->toPlainText().toLatin1());
        f.write("\n");
    }
    const QString listFile = dir.filePath(u"list.txt"_s);
    resetPeak();
    timer.restart();
    QTest::mouseClick(window.m_ui->removeDuplicatesButton, Qt::LeftButton);
    const double dedupMs = timer.nsecsElapsed() / 1e6;
    if (!waitLoaded(list))
        return 1;
    const double reloadMs = timer.nsecsElapsed() / 1e6;
    std::printf("  de-duplication (collect, sort, message): %.0f ms; list reloaded after %.0f ms; %lld lines left\n",
                dedupMs, reloadMs, qlonglong(list->lineCount()));
    std::printf("  memory peak during de-duplication: %.0f MB\n", peakMb());

    // The de-duplication itself on the same lines, without the window around it.
    {
        QFile f(listFile);
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        const QString text = QString::fromLatin1(f.readAll());
        timer.restart();
        const RecipientList::DedupResult result = RecipientList::deduplicate(text);
        std::printf("  de-duplication of the same text alone: %.0f ms (%lld lines)\n", timer.nsecsElapsed() / 1e6,
                    qlonglong(result.numbers.size()));
    }
    const double sortC = sortUnique(listFile, dir.filePath(u"c.txt"_s), u"C"_s);
    const double sortLocale = sortUnique(listFile, dir.filePath(u"l.txt"_s), u"C.UTF-8"_s);
    std::printf("  sort -u: LC_ALL=C %.0f ms, LC_ALL=C.UTF-8 %.0f ms; ratio de-duplication / sort -u (C): %.2f\n",
                sortC, sortLocale, dedupMs / sortC);

    // 4. The real text import at the limit: 100000 lines through "文本导入".
    list->clear();
    Dialogs::queueFileName(atLimit);
    timer.restart();
    QTest::mouseClick(window.m_ui->importTextButton, Qt::LeftButton);
    if (!waitLoaded(list))
        return 1;
    std::printf("  text import of 100000 lines until loaded: %.0f ms (%lld lines)\n", timer.nsecsElapsed() / 1e6,
                qlonglong(list->lineCount()));
    NumberListLoader::stopAll();
    return 0;
}
