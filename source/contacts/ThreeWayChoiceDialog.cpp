/*
 * The three-way question dialog. ask() stores the title and text in public fields and runs exec();
 * showEvent copies them into the controls and resets the choice and tick, so each showing starts
 * fresh. answer() then reads the radios, the tick and the dialog result. asker() wraps the dialog
 * for RepeatedQuestion through a QPointer.
 */
#include "ThreeWayChoiceDialog.h"
#include "ui_ThreeWayChoiceDialog.h"

#include <QShowEvent>

QPointer<ThreeWayChoiceDialog> g_threeWayChoiceDialog;

ThreeWayChoiceDialog *threeWayChoiceDialog()
{
    // Creates a parentless dialog when none exists yet or the previous one has been destroyed.
    if (!g_threeWayChoiceDialog)
        g_threeWayChoiceDialog = new ThreeWayChoiceDialog();
    return g_threeWayChoiceDialog;
}

ThreeWayChoiceDialog::ThreeWayChoiceDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::ThreeWayChoiceDialog)
{
    m_ui->setupUi(this);
    // Only the close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Starts as the designer's title, so a showing without ask() keeps it.
    promptTitle = windowTitle();
    connect(m_ui->confirmButton, &QPushButton::clicked, this, &QDialog::accept);
}

ThreeWayChoiceDialog::~ThreeWayChoiceDialog()
{
    delete m_ui;
}

void ThreeWayChoiceDialog::showEvent(QShowEvent *event)
{
    // Only shows started by the program reset the controls; a show sent by the window system
    // leaves the user's current choice alone.
    if (!event->spontaneous()) {
        m_ui->yesRadio->setChecked(true);
        m_ui->rememberCheck->setChecked(false);
        m_ui->promptText->setPlainText(promptText);
        setWindowTitle(promptTitle);
        m_ui->confirmButton->setFocus();
    }
    QDialog::showEvent(event);
}

ThreeWayAnswer ThreeWayChoiceDialog::answer() const
{
    ThreeWayAnswer a;
    a.confirmed = result() == QDialog::Accepted;
    // When neither "否" nor "跳过" is checked, the choice is Yes.
    a.choice = m_ui->noRadio->isChecked()     ? ThreeWayChoice::No
             : m_ui->skipRadio->isChecked()   ? ThreeWayChoice::Skip
                                              : ThreeWayChoice::Yes;
    a.remember = m_ui->rememberCheck->isChecked();
    return a;
}

ThreeWayAnswer ThreeWayChoiceDialog::ask(const QString &title, const QString &text)
{
    promptTitle = title;
    promptText = text;
    exec();
    return answer();
}

RepeatedQuestion::Asker ThreeWayChoiceDialog::asker()
{
    // If the dialog is destroyed, the asker returns a default answer: not confirmed, so yes() is
    // false.
    QPointer<ThreeWayChoiceDialog> self(this);
    return [self](const QString &title, const QString &text) {
        return self ? self->ask(title, text) : ThreeWayAnswer{};
    };
}
