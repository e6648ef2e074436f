// SubmitMmsWithEms with 100,000 numbers and a package of 1 MiB through the program's MMS client
// against the local operator service, and curl posting the identical envelope to the same server.
// Both run as whole processes, timed from start to exit the same way (the client's side is this
// benchmark run again as a child with --submit), interleaved round by round. Prints min/median/max
// of both and of the ratio.

#include "BenchPair.h"
#include "MmsSubmitService.h"
#include "OperatorSim.h"
#include "ServiceBinding.h"
#include "SlidePackager.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int Runs = 7;
constexpr int Numbers = 100000;
constexpr qint64 PackageBytes = 1 << 20;
const QString Product = u"1004"_s;  // an MMS product of the demo account
const QString Subject = u"性能测试彩信"_s;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The demo fixture with room for every run's numbers on the MMS product.
QString benchFixture(const QTemporaryDir &dir)
{
    return OperatorSim::fixtureVariant(dir.path(), [](QJsonObject &root) {
        QJsonArray accounts = root.value(u"accounts"_s).toArray();
        QJsonObject demo = accounts.at(0).toObject();
        demo.insert(u"products"_s, QJsonArray{QJsonObject{{u"id"_s, Product.toInt()}, {u"remain"_s, 1000000000}}});
        accounts.replace(0, demo);
        root.insert(u"accounts"_s, accounts);
    });
}

QString numbers()
{
    QStringList list;
    list.reserve(Numbers);
    for (int i = 0; i < Numbers; ++i)
        list.append(u"139%1"_s.arg(i, 8, 10, QChar(u'0')));
    return list.join(u',');
}

// A package as the editor builds it: one slide whose picture (random bytes, nothing compresses)
// makes the package text 1 MiB.
QByteArray buildPackage(const QTemporaryDir &dir)
{
    const QString picture = dir.filePath(u"picture.jpg"_s);
    qint64 pictureBytes = PackageBytes * 3 / 4;
    for (int attempt = 0; attempt < 3; ++attempt) {
        QByteArray bytes(pictureBytes, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        if (!writeFile(picture, bytes))
            return QByteArray();
        MmsSlide slide;
        slide.duration = 5;
        slide.pictureFile = picture;
        PackagedMms package;
        QString error;
        if (!SlidePackager::build({slide}, u"0315"_s, Subject, dir.path(), &package, &error)) {
            std::fprintf(stderr, "package: %s\n", qPrintable(error));
            return QByteArray();
        }
        const qint64 over = package.text.size() - PackageBytes;
        if (over == 0)
            return package.text;
        // The picture is base64 inside the package: 3 bytes of it take 4 of the text.
        pictureBytes -= over * 3 / 4;
        if (over > -4 && over < 4)
            return package.text;
    }
    return QByteArray();
}

// The child: one submission through the client, as the program makes it once its list and
// package are at hand (both read from files, as curl reads its envelope).
int submitOnce(const QString &url, const QString &numbersPath, const QString &packagePath)
{
    QFile n(numbersPath);
    QFile f(packagePath);
    if (!n.open(QIODevice::ReadOnly) || !f.open(QIODevice::ReadOnly))
        return 2;
    const QString dst = QString::fromLatin1(n.readAll());
    const QByteArray package = f.readAll();
    const CSubmitState s = GetMmsWebInterfaceSoap(false, url)->SubmitMmsWithEms(
        u"demo"_s, u"demo123"_s, QString(), Product, dst, Subject, package);
    if (s.State != 0)
        std::fprintf(stderr, "refused: %d %s\n", s.State, qPrintable(s.MsgState));
    return s.State == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 4 && qstrcmp(argv[1], "--submit") == 0)
        return submitOnce(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          QString::fromLocal8Bit(argv[4]));

    QTemporaryDir dir;
    const QByteArray package = buildPackage(dir);
    if (package.isEmpty())
        return 1;
    const QString packagePath = dir.filePath(u"package.ems"_s);
    const QString numbersPath = dir.filePath(u"numbers.txt"_s);
    if (!writeFile(packagePath, package) || !writeFile(numbersPath, numbers().toLatin1()))
        return 1;
    OperatorSim sim;
    if (!sim.start(benchFixture(dir))) {
        std::fprintf(stderr, "operator-sim: %s\n", qPrintable(sim.errorText()));
        return 1;
    }

    SoapRequest request(ServiceBinding::namespaceUri(ServiceBinding::Service::MmsWebInterface), u"SubmitMmsWithEms"_s);
    request.addString(u"UserID"_s, u"demo"_s).addString(u"Password"_s, u"demo123"_s).addString(u"CorpID"_s, QString());
    request.addString(u"PrdID"_s, Product).addString(u"DstID"_s, numbers()).addString(u"MmsSubject"_s, Subject);
    request.addBase64(u"EmsBuffer"_s, package);
    const QString envelopePath = dir.filePath(u"envelope.xml"_s);
    if (!writeFile(envelopePath, request.envelope()))
        return 1;
    const QString answerPath = dir.filePath(u"answer.xml"_s);
    const QStringList curl{u"curl"_s, u"-s"_s, u"-o"_s, answerPath, u"-w"_s, u"%{http_code}"_s,
                           u"-H"_s, u"Content-Type: text/xml; charset=utf-8"_s,
                           u"-H"_s, u"SOAPAction: \""_s + request.soapAction() + u'"',
                           u"-H"_s, u"Expect:"_s, u"--data-binary"_s, u'@' + envelopePath, sim.mmsUrl()};
    const QString codePath = dir.filePath(u"code.txt"_s);
    const QString self = QCoreApplication::applicationFilePath();

    bool failed = false;
    const BenchPair::Pair pair = BenchPair::interleave(
        Runs,
        [&] {
            const BenchPair::ProcessRun run =
                BenchPair::runProcess({self, u"--submit"_s, sim.mmsUrl(), numbersPath, packagePath});
            failed = failed || run.exitCode != 0;
            return run.ms;
        },
        [&] {
            const BenchPair::ProcessRun run = BenchPair::runProcess(curl, codePath);
            QFile code(codePath);
            QFile answer(answerPath);
            // Accepted, not only answered: the service's State 0 is in the answer.
            failed = failed || !code.open(QIODevice::ReadOnly) || code.readAll() != "200"
                     || !answer.open(QIODevice::ReadOnly) || !answer.readAll().contains("<State>0</State>");
            return run.ms;
        });
    if (failed) {
        std::fprintf(stderr, "a submission failed\n");
        return 1;
    }
    std::printf("bench_mms_submit: SubmitMmsWithEms, %d numbers, package %lld bytes (%lld bytes of envelope)\n",
                Numbers, qlonglong(package.size()), qlonglong(request.envelope().size()));
    BenchPair::printPair(u"whole process, start to exit"_s, u"client (SubmitMmsWithEms)"_s, u"curl, same envelope"_s,
                         pair);
    BenchPair::summary(u"SubmitMmsWithEms, 100000 numbers, 1 MiB package"_s, pair, u"curl"_s, u"ms"_s,
                       u"ratio <= 1.5"_s);
    return 0;
}
