// Loading a number list into the compose window's recipient list through the loader thread,
// as the imports do, until the list can be used: loaded, scrolled to its end, painted and
// answering a key. The reference is a bare QPlainTextEdit of the list's size given the same
// text with setPlainText and made usable the same way. Both in process, interleaved, several
// rounds. Prints figures; fails on nothing.

#include "BenchPair.h"
#include "ListBench.h"
#include "ui_ComposeWindow.h"

#include <QPlainTextEdit>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QStringList numberLines(int count, quint32 seed)
{
    QRandomGenerator rng(seed);
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines.append(QString::number(13000000000LL + qint64(rng.bounded(6999999999.0))));
    return lines;
}

void settle(QWidget *widget)
{
    widget->repaint();
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    const auto app = ListBench::application(argc, argv);
    ListBench::Stage stage;

    std::printf("bench_loader: a number list loaded through the loader thread until the list is usable\n");
    struct Case
    {
        int lines;
        int rounds;
    };
    QList<Case> cases{{10000, 9}, {100000, 5}};
    if (argc > 1) {
        cases.clear();
        for (int i = 1; i < argc; ++i) {
            const int lines = QByteArray(argv[i]).toInt();
            cases.append({lines, lines <= 10000 ? 9 : 5});
        }
    }
    for (const Case c : std::as_const(cases)) {
        const QStringList lines = numberLines(c.lines, quint32(c.lines));
        const QString text = lines.join(u'\n');
        bool complete = true;
        const BenchPair::Pair pair = BenchPair::interleave(
            c.rounds,
            [&] {
                stage.list->clear();
                settle(&stage.window);
                const double start = BenchPair::nowMs();
                NumberListLoader::Create(lines, stage.window.m_ui->productCombo, stage.window.m_ui->recipientPanel,
                                          stage.window.m_ui->operationNote, stage.window.m_ui->numberProgress, stage.list);
                if (!ListBench::waitLoaded(stage.list))
                    complete = false;
                ListBench::makeUsable(stage.list);
                const double ms = BenchPair::nowMs() - start;
                complete = complete && stage.list->lineCount() == c.lines;
                return ms;
            },
            [&] {
                stage.bare.clear();
                settle(&stage.bare);
                const double start = BenchPair::nowMs();
                stage.bare.setPlainText(text);
                ListBench::makeUsable(&stage.bare);
                return BenchPair::nowMs() - start;
            });
        const QString what = QString::number(c.lines) + u" numbers";
        BenchPair::printPair(u"loading "_s + what + (complete ? QString() : u" (LIST INCOMPLETE)"_s),
                             u"loader into the recipient list"_s, u"bare QPlainTextEdit::setPlainText"_s, pair);
        if (c.lines == 10000)
            BenchPair::summary(u"load 10000 numbers until usable"_s, pair, u"bare setPlainText"_s, u"ms"_s,
                               u"program <= 100 ms"_s);
        else
            BenchPair::summary(u"load 100000 numbers until usable"_s, pair, u"bare setPlainText"_s, u"ms"_s,
                               u"ratio <= 1.3"_s, 1);
    }
    NumberListLoader::stopAll();
    return 0;
}
