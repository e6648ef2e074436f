/*
 * Wraps a SlidePlayer in a modal dialog of fixed size. The static openers create a new dialog and
 * fill its player, either from the editor's slides through loadSlides or from a stored package
 * through loadPackage. They then hand it to run, which records it as the current dialog, blocks in
 * exec and deletes it afterwards. Showing posts a custom event, so the first slide is displayed
 * only after the show has been processed. done pauses the player however the dialog closes.
 */
#include "MmsPreviewDialog.h"
#include "ui_MmsPreviewDialog.h"

#include "Dialogs.h"
#include "ProgramFolder.h"
#include "SlidePlayer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QShowEvent>

using namespace Qt::StringLiterals;

namespace {

// Posted to itself when shown, so the first slide appears once the dialog is on screen.
const QEvent::Type RefreshViewEvent = QEvent::Type(1124);

// A QPointer, so current() reads null once the dialog has been deleted instead of a dangling
// pointer. The function-local static is created on first use.
QPointer<MmsPreviewDialog> &openDialog()
{
    static QPointer<MmsPreviewDialog> dialog;
    return dialog;
}

} // namespace

MmsPreviewDialog::MmsPreviewDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::MmsPreviewDialog)
{
    m_ui->setupUi(this);
    // Locks the dialog to the size the form gave it, so it cannot be resized.
    setFixedSize(size());
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
}

MmsPreviewDialog::~MmsPreviewDialog()
{
    delete m_ui;
}

SlidePlayer *MmsPreviewDialog::player() const
{
    return m_ui->player;
}

void MmsPreviewDialog::loadSlides(const QList<MmsSlide> &slides)
{
    // Copies instead of passing the slides through: the paths are trimmed, and a text that isBlank
    // accepts becomes the default empty text. For example, a text of only spaces reaches the
    // player empty.
    QList<MmsSlide> copies;
    copies.reserve(slides.size());
    for (const MmsSlide &slide : slides) {
        MmsSlide copy;
        copy.duration = slide.duration;
        copy.pictureFile = MmsPackageFormat::trimBlanks(slide.pictureFile);
        copy.soundFile = MmsPackageFormat::trimBlanks(slide.soundFile);
        if (!MmsPackageFormat::isBlank(slide.text))
            copy.text = slide.text;
        copies.append(copy);
    }
    m_ui->player->setSlides(copies);
}

bool MmsPreviewDialog::loadPackage(const QString &fileName, QByteArrayView text, QString *error)
{
    return m_ui->player->loadPackage(AppPath, fileName, text, error);
}

void MmsPreviewDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show the application asked for posts the refresh; a spontaneous show from the window
    // system leaves the slide as it is. The event is queued, so showFirstSlide runs after the show
    // itself has been handled.
    if (!event->spontaneous())
        QCoreApplication::postEvent(this, new QEvent(RefreshViewEvent));
}

void MmsPreviewDialog::customEvent(QEvent *event)
{
    if (event->type() == RefreshViewEvent) {
        m_ui->player->showFirstSlide();
        return;
    }
    QDialog::customEvent(event);
}

void MmsPreviewDialog::done(int result)
{
    // However it closes, the sound and the timer stop.
    m_ui->player->pause();
    QDialog::done(result);
}

void MmsPreviewDialog::run(MmsPreviewDialog *dialog)
{
    // Recorded before exec, since exec blocks until the dialog closes. The QPointer clears itself
    // when the delete below runs.
    openDialog() = dialog;
    dialog->exec();
    delete dialog;
}

void MmsPreviewDialog::showSlides(QWidget *owner, const QList<MmsSlide> &slides)
{
    auto *dialog = new MmsPreviewDialog(owner);
    dialog->loadSlides(slides);
    run(dialog);
}

void MmsPreviewDialog::showPackage(QWidget *owner, const QString &fileName, QByteArrayView text)
{
    auto *dialog = new MmsPreviewDialog(owner);
    QString error;
    if (!dialog->loadPackage(fileName, text, &error)) {
        // Freed before the message, which is shown over owner. run is never reached, so current()
        // never points at a refused dialog.
        delete dialog;
        Dialogs::messageBox(owner, error, u"提示"_s);
        return;
    }
    run(dialog);
}

MmsPreviewDialog *MmsPreviewDialog::current()
{
    return openDialog();
}
