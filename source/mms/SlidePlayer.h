#pragma once
// Plays an MMS on a phone: one slide at a time with its picture, its text and its ringtone,
// moving on after each slide's duration, with buttons to play, pause and step. The preview
// dialog embeds it; the slides come from the editor or from a stored package.
//
// Sound errors are only logged: the slide stays on screen.

#include "MmsSlide.h"
#include "Slideshow.h"

#include <QByteArrayView>
#include <QList>
#include <QWidget>

#include <memory>

namespace Ui { class SlidePlayer; }
namespace MmsPackageFormat { class UnpackedFiles; }

class MediaPlayer;

class SlidePlayer : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize PictureBox{105, 105};

    explicit SlidePlayer(QWidget *parent = nullptr);
    ~SlidePlayer() override;

    Slideshow *slideshow() { return &m_show; }
    MediaPlayer *soundPlayer() const { return m_sound; }

    // Replaces the slides (stopping any sound) and shows nothing until showFirstSlide(); the
    // files a loaded package unpacked are let go.
    void setSlides(const QList<MmsSlide> &slides);
    // A stored package: copied to work/, unpacked to temp/ and read back. False with *error set
    // when it is refused; the player is then empty.
    bool loadPackage(const QString &programFolder, const QString &fileName, QByteArrayView text, QString *error);
    // The first slide without its sound, or the blank phone when there is none.
    void showFirstSlide();

    // The picture shown for a slide: its picture, the video mark or the blank slide.
    static QImage slidePicture(const MmsSlide &slide);

public slots:
    void play();
    void previous();
    void next();
    // Stops the sound and the timer.
    void pause();

private:
    void showSlide(int index, bool withSound);
    void showBlank();
    void setSoundMark(bool on);
    void stopSound(const QString &logCode);

    Ui::SlidePlayer *m_ui;
    Slideshow m_show;
    MediaPlayer *m_sound = nullptr;
    class QLabel *m_soundMark = nullptr;
    std::shared_ptr<MmsPackageFormat::UnpackedFiles> m_files;  // of the package shown
};
