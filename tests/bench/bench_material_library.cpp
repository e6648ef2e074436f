// The picture library listing a folder of 500 photos of 3000 x 2000 (name, type, size in pixels,
// bytes), against ImageMagick's identify reading the same facts of the same files (with -ping, so
// it too reads what it needs from the header only). The library's side is the list filled in the
// window as the user waits for it; identify is timed from its start to its exit. Rounds
// interleaved; min/median/max of both and of the ratio.

#include "BenchPair.h"
#include "Dialogs.h"
#include "MaterialLibraryWindow.h"
#include "ProgramFolder.h"
#include "TestFolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTreeWidget>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int Photos = 500;
constexpr int Rounds = 7;

// A photo-like picture: gradients and shapes, so that it encodes as a JPEG of a usual size.
QImage photo()
{
    QImage image(3000, 2000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 2000);
    sky.setColorAt(0, QColor(70, 130, 200));
    sky.setColorAt(1, QColor(230, 200, 150));
    painter.fillRect(image.rect(), sky);
    for (int i = 0; i < 200; ++i) {
        painter.setBrush(QColor::fromHsv((i * 37) % 360, 120, 200));
        painter.drawEllipse(QPoint((i * 397) % 3000, (i * 211) % 2000), 40 + i % 90, 30 + i % 70);
    }
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Dialogs::setTestMode(true);
    const QString identify = QStandardPaths::findExecutable(u"identify"_s);
    if (identify.isEmpty()) {
        std::fprintf(stderr, "ImageMagick identify not found\n");
        return 1;
    }
    TestFolder folder(false);
    MaterialLibraryWindow window;
    window.setLibraryName(u"图片素材库"_s);
    const QString library = AppPath + u"素材库/图片素材库/"_s;
    const QString first = library + u"photo0000.jpg"_s;
    if (!photo().save(first, "JPG", 90))
        return 1;
    QStringList reference{identify, u"-ping"_s, u"-format"_s, u"%f %e %wx%h %b\\n"_s, first};
    for (int i = 1; i < Photos; ++i) {
        const QString name = library + u"photo%1.jpg"_s.arg(i, 4, 10, QChar(u'0'));
        if (!QFile::copy(first, name))
            return 1;
        reference.append(name);
    }
    window.show();
    QCoreApplication::processEvents();
    auto *list = window.findChild<QTreeWidget *>(u"materialList"_s);
    const QString out = folder.filePath(u"identify.txt"_s);

    bool failed = false;
    const BenchPair::Pair pair = BenchPair::interleave(
        Rounds,
        [&] {
            const double start = BenchPair::nowMs();
            window.listSelectedFolder();
            QCoreApplication::processEvents();
            const double ms = BenchPair::nowMs() - start;
            failed = failed || list->topLevelItemCount() != Photos
                     || list->topLevelItem(0)->text(3) != u"3000X2000"_s;
            return ms;
        },
        [&] {
            const BenchPair::ProcessRun run = BenchPair::runProcess(reference, out);
            QFile f(out);
            const QByteArray text = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            failed = failed || run.exitCode != 0 || text.count('\n') != Photos || !text.contains(" 3000x2000 ");
            return run.ms;
        });
    if (failed) {
        std::fprintf(stderr, "the listing or identify did not give 500 photos of 3000 x 2000\n");
        return 1;
    }
    std::printf("bench_material_library: %d photos of 3000 x 2000 (%lld bytes each) listed\n", Photos,
                qlonglong(QFileInfo(first).size()));
    BenchPair::printPair(u"folder listed"_s, u"library (list filled)"_s, u"identify -ping, same files"_s, pair);
    BenchPair::summary(u"500 photos of 3000x2000 listed"_s, pair, u"identify"_s, u"ms"_s, u"ratio <= 2"_s);
    return 0;
}
