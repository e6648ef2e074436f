// The de-duplicate button ("号码滤重") of the compose window on a list of numbers, clicked in the
// real window, through its whole path: the list's text out, the distinct lines computed, the box,
// and the list loaded back through the loader thread until it can be used again.
//
// Two pairs per size, interleaved round by round:
// - until the distinct lines are computed (the click until the progress bar is hidden, before the
//   box), against `LC_ALL=C sort -u` on the same lines as a whole process; with the peak memory
//   the computation adds to the window's, against the peak memory of sort above that of sort
//   on no input;
// - from there until the list is usable again (loaded, scrolled to its end, painted, answering a
//   key), against a bare QPlainTextEdit of the list's size given the distinct lines with
//   setPlainText and made usable the same way.
// Prints figures; fails on nothing.

#include "BenchPair.h"
#include "ListBench.h"
#include "ui_ComposeWindow.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Eleven-digit numbers, about one line in ten repeating an earlier one.
QString numberText(int count, quint32 seed)
{
    QRandomGenerator rng(seed);
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        if (i > 0 && rng.bounded(10) == 0)
            lines.append(lines.at(rng.bounded(i)));
        else
            lines.append(QString::number(13000000000LL + qint64(rng.bounded(6999999999.0))));
    }
    return lines.join(u'\n');
}

// Notes the moment the window hides its progress bar: the distinct lines are computed then, and
// the box comes next.
class ComputedWatch : public QObject
{
public:
    double at = -1;
    double peak = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && at < 0) {
            at = BenchPair::nowMs();
            peak = BenchPair::peakMb();
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char **argv)
{
    const auto app = ListBench::application(argc, argv);
    ListBench::Stage stage;
    QTemporaryDir dir;
    ComputedWatch watch;
    stage.window.m_ui->numberProgress->installEventFilter(&watch);

    const double sortBase =
        BenchPair::runProcess({u"sort"_s, u"-u"_s, u"/dev/null"_s}, QString(), {u"LC_ALL=C"_s}, true).peakMb;

    QList<int> sizes{100000, 1000000};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes.append(QByteArray(argv[i]).toInt());
    }

    std::printf("bench_dedup: the de-duplicate button in the compose window, clicked, until the list is usable again\n");
    for (const int count : std::as_const(sizes)) {
        const QString text = numberText(count, 20240501);
        const QString input = dir.filePath(u"numbers.txt"_s);
        const QString sorted = dir.filePath(u"sorted.txt"_s);
        {
            QFile f(input);
            if (!f.open(QIODevice::WriteOnly))
                return 1;
            f.write(text.toLatin1() + '\n');
        }
        const int rounds = count <= 100000 ? 7 : 5;
        BenchPair::Pair compute;
        BenchPair::Pair memory;
        BenchPair::Pair reload;
        BenchPair::Figures total;
        QString distinct;
        bool same = true;
        qsizetype left = 0;

        auto program = [&] {
            stage.list->setPlainText(text);
            stage.list->setProperty("tag", 1);
            stage.list->repaint();
            QCoreApplication::processEvents();
            watch.at = -1;
            BenchPair::resetPeak();
            const double base = BenchPair::residentMb();
            const double start = BenchPair::nowMs();
            QTest::mouseClick(stage.window.m_ui->removeDuplicatesButton, Qt::LeftButton);
            const bool loaded = ListBench::waitLoaded(stage.list);
            ListBench::makeUsable(stage.list);
            const double end = BenchPair::nowMs();
            if (!loaded || watch.at < 0) {
                std::fprintf(stderr, "the de-duplication did not complete\n");
                std::exit(1);
            }
            left = stage.list->lineCount();
            if (!distinct.isEmpty())
                same = same && stage.list->toPlainText() == distinct;
            total.values.append(end - start);
            return std::tuple{watch.at - start, watch.peak - base, end - watch.at};
        };
        auto sortRun = [&] {
            BenchPair::ProcessRun run = BenchPair::runProcess({u"sort"_s, u"-u"_s, input}, sorted, {u"LC_ALL=C"_s});
            // The peak in a run of its own, above that of sort on no input.
            run.peakMb = BenchPair::runProcess({u"sort"_s, u"-u"_s, input}, QString(), {u"LC_ALL=C"_s}, true).peakMb
                         - sortBase;
            if (distinct.isEmpty()) {
                QFile f(sorted);
                if (f.open(QIODevice::ReadOnly))
                    distinct = QString::fromLatin1(f.readAll()).chopped(1);
            }
            return run;
        };
        auto bareRun = [&] {
            stage.bare.clear();
            stage.bare.repaint();
            QCoreApplication::processEvents();
            const double start = BenchPair::nowMs();
            stage.bare.setPlainText(distinct);
            ListBench::makeUsable(&stage.bare);
            return BenchPair::nowMs() - start;
        };

        for (int round = 0; round < rounds; ++round) {
            double programCompute = 0, programMemory = 0, programReload = 0;
            BenchPair::ProcessRun sortFigures;
            double bareMs = 0;
            if (round % 2 == 0) {
                std::tie(programCompute, programMemory, programReload) = program();
                sortFigures = sortRun();
                bareMs = bareRun();
            } else {
                sortFigures = sortRun();
                bareMs = bareRun();
                std::tie(programCompute, programMemory, programReload) = program();
            }
            compute.add(programCompute, sortFigures.ms);
            memory.add(programMemory, sortFigures.peakMb);
            reload.add(programReload, bareMs);
        }

        const QString size = QString::number(count) + u" numbers"_s;
        std::printf(" %s, %lld distinct lines left in the list (same lines as sort -u: %s)\n", qPrintable(size),
                    qlonglong(left), same ? "yes" : "NO");
        BenchPair::printPair(u"distinct lines computed (click until the box)"_s, u"button: list text out, de-duplicate"_s,
                             u"LC_ALL=C sort -u (whole process)"_s, compute);
        BenchPair::printPair(u"peak memory of the computation"_s, u"button: peak above the start"_s,
                             u"sort -u: peak above sort on no input"_s, memory, "MB");
        BenchPair::printPair(u"list usable again (box answered until usable)"_s, u"button: loader reloads the list"_s,
                             u"bare QPlainTextEdit::setPlainText"_s, reload);
        BenchPair::printFigures("whole path (click until usable)", total, "ms");
        BenchPair::summary(u"de-dup "_s + size + u": distinct lines computed"_s, compute, u"sort -u"_s, u"ms"_s,
                           u"ratio <= 0.5"_s);
        BenchPair::summary(u"de-dup "_s + size + u": peak memory"_s, memory, u"sort -u"_s, u"MB"_s,
                           u"ratio <= 1.0"_s);
        BenchPair::summary(u"de-dup "_s + size + u": list usable again"_s, reload, u"bare setPlainText"_s, u"ms"_s,
                           u"ratio <= 1.3"_s);
    }
    NumberListLoader::stopAll();
    return 0;
}
