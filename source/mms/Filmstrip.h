#pragma once
// The filmstrip of the MMS editor: seven slide positions with their captions, pictures and
// marks, a red frame round the current slide, two scroll buttons and the position text. It draws
// a SlideList and passes clicks and scrolls back to it; all rules live in the list.

#include "SlideList.h"
#include "SlidePicture.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <array>

class QFrame;
class QLabel;
class QPushButton;

class Filmstrip : public QWidget
{
    Q_OBJECT

public:
    static constexpr int Spacing = 80;            // positions from left to right
    static constexpr QSize BackgroundSize{81, 81};
    static constexpr QSize PictureSize{70, 55};

    explicit Filmstrip(SlideList *slides, QWidget *parent = nullptr);

    SlideList *slides() const { return m_slides; }

    // The current slide's picture for the editor's phone view, scaled to fit the box: the
    // file's picture, the video mark for a ".3gp" file, the blank slide for a slide without
    // one; a null image when there is no current slide.
    QImage currentPicture(const QSize &box) const;

    // The blank slide drawn behind every used position, and the mark shown for a video.
    static QPixmap blankSlide(const QSize &size) { return SlidePicture::blankSlide(size); }
    static QPixmap videoMark(const QSize &size) { return SlidePicture::videoMark(size); }

signals:
    // A click on a position that shows a slide made that slide current.
    void slideClicked(int number);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Position
    {
        QWidget *cell = nullptr;
        QLabel *caption = nullptr;
        QLabel *background = nullptr;
        QLabel *picture = nullptr;
        QLabel *textMark = nullptr;
        QLabel *soundMark = nullptr;
    };
    struct Thumbnail
    {
        QDateTime modified;
        qint64 size = -1;
        QPixmap pixmap;
    };

    void redraw();
    QPixmap thumbnail(const QString &path);

    SlideList *m_slides;
    std::array<Position, SlideList::Positions> m_positions;
    QFrame *m_frame = nullptr;
    QPushButton *m_leftButton = nullptr;
    QPushButton *m_rightButton = nullptr;
    QLabel *m_positionLabel = nullptr;
    QPixmap m_blank;
    QHash<QString, Thumbnail> m_thumbnails;
};
