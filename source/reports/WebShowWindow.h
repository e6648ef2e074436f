#pragma once
// The modal window that shows one page of the service, maximised: the delivery reports' pages
// and the main window's certification pages. It is created for each page and freed when it
// closes, so at most one exists. Its pages get no window.external; the browser handles the keys.

#include <QDialog>
#include <QString>

namespace Ui { class WebShowWindow; }
class WebPage;

class WebShowWindow : public QDialog
{
    Q_OBJECT
public:
    explicit WebShowWindow(QWidget *parent = nullptr);
    ~WebShowWindow() override;

    Ui::WebShowWindow *m_ui;

    // The address to show; the window goes there each time it is shown.
    QString pageUrl;

    WebPage *browser() const;

    // Creates a window without owner, captions it, shows the address modally and frees the
    // window when it closes. Returns the modal result.
    static int showPage(const QString &caption, const QString &address);
    // The window showPage has open, if any.
    static WebShowWindow *current();

protected:
    void showEvent(QShowEvent *event) override;
};
