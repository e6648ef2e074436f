#include "WebPage.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

using namespace Qt::StringLiterals;

namespace {

// The browser engine shares its graphics contexts with the widgets; it asks for that before
// the application object exists, which a static initialiser of the unit that brings the engine
// in guarantees for the program and for every test alike.
const bool ContextsShared = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// window.external as the pages expect it: present from the first line of the page's own
// scripts, with both methods. The channel comes up asynchronously, so calls made before it is
// connected wait in a queue and are passed on in their order. The channel library is wrapped
// into the same function, so the page's own names stay untouched.
const QString ExternalScriptTail = uR"(
  var queue = [];
  var target = null;
  function pass(name, args) {
    if (target)
      target[name].apply(target, args);
    else
      queue.push([name, args]);
  }
  var external = {
    ExternalMethod: function () { pass('ExternalMethod', []); },
    ExternalInvalidSession: function (Param1) { pass('ExternalInvalidSession', [String(Param1)]); }
  };
  try {
    Object.defineProperty(window, 'external', { value: external, configurable: true, enumerable: true, writable: true });
  } catch (e) {
    window.external = external;
  }
  var tries = 0;
  function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) {
      if (++tries < 500)
        setTimeout(connect, 10);
      return;
    }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      target = channel.objects.external;
      var waiting = queue;
      queue = [];
      for (var i = 0; i < waiting.length; ++i)
        target[waiting[i][0]].apply(target, waiting[i][1]);
    });
  }
  connect();
})();
)"_s;

QString externalScript()
{
    QFile library(u":/qtwebchannel/qwebchannel.js"_s);
    if (!library.open(QIODevice::ReadOnly))
        return QString();
    return u"(function () {\n"_s + QString::fromUtf8(library.readAll()) + ExternalScriptTail;
}

} // namespace

// The object published on the channel: only the two methods of the external interface. A page
// may ask the channel to delete what it was given; this one stays for the view's lifetime.
class WebExternalObject : public QObject
{
    Q_OBJECT
public:
    explicit WebExternalObject(WebPage *view) : QObject(view), m_view(view) {}

    Q_INVOKABLE void ExternalMethod() { m_view->externalCall(u"ExternalMethod"_s, QString()); }
    Q_INVOKABLE void ExternalInvalidSession(const QString &Param1)
    {
        m_view->externalCall(u"ExternalInvalidSession"_s, Param1);
    }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::DeferredDelete)
            return true;
        return QObject::event(e);
    }

private:
    WebPage *m_view;
};

WebPage::WebPage(QWidget *parent)
    : QWebEngineView(parent)
{
    Q_UNUSED(ContextsShared)
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

WebPage::~WebPage() = default;

void WebPage::enableExternal(std::function<bool(const QUrl &)> trusted)
{
    m_trusted = std::move(trusted);
    if (m_channel)
        return;
    m_channel = new QWebChannel(this);
    m_channel->registerObject(u"external"_s, new WebExternalObject(this));
    page()->setWebChannel(m_channel, QWebEngineScript::MainWorld);

    QWebEngineScript script;
    script.setName(u"window.external"_s);
    script.setSourceCode(externalScript());
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    // Frames inside a page may come from anywhere: they get no external object.
    script.setRunsOnSubFrames(false);
    page()->scripts().insert(script);
}

void WebPage::externalCall(const QString &name, const QString &argument)
{
    if (!m_trusted || !m_trusted(page()->url()))
        return;
    if (name == u"ExternalMethod")
        emit externalMethodCalled();
    else
        emit externalInvalidSessionCalled(argument);
}

QUrl WebPage::urlOf(const QString &address)
{
    return QUrl(address.trimmed(), QUrl::TolerantMode);
}

void WebPage::navigate(const QString &address)
{
    load(urlOf(address));
}

QWebEngineView *WebPage::createWindow(QWebEnginePage::WebWindowType)
{
    // A window of its own, but owned by this view's window: a page in a modal window can still
    // use what it opened, and nothing outlives the window that opened it.
    auto *window = new WebPage(this->window());
    window->setWindowFlag(Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(size().expandedTo(QSize(800, 600)));
    connect(window, &QWebEngineView::titleChanged, window, &QWidget::setWindowTitle);
    window->show();
    emit newWindowOpened(window);
    return window;
}

#include "WebPage.moc"
