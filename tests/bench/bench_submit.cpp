// g_Submit with 100,000 numbers through the client against the local operator service, and
// curl posting the identical envelope to the same server. Both run as whole processes, timed
// from start to exit the same way (the client's side is this benchmark run again as a child
// with --submit), interleaved round by round. Prints min/median/max of both and of the ratio.

#include "BenchPair.h"
#include "OperatorSim.h"
#include "SmsSubmitService.h"
#include "ServiceBinding.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int Runs = 7;

// The demo fixture with room for every run's numbers.
QString benchFixture(const QTemporaryDir &dir)
{
    QFile in(OperatorSim::defaultFixture());
    in.open(QIODevice::ReadOnly);
    QJsonObject root = QJsonDocument::fromJson(in.readAll()).object();
    QJsonArray accounts = root.value(u"accounts"_s).toArray();
    QJsonObject demo = accounts.at(0).toObject();
    demo.insert(u"products"_s, QJsonArray{QJsonObject{{u"id"_s, 1001}, {u"remain"_s, 1000000000}}});
    accounts.replace(0, demo);
    root.insert(u"accounts"_s, accounts);
    const QString path = dir.filePath(u"fixture.json"_s);
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(QJsonDocument(root).toJson());
    return path;
}

const QString SmsText = u"【示范科技】性能测试短信，退订回T"_s;

QString numbers()
{
    QStringList list;
    for (int i = 0; i < 100000; ++i)
        list.append(u"139%1"_s.arg(i, 8, 10, QChar(u'0')));
    return list.join(u',');
}

// The child: one submission through the client, as the program makes it.
int submitOnce(const QString &url)
{
    const CSubmitState s =
        GetService1Soap(false, url)->g_Submit(u"demo"_s, u"demo123"_s, QString(), u"1001"_s, numbers(), SmsText);
    if (s.State != 0)
        std::fprintf(stderr, "refused: %s\n", qPrintable(s.MsgState));
    return s.State == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--submit") == 0)
        return submitOnce(QString::fromLocal8Bit(argv[2]));

    QTemporaryDir dir;
    OperatorSim sim;
    if (!sim.start(benchFixture(dir))) {
        std::fprintf(stderr, "operator-sim: %s\n", qPrintable(sim.errorText()));
        return 1;
    }

    SoapRequest request(ServiceBinding::namespaceUri(ServiceBinding::Service::Service1), u"g_Submit"_s);
    request.addString(u"sname"_s, u"demo"_s).addString(u"spwd"_s, u"demo123"_s).addString(u"scorpid"_s, QString());
    request.addString(u"sprdid"_s, u"1001"_s).addString(u"sdst"_s, numbers()).addString(u"smsg"_s, SmsText);
    const QString envelopePath = dir.filePath(u"envelope.xml"_s);
    {
        QFile envelope(envelopePath);
        if (!envelope.open(QIODevice::WriteOnly) || envelope.write(request.envelope()) != request.envelope().size())
            return 1;
    }
    const QString codePath = dir.filePath(u"code.txt"_s);
    const QStringList curl{u"curl"_s, u"-s"_s, u"-o"_s, u"/dev/null"_s, u"-w"_s, u"%{http_code}"_s,
                           u"-H"_s, u"Content-Type: text/xml; charset=utf-8"_s,
                           u"-H"_s, u"SOAPAction: \""_s + request.soapAction() + u'"',
                           u"-H"_s, u"Expect:"_s, u"--data-binary"_s, u'@' + envelopePath, sim.smsUrl()};
    const QString self = QCoreApplication::applicationFilePath();

    bool failed = false;
    const BenchPair::Pair pair = BenchPair::interleave(
        Runs,
        [&] {
            const BenchPair::ProcessRun run = BenchPair::runProcess({self, u"--submit"_s, sim.smsUrl()});
            failed = failed || run.exitCode != 0;
            return run.ms;
        },
        [&] {
            const BenchPair::ProcessRun run = BenchPair::runProcess(curl, codePath);
            QFile code(codePath);
            failed = failed || !code.open(QIODevice::ReadOnly) || code.readAll() != "200";
            return run.ms;
        });
    if (failed) {
        std::fprintf(stderr, "a submission failed\n");
        return 1;
    }
    std::printf("bench_submit: g_Submit, 100000 numbers (%lld bytes of envelope)\n", qlonglong(request.envelope().size()));
    BenchPair::printPair(u"whole process, start to exit"_s, u"client (g_Submit)"_s, u"curl, same envelope"_s, pair);
    BenchPair::summary(u"g_Submit of 100000 numbers"_s, pair, u"curl"_s, u"ms"_s, u"ratio <= 1.5"_s);
    return 0;
}
