/*
 * Builds the fixed-size about box from the reseller's picture and texts and the build's release
 * string. If the picture fails to load, the box warns the user and requests a quit, and it records
 * the failure for pictureLoaded().
 */
#include "AboutDialog.h"
#include "ui_AboutDialog.h"

#include "BuildInfo.h"
#include "ConfigFiles.h"
#include "Dialogs.h"
#include "ProgramState.h"
#include "QuitRequest.h"

#include <QPixmap>

using namespace Qt::StringLiterals;

// A QPointer becomes null by itself once the dialog is destroyed, so holders can test it before
// use.
QPointer<AboutDialog> g_aboutDialog;

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::AboutDialog)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(361, 242);

    QFont textFont;
    textFont.setFamilies({u"宋体"_s, u"SimSun"_s, u"WenQuanYi Micro Hei"_s});
    textFont.setPixelSize(12);
    // The reseller's colour of the original box, RGB(63, 80, 155).
    QPalette textPalette = palette();
    textPalette.setColor(QPalette::WindowText, QColor(63, 80, 155));
    // The three text labels share one font and colour, and their translucent background lets the
    // dialog behind them show through.
    for (QLabel *label : {m_ui->productLabel, m_ui->versionLabel, m_ui->copyrightLabel}) {
        label->setFont(textFont);
        label->setPalette(textPalette);
        label->setAttribute(Qt::WA_TranslucentBackground);
    }
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);

    QPixmap picture;
    QString pictureError;
    m_pictureLoaded = LoadOemPicture(OemInfo.aboutPicture, u"Code:04501,加载OEM信息时发生错误,"_s, &picture, &pictureError);
    // The constructor still finishes after a failure and fills in the texts. Acting on the
    // requested quit and on pictureLoaded() is left to the caller.
    if (!m_pictureLoaded) {
        Dialogs::messageBox(this, pictureError, u"提示"_s, Dialogs::Ok, Dialogs::Warning);
        QuitRequest::request();
    }
    if (m_pictureLoaded)
        m_ui->aboutPicture->setPixmap(picture);
    m_ui->productLabel->setText(OemInfo.product);
    m_ui->versionLabel->setText(u"版    本: "_s + BuildInfo::release());
    m_ui->copyrightLabel->setText(OemInfo.copyright);
}

AboutDialog::~AboutDialog()
{
    // m_ui is a raw pointer that this dialog owns, so it is deleted here exactly once.
    delete m_ui;
}
