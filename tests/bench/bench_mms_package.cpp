// Builds an MMS of 15 slides with a 1 MiB picture each into a package, and unpacks that package
// to part files and slides, against coreutils base64 encoding (-w0) and decoding the same
// 15 MiB through files. Rounds are interleaved; min, median and max of each, and the ratio of
// the medians (the aim is at most 3 times the tool). Figures only: nothing here fails on time.
#include "BenchPair.h"
#include "MmsPackageUnpacker.h"
#include "SlidePackager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int Slides = 15;
constexpr int PartBytes = 1 << 20;
constexpr int Rounds = 7;

struct Figures
{
    QList<double> ms;
    double min() const { return *std::min_element(ms.begin(), ms.end()); }
    double max() const { return *std::max_element(ms.begin(), ms.end()); }
    double median() const
    {
        QList<double> v = ms;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v.at(v.size() / 2) : (v.at(v.size() / 2 - 1) + v.at(v.size() / 2)) / 2;
    }
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Runs the tool with stdin and stdout on files; the time includes starting it.
double runTool(const QString &tool, const QStringList &args, const QString &in, const QString &out, bool *ok)
{
    QProcess p;
    p.setStandardInputFile(in);
    p.setStandardOutputFile(out);
    QElapsedTimer t;
    t.start();
    p.start(tool, args);
    *ok = p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return double(t.nsecsElapsed()) / 1e6;
}

void print(const char *name, const Figures &f)
{
    std::printf("  %-34s min %8.1f  median %8.1f  max %8.1f ms\n", name, f.min(), f.median(), f.max());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString base64 = QStandardPaths::findExecutable(u"base64"_s);
    if (base64.isEmpty()) {
        std::fprintf(stderr, "coreutils base64 not found\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString program = dir.filePath(u"program"_s);
    QDir().mkpath(program);

    // Fifteen pictures of random bytes (nothing compresses), and the same bytes as one file.
    QList<MmsSlide> slides;
    QByteArray all;
    for (int i = 0; i < Slides; ++i) {
        QByteArray bytes(PartBytes, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), PartBytes / 4);
        const QString path = dir.filePath(u"picture%1.jpg"_s.arg(i));
        if (!writeFile(path, bytes))
            return 1;
        all += bytes;
        MmsSlide slide;
        slide.duration = 5;
        slide.pictureFile = path;
        slides.append(slide);
    }
    const QString raw = dir.filePath(u"all.bin"_s);
    const QString encoded = dir.filePath(u"all.b64"_s);
    const QString decoded = dir.filePath(u"all.out"_s);
    if (!writeFile(raw, all))
        return 1;

    Figures build, encode, unpack, decode;
    for (int round = 0; round < Rounds; ++round) {
        PackagedMms package;
        QString error;
        QElapsedTimer t;
        t.start();
        if (!SlidePackager::build(slides, u"0315"_s, u"bench"_s, dir.path(), &package, &error)) {
            std::fprintf(stderr, "build failed: %s\n", qPrintable(error));
            return 1;
        }
        build.ms.append(double(t.nsecsElapsed()) / 1e6);

        bool ok = false;
        encode.ms.append(runTool(base64, {u"-w0"_s}, raw, encoded, &ok));
        if (!ok)
            return 1;

        MmsPackageUnpacker unpacker(program);
        QList<MmsSlide> read;
        t.restart();
        if (!unpacker.unpackSlides(dir.filePath(package.fileName), &read, &error) || read.size() != Slides) {
            std::fprintf(stderr, "unpack failed: %s\n", qPrintable(error));
            return 1;
        }
        unpack.ms.append(double(t.nsecsElapsed()) / 1e6);

        decode.ms.append(runTool(base64, {u"-d"_s}, encoded, decoded, &ok));
        if (!ok)
            return 1;
        QFile::remove(dir.filePath(package.fileName));
    }

    std::printf("bench_mms_package: %d slides of %d KiB, %d interleaved rounds\n", Slides, PartBytes / 1024, Rounds);
    print("build package (program)", build);
    print("base64 -w0 (coreutils)", encode);
    print("unpack to parts and slides (program)", unpack);
    print("base64 -d (coreutils)", decode);
    std::printf("  ratio build / base64 -w0:          %.2f (target <= 3.00)\n", build.median() / encode.median());
    std::printf("  ratio unpack / base64 -d:          %.2f (target <= 3.00)\n", unpack.median() / decode.median());
    // Each round ran both sides, so each ratio pairs one round's runs.
    const auto pairOf = [](const Figures &program, const Figures &reference) {
        BenchPair::Pair pair;
        for (qsizetype i = 0; i < std::min(program.ms.size(), reference.ms.size()); ++i)
            pair.add(program.ms.at(i), reference.ms.at(i));
        return pair;
    };
    BenchPair::summary(u"MMS package of %1 slides x 1 MiB built"_s.arg(Slides), pairOf(build, encode),
                       u"base64 -w0"_s, u"ms"_s, u"ratio <= 3"_s);
    BenchPair::summary(u"MMS package of %1 slides x 1 MiB unpacked"_s.arg(Slides), pairOf(unpack, decode),
                       u"base64 -d"_s, u"ms"_s, u"ratio <= 3"_s);
    return 0;
}
