#pragma once
// The embedded browser: a QtWebEngine view that the account pages, the notice board and the
// modal page window share. A view can give its pages a window.external object with the two
// methods the service's pages call (a changed password, an expired log-on); the calls reach the
// program only while the page shown is one that the caller trusts. A page's request for a new
// window opens a separate browser window, which never has the external object.

#include <QString>
#include <QUrl>
#include <QWebEngineView>

#include <functional>

class QWebChannel;

class WebPage : public QWebEngineView
{
    Q_OBJECT
public:
    explicit WebPage(QWidget *parent = nullptr);
    ~WebPage() override;

    // Publishes window.external for the pages of this view from the next page on. trusted
    // decides, for the page shown when a call arrives, whether the call counts at all.
    void enableExternal(std::function<bool(const QUrl &page)> trusted);
    bool hasExternal() const { return m_channel != nullptr; }

    // Shows an address as the program built it; whatever a URL cannot hold is encoded on the way.
    void navigate(const QString &address);
    static QUrl urlOf(const QString &address);

signals:
    // A trusted page called window.external.ExternalMethod().
    void externalMethodCalled();
    // A trusted page called window.external.ExternalInvalidSession(address).
    void externalInvalidSessionCalled(const QString &address);
    // A page asked for a new window; it is shown already and deletes itself when closed.
    void newWindowOpened(WebPage *window);

protected:
    QWebEngineView *createWindow(QWebEnginePage::WebWindowType type) override;

private:
    friend class WebExternalObject;
    void externalCall(const QString &name, const QString &argument);

    QWebChannel *m_channel = nullptr;
    std::function<bool(const QUrl &)> m_trusted;
};
