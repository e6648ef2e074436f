/*
 * Shows one service page in a modal, maximised dialog: showPage creates the window, stores the
 * address in pageUrl, runs it modally and deletes it, and showEvent loads pageUrl whenever the
 * program shows the window.
 */
#include "WebShowWindow.h"
#include "ui_WebShowWindow.h"

#include "QuitRequest.h"
#include "WebPage.h"

#include <QPointer>
#include <QShowEvent>

namespace {
// A QPointer, so it turns null once the window is deleted.
QPointer<WebShowWindow> g_current;
}

WebShowWindow::WebShowWindow(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::WebShowWindow)
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
}

WebShowWindow::~WebShowWindow()
{
    delete m_ui;
}

WebPage *WebShowWindow::browser() const
{
    return m_ui->browser;
}

void WebShowWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A show raised by the window system rather than by the program leaves the loaded page as it
    // is.
    if (event->spontaneous())
        return;
    m_ui->browser->navigate(pageUrl);
    m_ui->addressEdit->setText(pageUrl);
}

int WebShowWindow::showPage(const QString &caption, const QString &address)
{
    auto *window = new WebShowWindow();
    g_current = window;
    window->setWindowTitle(caption);
    window->pageUrl = address;
    window->m_ui->addressEdit->setText(address);
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
    const int result = QuitRequest::execModal(window);
    delete window;
    return result;
}

WebShowWindow *WebShowWindow::current()
{
    return g_current;
}
