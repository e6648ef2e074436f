// The per-number history of a package of 100,000 numbers (200 pages of 500, then the empty
// one) through the client's walk into the history list, against curl posting the same
// envelopes to the same local operator service in one run. Runs interleaved; prints min,
// median and max of both and the ratio of the medians.

#include "BenchPair.h"
#include "HistoryListModel.h"
#include "HistoryQuery.h"
#include "HistoryService.h"
#include "OperatorSim.h"
#include "ServiceBinding.h"
#include "SoapClient.h"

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
constexpr int Numbers = 100000;
const QString Package = u"240601B01"_s;

struct Figures
{
    double min, median, max;
};

// Takes the list by value and sorts the copy. The median is the element at size / 2, so seven runs
// give index 3, the true middle. The list must not be empty.
Figures figures(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return {values.constFirst(), values.at(values.size() / 2), values.constLast()};
}

// The web tests' fixture with one package of 100,000 numbers.
QString benchFixture(const QTemporaryDir &dir)
{
    QFile in(QString::fromUtf8(BRISVANE_TEST_DATA) + u"/web/operator.json"_s);
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    QJsonObject root = QJsonDocument::fromJson(in.readAll()).object();
    QJsonArray packages = root.value(u"packages"_s).toArray();
    // The first package is copied, given the id Package and a generated history of 100,000 numbers
    // starting at 13500000000, then appended, so the original package stays as it was.
    QJsonObject big = packages.at(0).toObject();
    big.insert(u"id"_s, Package);
    big.insert(u"generatedHistory"_s,
               QJsonObject{{u"count"_s, Numbers}, {u"firstPhone"_s, u"13500000000"_s}, {u"sendTime"_s, u"2024-06-01 09:00:00"_s}});
    packages.append(big);
    root.insert(u"packages"_s, packages);
    const QString path = dir.filePath(u"fixture.json"_s);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return QString();
    out.write(QJsonDocument(root).toJson());
    return path;
}

// The real client, timing its calls: what the walk spends in HTTP and the SOAP envelope.
class TimedClient : public HisSearchSoap
{
public:
    // Wraps the client made by GetHisSearchSoap. Only BatchQuery is timed, and its time is added
    // to the caller's double, which must outlive the wrapper. CountQuery and SingleQuery pass
    // straight through.
    explicit TimedClient(double *spent) : m_client(GetHisSearchSoap(false, QString())), m_spent(spent) {}
    int CountQuery(const QString &u, const QString &p, const QString &m) override { return m_client->CountQuery(u, p, m); }
    QString SingleQuery(const QString &u, const QString &p, const QString &m, const QString &phone) override
    {
        return m_client->SingleQuery(u, p, m, phone);
    }
    QString BatchQuery(const QString &u, const QString &p, const QString &m, int state, int minid) override
    {
        QElapsedTimer t;
        t.start();
        QString reply = m_client->BatchQuery(u, p, m, state, minid);
        *m_spent += t.nsecsElapsed() / 1e6;
        return reply;
    }

private:
    std::unique_ptr<HisSearchSoap> m_client;
    double *m_spent;
};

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
    ServiceBinding::setOperatorUrl(sim.baseUrl());

    // curl's run: every envelope the walk sends, one request each, in one process.
    const int requests = Numbers / 500 + 1;
    const QString config = dir.filePath(u"curl.config"_s);
    {
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        for (int page = 0; page < requests; ++page) {
            SoapRequest request(ServiceBinding::namespaceUri(ServiceBinding::Service::HisSearch), u"BatchQuery"_s);
            request.addString(u"username"_s, HistoryQuery::Credential)
                .addString(u"password"_s, HistoryQuery::Credential)
                .addString(u"msgid"_s, Package)
                .addInt(u"state"_s, 1)
                .addInt(u"minid"_s, page * 500);
            const QString body = dir.filePath(u"envelope%1.xml"_s.arg(page));
            QFile envelope(body);
            if (!envelope.open(QIODevice::WriteOnly))
                return 1;
            envelope.write(request.envelope());
            // "next" goes before every entry but the first, so curl treats the file as 201
            // separate requests.
            if (page > 0)
                file.write("next\n");
            file.write("url = \"" + sim.historyUrl().toUtf8() + "\"\n");
            file.write("header = \"Content-Type: text/xml; charset=utf-8\"\n");
            file.write("header = \"SOAPAction: \\\"" + request.soapAction().toUtf8() + "\\\"\"\n");
            file.write("header = \"Expect:\"\n");
            file.write("data-binary = \"@" + body.toUtf8() + "\"\n");
            file.write("output = \"/dev/null\"\n");
            file.write("silent\nfail\n");
        }
    }

    QList<double> client;
    QList<double> calls;
    QList<double> curl;
    for (int run = 0; run < Runs; ++run) {
        {
            HistoryListModel model;
            double spent = 0;
            // The factory makes a new TimedClient on each call, and every one adds to the same
            // spent, so calls holds the total for the walk.
            HistoryQuery query([&spent] { return std::make_unique<TimedClient>(&spent); });
            QElapsedTimer t;
            t.start();
            const HistoryQuery::Result result =
                query.run(Package, [&model](QList<HistoryItem> &&items) { model.append(std::move(items)); });
            client.append(t.nsecsElapsed() / 1e6);
            calls.append(spent);
            // The walk must finish with 100,000 rows and 201 positions sent, which makes curl's
            // 201 requests match the walk's.
            if (result.end != HistoryQuery::End::Finished || model.rowCount() != Numbers
                || query.positionsSent().size() != requests) {
                std::fprintf(stderr, "walk ended early (%d rows): %s\n", model.rowCount(), qPrintable(result.text));
                return 1;
            }
        }
        {
            QProcess p;
            QElapsedTimer t;
            t.start();
            p.start(u"curl"_s, {u"-K"_s, config});
            p.waitForFinished(120000);
            curl.append(t.nsecsElapsed() / 1e6);
            if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
                std::fprintf(stderr, "curl failed: %s\n", p.readAllStandardError().constData());
                return 1;
            }
        }
    }

    const Figures c = figures(client);
    const Figures k = figures(curl);
    const Figures s = figures(calls);
    std::printf("history of %d numbers, %d requests of BatchQuery, %d runs interleaved\n", Numbers, requests, Runs);
    std::printf("  client: min %.1f  median %.1f  max %.1f ms\n", c.min, c.median, c.max);
    std::printf("    of which service calls (HTTP, SOAP envelope): median %.1f ms\n", s.median);
    std::printf("  curl:   min %.1f  median %.1f  max %.1f ms\n", k.min, k.median, k.max);
    std::printf("  ratio of medians: %.2f (target <= 1.5)\n", c.median / k.median);
    // Client and curl times are paired by run index, so each pair is one interleaved run.
    BenchPair::Pair pair;
    for (qsizetype i = 0; i < client.size(); ++i)
        pair.add(client.at(i), curl.at(i));
    BenchPair::summary(u"per-number history walk of %1 numbers"_s.arg(Numbers), pair, u"curl"_s, u"ms"_s,
                       u"ratio <= 1.5"_s);
    return 0;
}
