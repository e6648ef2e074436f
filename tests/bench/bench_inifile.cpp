// Key reads from a settings file as a start makes them: the thirty keys of SystemSet.ini, read
// through IniFile from the file the program keeps, against the same thirty reads from a file that
// holds only those keys. The big file has the keys asked for behind a million other lines (or a
// million other sections); a read should cost the same whatever else the file holds, so the ratio
// of the reads alone should stay near one. The one read of the whole file is timed apart.
// Prints figures; fails on nothing.

#include "BenchPair.h"

#include "IniFile.h"

#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

constexpr int KeysRead = 30;

QByteArray wantedLines()
{
    QByteArray out = "[SystemSet]\r\n";
    for (int i = 0; i < KeysRead; ++i)
        out += "Key" + QByteArray::number(i) + '=' + QByteArray::number(i * 7) + "\r\n";
    return out;
}

// `filler` lines before the keys asked for: keys of one other section, or sections of their own.
QByteArray fileText(int filler, bool sections)
{
    QByteArray out;
    if (!sections)
        out += "[Other]\r\n";
    out.reserve(filler * 12);
    for (int i = 0; i < filler; ++i)
        out += sections ? QByteArray("[S" + QByteArray::number(i) + "]\r\n")
                        : QByteArray("k" + QByteArray::number(i) + "=1\r\n");
    return out + wantedLines();
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The file read once (the first read loads it), then every key read on the loaded object.
struct Reads
{
    double loadMs = 0;
    double readsMs = 0;
};

Reads readAll(const QString &path)
{
    IniFile ini(path);
    Reads out;
    double start = BenchPair::nowMs();
    if (!ini.readable())
        std::exit(1);
    out.loadMs = BenchPair::nowMs() - start;
    start = BenchPair::nowMs();
    int sum = 0;
    for (int i = 0; i < KeysRead; ++i)
        sum += ini.readInteger(u"systemset"_s, u"KEY"_s + QString::number(i), -1);
    out.readsMs = BenchPair::nowMs() - start;
    if (sum != 7 * KeysRead * (KeysRead - 1) / 2) {
        std::fprintf(stderr, "the keys did not read back\n");
        std::exit(1);
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    int filler = 1000000;
    if (argc > 1)
        filler = QByteArray(argv[1]).toInt();
    QTemporaryDir dir;
    const QString small = dir.filePath(u"small.ini"_s);
    const QString big = dir.filePath(u"SystemSet.ini"_s);
    if (!write(small, wantedLines()))
        return 1;
    std::printf("bench_inifile: %d key reads from a settings file behind %d other lines\n", KeysRead, filler);
    for (const bool sections : {false, true}) {
        const QByteArray text = fileText(filler, sections);
        if (!write(big, text))
            return 1;
        BenchPair::Figures load;
        const BenchPair::Pair reads = BenchPair::interleave(
            5,
            [&] {
                const Reads r = readAll(big);
                load.values.append(r.loadMs);
                return r.readsMs;
            },
            [&] { return readAll(small).readsMs; });
        const QString kind = sections ? u"sections"_s : u"keys"_s;
        std::printf("  file of %.1f MB, %d other %s\n", double(text.size()) / 1e6, filler, qPrintable(kind));
        BenchPair::printFigures("the one read of the big file", load, "ms");
        BenchPair::printPair(u"%1 key reads"_s.arg(KeysRead), u"behind %1 other %2"_s.arg(filler).arg(kind),
                             u"in a file of the keys alone"_s, reads);
        BenchPair::summary(u"settings reads behind %1 other %2"_s.arg(filler).arg(kind), reads, u"keys alone"_s,
                           u"ms"_s, u"ratio near 1"_s, 3);
    }
    return 0;
}
