// The local operator service's web pages in the browser engine the program embeds: their
// scripts find window.external or report that it is missing, the buttons and the load-time
// call reach its two methods with the right addresses, and each call is reported back to the
// service's request log.

#include "OperatorSim.h"
#include "PageScript.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Loads the operator simulator's pages in a QWebEnginePage and checks what their scripts do, with
// a fresh profile and page for each test function. load() waits for loadFinished and then for the
// page's externalState element to leave "unknown". run() evaluates a script through PageScript,
// and text() and calls() read element text or the fake object's call list through it.
// withFakeExternal() has to come before load(), because its script is injected at document
// creation. Reported calls are read from the simulator's PageEvent request log, past the count
// that init() takes.
const QString Digest =
    QString::fromLatin1(QCryptographicHash::hash("demo123", QCryptographicHash::Md5).toHex());

// Stands in for the client's external object: records every call in the page.
const QString FakeExternal = uR"(
window.external = {
  calls: [],
  ExternalMethod: function () { this.calls.push('ExternalMethod'); },
  ExternalInvalidSession: function (address) { this.calls.push('ExternalInvalidSession ' + address); }
};
)"_s;

} // namespace

// m_sim is started once for the whole test case, while the profile and page are rebuilt around
// each test function by init() and cleanup().
class TestOperatorSimPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void withoutExternalObject();
    void buttonsCallExternal();
    void callAtLoad_data();
    void callAtLoad();
    void badLoginEndsOnLogOnPage();

private:
    bool load(const QString &address);
    QVariant run(const QString &script);
    // Reads an element's textContent by its id, converted from the script result to a string.
    QString text(const QString &id) { return run(u"document.getElementById('%1').textContent"_s.arg(id)).toString(); }
    // Only meaningful after withFakeExternal(): the injected object keeps the calls array that is
    // converted here into one string per call.
    QStringList calls() { return run(u"window.external.calls"_s).toStringList(); }
    // Adds the FakeExternal script to this page's collection, so it applies to every later load on
    // the same page, redirects included.
    void withFakeExternal();
    // The calls pages reported since the test function began.
    QList<QJsonObject> events() const { return m_sim.requests(u"PageEvent"_s).mid(m_eventsBefore); }

    OperatorSim m_sim;
    QWebEngineProfile *m_profile = nullptr;
    QWebEnginePage *m_page = nullptr;
    // Size of the PageEvent log when the current test function began; events() skips that many
    // entries, so only calls made during this function are counted.
    qsizetype m_eventsBefore = 0;
};

void TestOperatorSimPages::initTestCase()
{
    // A failure here stops the whole test case, reporting the simulator's own error text, since no
    // page could be served.
    QVERIFY2(m_sim.start(), qPrintable(m_sim.errorText()));
}

void TestOperatorSimPages::init()
{
    // The baseline for events() is taken after reset(), so it covers whatever the log holds at
    // that point.
    QVERIFY(m_sim.reset());
    m_eventsBefore = m_sim.requests(u"PageEvent"_s).size();
    m_profile = new QWebEngineProfile(this);  // off the record
    // The page uses the profile just created, so cookies and storage from one test function never
    // reach the next.
    m_page = new QWebEnginePage(m_profile, this);
}

void TestOperatorSimPages::cleanup()
{
    // The page is deleted before its profile, because a QWebEngineProfile should not be destroyed
    // while a page still uses it.
    delete m_page;
    m_page = nullptr;
    delete m_profile;
    m_profile = nullptr;
}

bool TestOperatorSimPages::load(const QString &address)
{
    // The spy is created before load() is called, so a quick loadFinished cannot be missed.
    QSignalSpy finished(m_page, &QWebEnginePage::loadFinished);
    m_page->load(QUrl(address));
    // Gives up after 30 seconds without loadFinished. Otherwise the load must have succeeded, and
    // the page's script must have set externalState within 10 more seconds.
    if (!finished.wait(30000))
        return false;
    // The page's own load handler runs after loadFinished may have been signalled.
    return finished.constFirst().constFirst().toBool()
           && QTest::qWaitFor([this] { return text(u"externalState"_s) != u"unknown"; }, 10000);
}

QVariant TestOperatorSimPages::run(const QString &script)
{
    // All page scripts go through PageScript::run, which returns the script's result as a
    // QVariant.
    return PageScript::run(m_page, script);
}

void TestOperatorSimPages::withFakeExternal()
{
    QWebEngineScript script;
    script.setName(u"external"_s);
    script.setSourceCode(FakeExternal);
    // DocumentCreation in the main world puts window.external in place before any script of the
    // page runs, so the page's own check finds it.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    m_page->scripts().insert(script);
}

void TestOperatorSimPages::withoutExternalObject()
{
    // Digest is the lowercase hex MD5 of demo123, the form in which this and the other pages here
    // get the password.
    QVERIFY(load(m_sim.baseUrl() + u"/Member/Upload?user=demo&pwd="_s + Digest));
    QCOMPARE(text(u"heading"_s), u"提交认证"_s);
    QCOMPARE(text(u"externalState"_s), u"absent"_s);
    // With no external object, the button still runs: the page writes "missing" as its result and
    // reports the call anyway.
    run(u"document.getElementById('externalMethod').click()"_s);
    QCOMPARE(text(u"externalResult"_s), u"ExternalMethod: missing"_s);
    // QTRY_COMPARE is used because the report reaches the simulator's log asynchronously after the
    // click.
    QTRY_COMPARE(events().size(), 1);
    const QJsonObject args = events().constFirst().value(u"args"_s).toObject();
    QCOMPARE(args.value(u"page"_s).toString(), u"UpLoadMobileCode"_s);
    QCOMPARE(args.value(u"call"_s).toString(), u"ExternalMethod"_s);
    QCOMPARE(args.value(u"result"_s).toString(), u"missing"_s);
}

void TestOperatorSimPages::buttonsCallExternal()
{
    withFakeExternal();
    const QString manage = m_sim.baseUrl() + u"/Account/Manage"_s;
    QVERIFY(load(manage + u"?UserName=demo&Password="_s + Digest + u"&flag=1"_s));
    QCOMPARE(text(u"externalState"_s), u"present"_s);
    QVERIFY(calls().isEmpty());

    run(u"document.getElementById('externalMethod').click()"_s);
    // The second button passes a log-on address whose returnUrl is the manage page without its
    // query, e.g. baseUrl + "/Account/LogOn?returnUrl=" + baseUrl + "/Account/Manage".
    run(u"document.getElementById('externalInvalidSession').click()"_s);
    const QString logOn = m_sim.baseUrl() + u"/Account/LogOn?returnUrl="_s + manage;
    QCOMPARE(calls(), (QStringList{u"ExternalMethod"_s, u"ExternalInvalidSession "_s + logOn}));
    QCOMPARE(text(u"externalResult"_s), u"ExternalInvalidSession: called"_s);
    // Two events, in the order of the clicks: index 0 is ExternalMethod and index 1 is the session
    // call.
    QTRY_COMPARE(events().size(), 2);
    QCOMPARE(events().at(0).value(u"args"_s).toObject().value(u"call"_s).toString(), u"ExternalMethod"_s);
    QCOMPARE(events().at(1).value(u"args"_s).toObject().value(u"result"_s).toString(), u"called"_s);
}

void TestOperatorSimPages::callAtLoad_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("ownAddress");  // the log-on page passes its own address
    // The auto parameter names the method the page calls by itself once loaded.
    QTest::newRow("password changed") << u"/Account/Manage?auto=ExternalMethod?UserName=demo&Password="_s + Digest
                                      << u"ExternalMethod"_s << false;
    QTest::newRow("log-on page") << u"/Account/LogOn?returnUrl=http://127.0.0.1:1/Home/Index&auto=ExternalInvalidSession"_s
                                 << u"ExternalInvalidSession"_s << true;
    QTest::newRow("expired on a report page")
        << u"/Report/Monitor?ud=demo&pwd="_s + Digest + u"&auto=ExternalInvalidSession"_s << u"ExternalInvalidSession"_s
        << false;
}

void TestOperatorSimPages::callAtLoad()
{
    QFETCH(QString, path);
    QFETCH(QString, call);
    QFETCH(bool, ownAddress);
    withFakeExternal();
    const QString address = m_sim.baseUrl() + path;
    QVERIFY(load(address));
    // The load-time call may come after load() returns, so the fake's call list is polled until it
    // holds exactly one entry.
    QTRY_COMPARE(calls().size(), 1);
    const QString made = calls().constFirst();
    if (call == u"ExternalMethod") {
        QCOMPARE(made, call);
    } else {
        // For the report page, path "/Report/Monitor?ud=…" gives pagePath "/Report/Monitor", so
        // the expected address is baseUrl + "/Account/LogOn?returnUrl=" + baseUrl +
        // "/Report/Monitor". The log-on row expects its whole loaded address, query included.
        const QString pagePath = path.left(path.indexOf(u'?'));
        const QString expected = ownAddress ? address
                                            : m_sim.baseUrl() + u"/Account/LogOn?returnUrl="_s + m_sim.baseUrl() + pagePath;
        QCOMPARE(made, call + u' ' + expected);
    }
    QTRY_COMPARE(events().size(), 1);
}

void TestOperatorSimPages::badLoginEndsOnLogOnPage()
{
    withFakeExternal();
    const QString details = m_sim.baseUrl() + u"/Account/Details"_s;
    // The plain password instead of Digest makes the details page send the browser to the log-on
    // page, and load() follows that through to the final page.
    QVERIFY(load(details + u"?UserName=demo&Password=demo123&flag=1"_s));
    QCOMPARE(m_page->url().path(), u"/Account/LogOn"_s);
    // The log-on page shows the details address, without its query, as its return address.
    QCOMPARE(text(u"returnUrl"_s), details);
    run(u"document.getElementById('externalInvalidSession').click()"_s);
    // What the client gets from the log-on page: an address whose return part is the page.
    const QString made = calls().value(0);
    QVERIFY2(made.startsWith(u"ExternalInvalidSession "_s), qPrintable(made));
    QVERIFY(made.contains(u"/Account/LogOn"_s));
    // The 10 skips "returnUrl=" itself, so what follows it must be the details address exactly.
    QCOMPARE(made.mid(made.indexOf(u"returnUrl="_s) + 10), details);
}

int main(int argc, char **argv)
{
    // The attribute has to be set before the application object exists, which is why main is
    // written out instead of using a QTest macro.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    TestOperatorSimPages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_operatorsim_pages.moc"
