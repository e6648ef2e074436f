#pragma once
// The modal MMS preview: the slide player and a close button. The editor opens it with its
// slides, the MMS boxes with a stored package. The first slide shows as soon as the dialog is on
// screen; closing it stops the sound and the timer.

#include "MmsSlide.h"

#include <QByteArrayView>
#include <QDialog>
#include <QList>

namespace Ui { class MmsPreviewDialog; }

class SlidePlayer;

class MmsPreviewDialog : public QDialog
{
    Q_OBJECT

public:
    explicit MmsPreviewDialog(QWidget *parent = nullptr);
    ~MmsPreviewDialog() override;

    SlidePlayer *player() const;

    // The editor's slides: paths trimmed, a blank text left out.
    void loadSlides(const QList<MmsSlide> &slides);
    // A stored package; false with *error set when it is refused (the player is then empty).
    bool loadPackage(const QString &fileName, QByteArrayView text, QString *error);

    // The openers: a new dialog for each use, shown modally and freed after. The dialog that is
    // open, if any, is current().
    static void showSlides(QWidget *owner, const QList<MmsSlide> &slides);
    // A package that is refused is reported (caption "提示") and nothing is shown.
    static void showPackage(QWidget *owner, const QString &fileName, QByteArrayView text);
    static MmsPreviewDialog *current();

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    static void run(MmsPreviewDialog *dialog);

    Ui::MmsPreviewDialog *m_ui;
};
