// g_Submit with 100,000 numbers through the client against the local operator service, and
// curl posting the identical envelope to the same server, interleaved round by round. Both are
// timed from the start of the request to the whole answer: the client's call in this process
// (the user waits for the call, not for the program to start), curl by its own total time.
// Prints min/median/max of both and of the ratio.

#include "BenchPair.h"
#include "OperatorSim.h"
#include "SmsSubmitService.h"
#include "ServiceBinding.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    OperatorSim sim;
    if (!sim.start(benchFixture(dir))) {
        std::fprintf(stderr, "operator-sim: %s\n", qPrintable(sim.errorText()));
        return 1;
    }

    // The list as the compose window holds it when the user presses the button.
    const QString list = numbers();
    SoapRequest request(ServiceBinding::namespaceUri(ServiceBinding::Service::Service1), u"g_Submit"_s);
    request.addString(u"sname"_s, u"demo"_s).addString(u"spwd"_s, u"demo123"_s).addString(u"scorpid"_s, QString());
    request.addString(u"sprdid"_s, u"1001"_s).addString(u"sdst"_s, list).addString(u"smsg"_s, SmsText);
    const QString envelopePath = dir.filePath(u"envelope.xml"_s);
    {
        QFile envelope(envelopePath);
        if (!envelope.open(QIODevice::WriteOnly) || envelope.write(request.envelope()) != request.envelope().size())
            return 1;
    }
    const QString codePath = dir.filePath(u"code.txt"_s);
    const QStringList curl{u"curl"_s, u"-s"_s, u"-o"_s, u"/dev/null"_s, u"-w"_s, u"%{http_code} %{time_total}"_s,
                           u"-H"_s, u"Content-Type: text/xml; charset=utf-8"_s,
                           u"-H"_s, u"SOAPAction: \""_s + request.soapAction() + u'"',
                           u"-H"_s, u"Expect:"_s, u"--data-binary"_s, u'@' + envelopePath, sim.smsUrl()};
    bool failed = false;
    const BenchPair::Pair pair = BenchPair::interleave(
        Runs,
        [&] {
            QElapsedTimer timer;
            timer.start();
            const CSubmitState state =
                GetService1Soap(false, sim.smsUrl())->g_Submit(u"demo"_s, u"demo123"_s, QString(), u"1001"_s, list, SmsText);
            const double ms = timer.nsecsElapsed() / 1e6;
            if (state.State != 0) {
                std::fprintf(stderr, "refused: %s\n", qPrintable(state.MsgState));
                failed = true;
            }
            return ms;
        },
        [&] {
            const BenchPair::ProcessRun run = BenchPair::runProcess(curl, codePath);
            QFile code(codePath);
            const QList<QByteArray> out = code.open(QIODevice::ReadOnly) ? code.readAll().split(' ') : QList<QByteArray>();
            failed = failed || run.exitCode != 0 || out.size() != 2 || out.at(0) != "200";
            return out.size() == 2 ? out.at(1).toDouble() * 1000 : run.ms;
        });
    if (failed) {
        std::fprintf(stderr, "a submission failed\n");
        return 1;
    }
    std::printf("bench_submit: g_Submit, 100000 numbers (%lld bytes of envelope)\n", qlonglong(request.envelope().size()));
    BenchPair::printPair(u"request to whole answer"_s, u"client (g_Submit)"_s, u"curl, same envelope"_s, pair);
    BenchPair::summary(u"g_Submit of 100000 numbers"_s, pair, u"curl"_s, u"ms"_s, u"ratio <= 1.5"_s);
    return 0;
}
