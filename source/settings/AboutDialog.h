#pragma once
// The about box: the reseller's picture and texts and the program's version. Made at start-up,
// where a picture that cannot be loaded ends the program before the login is used.

#include <QDialog>
#include <QPointer>

namespace Ui { class AboutDialog; }

class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);
    ~AboutDialog() override;

    Ui::AboutDialog *m_ui;
    // False when the picture failed (already logged, shown and a quit requested).
    bool pictureLoaded() const { return m_pictureLoaded; }

private:
    bool m_pictureLoaded = false;
};

extern QPointer<AboutDialog> g_aboutDialog;
