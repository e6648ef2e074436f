/*
 * Shows one slide at a time on a drawn phone: its picture, its text, and a note mark when the
 * slide has sound. It also plays the slide's sound through MediaPlayer. The Slideshow member
 * m_show drives the order and the timing, and its showSlide and cleared signals land in showSlide
 * and showBlank. Slides come from setSlides or from a stored package, whose files object m_files
 * holds until the next setSlides resets it. m_sound's file name serves as the open-sound state:
 * stopSound acts only when it is set, and clears it.
 */
#include "SlidePlayer.h"
#include "ui_SlidePlayer.h"

#include "Dialogs.h"
#include "Log.h"
#include "MediaPlayer.h"
#include "SlidePicture.h"
#include "StoredPackage.h"

#include <QLabel>
#include <QPainter>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace {

// Both the size the note is drawn for and the label's size; the mark's y position is computed from
// its height.
constexpr QSize SoundMarkSize{30, 29};

QPixmap soundMarkPicture()
{
    QPixmap pixmap(SoundMarkSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2E, 0x7D, 0x32));
    // A note: two heads joined by a beam.
    painter.drawEllipse(QRectF(3, 18, 9, 7));
    painter.drawEllipse(QRectF(17, 15, 9, 7));
    painter.drawRect(QRectF(10, 5, 2, 16));
    painter.drawRect(QRectF(24, 2, 2, 16));
    // The beam joins the tops of the two stems, slanting from y 5 down to y 2.
    painter.drawPolygon(QPolygonF({QPointF(10, 5), QPointF(26, 2), QPointF(26, 6), QPointF(10, 9)}));
    return pixmap;
}

} // namespace

SlidePlayer::SlidePlayer(QWidget *parent)
    : QWidget(parent)
    , m_ui(new Ui::SlidePlayer)
{
    m_ui->setupUi(this);
    m_ui->phoneView->setScreenRect(QRect(20, 50, 140, 200));
    m_ui->playButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    m_ui->previousButton->setIcon(style()->standardIcon(QStyle::SP_MediaSeekBackward));
    m_ui->nextButton->setIcon(style()->standardIcon(QStyle::SP_MediaSeekForward));
    m_ui->pauseButton->setIcon(style()->standardIcon(QStyle::SP_MediaPause));

    // The sound mark sits on the text, at its bottom left.
    m_soundMark = new QLabel(m_ui->slideText);
    m_soundMark->setObjectName(u"soundMark"_s);
    m_soundMark->setPixmap(soundMarkPicture());
    // A child of the text widget, so the mark overlaps its bottom-left corner. setSoundMark places
    // it again later in case the text's height has changed.
    m_soundMark->setGeometry(QRect(QPoint(0, m_ui->slideText->height() - SoundMarkSize.height()), SoundMarkSize));
    m_soundMark->setAccessibleName(u"声音"_s);
    m_soundMark->hide();

    m_sound = MediaPlayer::create(this);
    connect(m_sound, &MediaPlayer::failed, this, [](const QString &error) {
        LogError(u"Code:18101,执行[TFrm_Preview.SetPreview]时发生错误,"_s + error);
    });

    connect(m_ui->playButton, &QToolButton::clicked, this, &SlidePlayer::play);
    connect(m_ui->previousButton, &QToolButton::clicked, this, &SlidePlayer::previous);
    connect(m_ui->nextButton, &QToolButton::clicked, this, &SlidePlayer::next);
    connect(m_ui->pauseButton, &QToolButton::clicked, this, &SlidePlayer::pause);
    connect(&m_show, &Slideshow::showSlide, this, &SlidePlayer::showSlide);
    connect(&m_show, &Slideshow::cleared, this, &SlidePlayer::showBlank);
    showBlank();
}

SlidePlayer::~SlidePlayer()
{
    // Stops any sound before the UI is deleted. The empty log code means a failure here is not
    // logged.
    stopSound(QString());
    delete m_ui;
}

void SlidePlayer::setSlides(const QList<MmsSlide> &slides)
{
    stopSound(QString());
    m_show.setSlides(slides);
    // Cleared here, so editor slides never keep a previous package's files.
    m_files.reset();
}

bool SlidePlayer::loadPackage(const QString &programFolder, const QString &fileName, QByteArrayView text,
                              QString *error)
{
    // Emptied first, so a refused package leaves no slides behind.
    setSlides({});
    LoadedPackage loaded;
    if (!StoredPackage::load(programFolder, fileName, text, &loaded, error))
        return false;
    setSlides(loaded.slides);
    // This must come after setSlides, which resets m_files.
    m_files = std::move(loaded.files);
    return true;
}

void SlidePlayer::showFirstSlide()
{
    m_show.showFirst();
}

QImage SlidePlayer::slidePicture(const MmsSlide &slide)
{
    QImage image = SlidePicture::slideImage(slide.pictureFile, PictureBox);
    // A picture that does not load is drawn blank; it was reported when it was picked.
    return image.isNull() ? SlidePicture::blankSlide(PictureBox).toImage() : image;
}

void SlidePlayer::play()
{
    // When the show will not start, a message is shown instead.
    if (!m_show.play())
        Dialogs::showMessage(u"请先设置彩信内容，然后再播放彩信！"_s);
}

void SlidePlayer::previous()
{
    m_show.previous();
}

void SlidePlayer::next()
{
    m_show.next();
}

void SlidePlayer::pause()
{
    stopSound(u"Code:30701,执行[TFrm_Preview.SpeedButton4Click]时发生错误,"_s);
    m_show.pause();
}

void SlidePlayer::showSlide(int index, bool withSound)
{
    // An index the show does not have is ignored.
    if (index < 0 || index >= m_show.count())
        return;
    const MmsSlide &slide = m_show.slides().at(index);
    m_ui->slidePicture->setPixmap(QPixmap::fromImage(slidePicture(slide)));
    m_ui->slideText->setPlainText(slide.text);
    const bool hasSound = !slide.soundFile.isEmpty();
    setSoundMark(hasSound);
    // Stepping without sound updates only the picture, the text and the mark. Any sound that is
    // playing keeps on.
    if (!withSound)
        return;
    if (hasSound) {
        // Opening a new sound closes the one before.
        QString error;
        if (!m_sound->fileName().isEmpty())
            m_sound->close(&error);
        m_sound->setFileName(slide.soundFile);
        // open and play share error, so whichever fails first is logged. The file name stays set,
        // so a later stopSound still tries to close it.
        if (!m_sound->open(&error) || !m_sound->play(&error))
            LogError(u"Code:18101,执行[TFrm_Preview.SetPreview]时发生错误,"_s + error);
    } else {
        // A slide without sound silences the previous slide's sound.
        stopSound(u"Code:19601,执行[TFrm_Preview.SetPreview]时发生错误,"_s);
    }
}

void SlidePlayer::showBlank()
{
    m_ui->slidePicture->setPixmap(SlidePicture::blankSlide(PictureBox));
    m_ui->slideText->clear();
    setSoundMark(false);
}

void SlidePlayer::setSoundMark(bool on)
{
    // Placed again on every call, because the text's height may have changed since construction.
    m_soundMark->move(0, m_ui->slideText->height() - SoundMarkSize.height());
    m_soundMark->setVisible(on);
    m_soundMark->raise();
}

void SlidePlayer::stopSound(const QString &logCode)
{
    if (m_sound->fileName().isEmpty())
        return;
    QString error;
    // close is tried only when stop succeeds. Either failure is logged under logCode, or not at
    // all when logCode is empty. The name is cleared in every case, so the next call returns at
    // once.
    if ((!m_sound->stop(&error) || !m_sound->close(&error)) && !logCode.isEmpty())
        LogError(logCode + error);
    m_sound->setFileName(QString());
}
