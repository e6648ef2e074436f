// The browser view the program embeds, in the real browser engine against the operator
// service's pages: window.external with its two methods for trusted pages only, calls made
// before the channel is up, frames and new windows without the object.

#include "OperatorSim.h"
#include "PageScript.h"
#include "WebPage.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The password goes into every page address as the hex MD5 of a plain one, 32 lowercase hex
// characters, as the service's pages expect to receive it.
const QString Digest = QString::fromLatin1(QCryptographicHash::hash("pw1", QCryptographicHash::Md5).toHex());

QString fixture()
{
    // The folder comes from the build through BRISVANE_TEST_DATA, so the test runs from any
    // working directory.
    return QString::fromUtf8(BRISVANE_TEST_DATA) + u"/web/operator.json"_s;
}

} // namespace

// The operator service is started once for all tests, while each test gets a new shown view that
// cleanup deletes, so no page state or enabled object carries over from one test to the next.
class TestWebPage : public QObject
{
    Q_OBJECT

    OperatorSim m_sim;
    WebPage *m_view = nullptr;
    QList<QUrl> m_judged;  // the pages the trust rule was asked about
    bool m_trustAll = true;

    // Returns false if the load fails or takes more than 30 seconds, and waits up to 10 more
    // seconds until the page's own script has written its verdict into externalState in place of
    // "unknown".
    bool load(WebPage *view, const QString &address)
    {
        QSignalSpy finished(view, &QWebEngineView::loadFinished);
        view->navigate(address);
        // The first emission's only argument is loadFinished's success flag.
        if (!finished.wait(30000) || !finished.constFirst().constFirst().toBool())
            return false;
        return QTest::qWaitFor([&] { return text(view, u"externalState"_s) != u"unknown"; }, 10000);
    }

    QVariant run(WebPage *view, const QString &script) { return PageScript::run(view->page(), script); }
    QString text(WebPage *view, const QString &id) { return PageScript::elementText(view->page(), id); }

    // For example, "/Account/Details" becomes the base address followed by
    // "/Account/Details?UserName=u1&Password=<Digest>&flag=1".
    QString page(const QString &path) const
    {
        return m_sim.baseUrl() + path + u"?UserName=u1&Password="_s + Digest + u"&flag=1"_s;
    }

private slots:
    void initTestCase()
    {
        // If the simulator cannot start, no test can load a page, so the message carries its error
        // text.
        QVERIFY2(m_sim.start(fixture()), qPrintable(m_sim.errorText()));
    }

    void init()
    {
        // Each test starts from a reset service, an empty list of judged pages and a fresh view.
        QVERIFY(m_sim.reset());
        m_judged.clear();
        m_trustAll = true;
        m_view = new WebPage;
        m_view->resize(800, 600);
        m_view->show();
    }

    void cleanup()
    {
        delete m_view;
        m_view = nullptr;
    }

    void plainViewHasNoExternal()
    {
        // Before enableExternal the view holds no object, and the page's probe and call button
        // report that.
        QVERIFY(!m_view->hasExternal());
        QVERIFY(load(m_view, page(u"/Account/Details"_s)));
        QCOMPARE(text(m_view, u"externalState"_s), u"absent"_s);
        run(m_view, u"document.getElementById('externalMethod').click()"_s);
        QCOMPARE(text(m_view, u"externalResult"_s), u"ExternalMethod: missing"_s);
    }

    void trustedPageReachesBothMethods()
    {
        // Trusts every page and records each address the rule is asked about, one entry per call.
        m_view->enableExternal([this](const QUrl &url) {
            m_judged.append(url);
            return true;
        });
        QSignalSpy method(m_view, &WebPage::externalMethodCalled);
        QSignalSpy session(m_view, &WebPage::externalInvalidSessionCalled);
        QVERIFY(load(m_view, page(u"/Account/Manage"_s)));
        QCOMPARE(text(m_view, u"externalState"_s), u"present"_s);
        run(m_view, u"document.getElementById('externalMethod').click()"_s);
        run(m_view, u"document.getElementById('externalInvalidSession').click()"_s);
        // Calls arrive asynchronously, so the later call's signal is awaited before both are
        // counted.
        QTRY_COMPARE(session.size(), 1);
        QCOMPARE(method.size(), 1);
        // The signal carries the address the page passed: the logon page with the calling page as
        // returnUrl.
        QCOMPARE(session.constFirst().constFirst().toString(),
                 m_sim.baseUrl() + u"/Account/LogOn?returnUrl="_s + m_sim.baseUrl() + u"/Account/Manage"_s);
        // The rule is asked about the page that called.
        QCOMPARE(m_judged.size(), 2);
        QCOMPARE(m_judged.constFirst().path(), u"/Account/Manage"_s);
        QCOMPARE(text(m_view, u"externalResult"_s), u"ExternalInvalidSession: called"_s);
    }

    void untrustedPageIsNotHeard()
    {
        m_view->enableExternal([this](const QUrl &url) {
            m_judged.append(url);
            return url.host() == u"127.0.0.1";
        });
        QSignalSpy method(m_view, &WebPage::externalMethodCalled);
        QSignalSpy session(m_view, &WebPage::externalInvalidSessionCalled);
        // The same service under another host name is another site.
        const QString foreign = u"http://localhost:%1/Account/Manage?auto=ExternalInvalidSession?UserName=u1&Password=%2"_s
                                    .arg(m_sim.port())
                                    .arg(Digest);
        QVERIFY(load(m_view, foreign));
        // The object is present on an untrusted page too; trust is judged at each call, not at
        // load.
        QCOMPARE(text(m_view, u"externalState"_s), u"present"_s);
        run(m_view, u"document.getElementById('externalMethod').click()"_s);
        // Two judgements are awaited, both refused, so neither signal fires.
        QTRY_COMPARE(m_judged.size(), 2);
        QCOMPARE(m_judged.constFirst().host(), u"localhost"_s);
        QCOMPARE(m_judged.constFirst().path(), u"/Account/Manage"_s);
        QCOMPARE(method.size(), 0);
        QCOMPARE(session.size(), 0);
    }

    void callsBeforeTheChannelWait()
    {
        // A page that calls while it is still being parsed, before the channel can be up.
        const QByteArray html = "<!DOCTYPE html><html><head><script>"
                                "window.external.ExternalInvalidSession('first');"
                                "window.external.ExternalMethod();"
                                "window.external.ExternalInvalidSession('third');"
                                "</script></head><body><p id=\"externalState\">early</p></body></html>";
        // The simulator serves this HTML as it stands at that path.
        QVERIFY(m_sim.setCannedAnswer(u"/early/page.html"_s, html));
        m_view->enableExternal([](const QUrl &) { return true; });
        QList<QString> order;
        connect(m_view, &WebPage::externalMethodCalled, this, [&order] { order.append(u"ExternalMethod"_s); });
        connect(m_view, &WebPage::externalInvalidSessionCalled, this,
                [&order](const QString &address) { order.append(address); });
        QVERIFY(load(m_view, m_sim.baseUrl() + u"/early/page.html"_s));
        QTRY_COMPARE(order.size(), 3);
        // Calls made before the channel was up are delivered afterwards, in the order the page
        // made them.
        QCOMPARE(order, (QList<QString>{u"first"_s, u"ExternalMethod"_s, u"third"_s}));
    }

    void framesGetNoExternal()
    {
        const QString inner = page(u"/Account/Bill"_s);
        const QByteArray html = "<!DOCTYPE html><html><body><p id=\"externalState\">outer</p>"
                                "<iframe id=\"inner\" src=\"" + inner.toUtf8() + "\"></iframe></body></html>";
        QVERIFY(m_sim.setCannedAnswer(u"/frame/outer.html"_s, html));
        m_view->enableExternal([](const QUrl &) { return true; });
        QVERIFY(load(m_view, m_sim.baseUrl() + u"/frame/outer.html"_s));
        // Yields 'unknown' until the frame's document has its externalState element, since the
        // frame loads after the outer page.
        const QString innerState =
            u"(function(){var d=document.getElementById('inner').contentDocument;"
            "var e=d&&d.getElementById('externalState');return e?e.textContent:'unknown';})()"_s;
        QVERIFY(QTest::qWaitFor([&] { return run(m_view, innerState).toString() != u"unknown"; }, 20000));
        // The frame gets no object even though the top page does, as the next check confirms.
        QCOMPARE(run(m_view, innerState).toString(), u"absent"_s);
        QCOMPARE(run(m_view, u"typeof window.external.ExternalMethod"_s).toString(), u"function"_s);
    }

    void newWindowHasNoExternal()
    {
        m_view->enableExternal([](const QUrl &) { return true; });
        QSignalSpy opened(m_view, &WebPage::newWindowOpened);
        QVERIFY(load(m_view, m_sim.baseUrl() + u"/Home/Index?UserName=u1&Password="_s + Digest));
        run(m_view, u"document.getElementById('newWindow').click()"_s);
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 20000);
        // The signal's argument is the new view, a separate top-level window.
        auto *window = opened.constFirst().constFirst().value<WebPage *>();
        QVERIFY(window);
        QVERIFY(window->isWindow());
        QVERIFY(window->isVisible());
        // A window opened from a trusted page does not inherit the object.
        QVERIFY(!window->hasExternal());
        QVERIFY(QTest::qWaitFor([&] { return text(window, u"externalState"_s) == u"absent"_s; }, 20000));
        QCOMPARE(window->url().path(), u"/Home/Notice"_s);
        // It goes when it is closed.
        QPointer<WebPage> alive(window);
        // Closing destroys the window, which the guarded pointer observes by becoming null.
        window->close();
        QTRY_VERIFY(!alive);
    }

    void addressesParsedTolerantly_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("as built") << u"http://h/p?UserName=u1&Password=abc&flag=1"_s
                                  << u"http://h/p?UserName=u1&Password=abc&flag=1"_s;
        // A second question mark stays in the query as it was written.
        QTest::newRow("second question mark kept") << u"http://h/I?x=1?UserName=u1&flag=1"_s
                                                   << u"http://h/I?x=1?UserName=u1&flag=1"_s;
        QTest::newRow("blank in a name") << u"http://h/p?UserName=a b"_s << u"http://h/p?UserName=a%20b"_s;
        // Non-ASCII is percent-encoded as UTF-8: each of the three characters takes three bytes.
        QTest::newRow("chinese name") << u"http://h/p?UserName=张三"_s << u"http://h/p?UserName=%E5%BC%A0%E4%B8%89"_s;
        // Surrounding blanks are dropped before parsing.
        QTest::newRow("blanks around") << u"  http://h/p  "_s << u"http://h/p"_s;
    }

    void addressesParsedTolerantly()
    {
        QFETCH(QString, address);
        QFETCH(QString, encoded);
        // Comparing the fully encoded form shows exactly which characters urlOf escaped.
        QCOMPARE(WebPage::urlOf(address).toString(QUrl::FullyEncoded), encoded);
    }
};

int main(int argc, char **argv)
{
    // Widgets and the web engine view need a QApplication, not just a core application.
    QApplication app(argc, argv);
    TestWebPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webpage.moc"
