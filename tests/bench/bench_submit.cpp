// g_Submit with 100,000 numbers through the client against the local operator service, and
// curl posting the identical envelope to the same server. Prints both medians and the ratio.

#include "OperatorSim.h"
#include "SmsSubmitService.h"
#include "ServiceBinding.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int Runs = 7;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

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

    QStringList list;
    for (int i = 0; i < 100000; ++i)
        list.append(u"139%1"_s.arg(i, 8, 10, QChar(u'0')));
    const QString sdst = list.join(u',');
    const QString text = u"【示范科技】性能测试短信，退订回T"_s;

    QList<double> client;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer t;
        t.start();
        const CSubmitState s = GetService1Soap(false, sim.smsUrl())->g_Submit(u"demo"_s, u"demo123"_s, QString(),
                                                                              u"1001"_s, sdst, text);
        client.append(t.nsecsElapsed() / 1e6);
        if (s.State != 0) {
            std::fprintf(stderr, "refused: %s\n", qPrintable(s.MsgState));
            return 1;
        }
    }

    SoapRequest request(ServiceBinding::namespaceUri(ServiceBinding::Service::Service1), u"g_Submit"_s);
    request.addString(u"sname"_s, u"demo"_s).addString(u"spwd"_s, u"demo123"_s).addString(u"scorpid"_s, QString());
    request.addString(u"sprdid"_s, u"1001"_s).addString(u"sdst"_s, sdst).addString(u"smsg"_s, text);
    const QString envelopePath = dir.filePath(u"envelope.xml"_s);
    QFile envelope(envelopePath);
    envelope.open(QIODevice::WriteOnly);
    envelope.write(request.envelope());
    envelope.close();

    const QStringList curlArgs{u"-s"_s, u"-o"_s, u"/dev/null"_s, u"-w"_s, u"%{http_code}"_s,
                               u"-H"_s, u"Content-Type: text/xml; charset=utf-8"_s,
                               u"-H"_s, u"SOAPAction: \""_s + request.soapAction() + u'"',
                               u"-H"_s, u"Expect:"_s, u"--data-binary"_s, u'@' + envelopePath, sim.smsUrl()};
    QList<double> curl;
    for (int i = 0; i < Runs; ++i) {
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(u"curl"_s, curlArgs);
        p.waitForFinished(60000);
        curl.append(t.nsecsElapsed() / 1e6);
        if (p.readAllStandardOutput() != "200") {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
    }

    const double c = median(client);
    const double k = median(curl);
    std::printf("g_Submit, 100000 numbers (%lld bytes of envelope), median of %d runs\n",
                qlonglong(request.envelope().size()), Runs);
    std::printf("  client: %.1f ms\n  curl:   %.1f ms\n  ratio:  %.2f (target <= 1.5)\n", c, k, c / k);
    return 0;
}
