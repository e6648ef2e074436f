/*
 * Draws a fixed row of SlideList::Positions clickable cells that show a window onto the message's
 * slides, with scroll buttons on either side and a position label below. All state lives in
 * SlideList: the slide number at each position, the selected position and the scroll limits. The
 * strip reads that state only in redraw, which runs on every changed signal, and writes back only
 * through selectPosition and the two scroll slots. Thumbnails come from a cache keyed by path and
 * checked against the file's time and size.
 */
#include "Filmstrip.h"

#include "SlidePicture.h"

#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace {

constexpr int ButtonWidth = 26;
constexpr int StripLeft = ButtonWidth + 4;
constexpr int CaptionHeight = 18;
constexpr int MarkHeight = 16;
// Enough for a strip scrolled back and forth over a long message; older entries are dropped.
constexpr int ThumbnailCacheLimit = 64;

QString positionCaption(int number)
{
    return u"第%1帧"_s.arg(number);
}

} // namespace

Filmstrip::Filmstrip(SlideList *slides, QWidget *parent)
    : QWidget(parent)
    , m_slides(slides)
{
    // Each cell holds the caption row, the background below it, and 2 pixels of margin.
    const int cellHeight = CaptionHeight + BackgroundSize.height() + 2;
    for (int k = 0; k < SlideList::Positions; ++k) {
        Position &p = m_positions[size_t(k)];
        p.cell = new QWidget(this);
        p.cell->setObjectName(u"slidePosition%1"_s.arg(k + 1));
        // Cells start at x = 30 (button width 26 plus 4) and are Spacing apart.
        p.cell->setGeometry(StripLeft + k * Spacing, 0, BackgroundSize.width(), cellHeight);
        p.cell->setCursor(Qt::PointingHandCursor);
        p.cell->installEventFilter(this);

        p.caption = new QLabel(p.cell);
        p.caption->setObjectName(u"caption"_s);
        p.caption->setAlignment(Qt::AlignCenter);
        p.caption->setGeometry(0, 0, BackgroundSize.width(), CaptionHeight);

        p.background = new QLabel(p.cell);
        p.background->setObjectName(u"background"_s);
        p.background->setGeometry(QRect(QPoint(0, CaptionHeight), BackgroundSize));
        p.background->setScaledContents(true);

        p.picture = new QLabel(p.cell);
        p.picture->setObjectName(u"picture"_s);
        p.picture->setAlignment(Qt::AlignCenter);
        p.picture->setGeometry((BackgroundSize.width() - PictureSize.width()) / 2, CaptionHeight + 4,
                               PictureSize.width(), PictureSize.height());

        // The text and sound marks share one row that ends 2 pixels above the bottom of the
        // background.
        const int markTop = CaptionHeight + BackgroundSize.height() - MarkHeight - 2;
        p.textMark = new QLabel(u"[文字]"_s, p.cell);
        p.textMark->setObjectName(u"textMark"_s);
        p.textMark->setGeometry(2, markTop, BackgroundSize.width() / 2 - 2, MarkHeight);
        p.soundMark = new QLabel(u"[声音]"_s, p.cell);
        p.soundMark->setObjectName(u"soundMark"_s);
        p.soundMark->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        p.soundMark->setGeometry(BackgroundSize.width() / 2, markTop, BackgroundSize.width() / 2 - 2, MarkHeight);

        // Clicks on any part of a position count as clicks on the position.
        for (QWidget *child : {static_cast<QWidget *>(p.caption), static_cast<QWidget *>(p.background),
                               static_cast<QWidget *>(p.picture), static_cast<QWidget *>(p.textMark),
                               static_cast<QWidget *>(p.soundMark)})
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    m_frame = new QFrame(this);
    m_frame->setObjectName(u"selectionFrame"_s);
    m_frame->setStyleSheet(u"QFrame#selectionFrame { border: 2px solid red; background: transparent; }"_s);
    // The frame is one pixel larger on each side than a background, which is why redraw moves it
    // up and left by one.
    m_frame->resize(BackgroundSize + QSize(2, 2));
    m_frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_frame->hide();

    m_leftButton = new QPushButton(u"<<"_s, this);
    m_leftButton->setObjectName(u"scrollLeftButton"_s);
    m_leftButton->setGeometry(0, CaptionHeight, ButtonWidth, BackgroundSize.height());
    m_rightButton = new QPushButton(u">>"_s, this);
    m_rightButton->setObjectName(u"scrollRightButton"_s);
    // This is the right edge of the last cell; the right button sits 4 pixels past it.
    const int stripRight = StripLeft + (SlideList::Positions - 1) * Spacing + BackgroundSize.width();
    m_rightButton->setGeometry(stripRight + 4, CaptionHeight, ButtonWidth, BackgroundSize.height());
    connect(m_leftButton, &QPushButton::clicked, m_slides, &SlideList::scrollLeft);
    connect(m_rightButton, &QPushButton::clicked, m_slides, &SlideList::scrollRight);

    m_positionLabel = new QLabel(this);
    m_positionLabel->setObjectName(u"positionLabel"_s);
    m_positionLabel->setGeometry(StripLeft, cellHeight + 2, 200, CaptionHeight);

    setFixedSize(stripRight + 4 + ButtonWidth, cellHeight + 2 + CaptionHeight);

    // A single blank background is drawn once and reused for every position that holds a slide.
    m_blank = blankSlide(BackgroundSize);
    connect(m_slides, &SlideList::changed, this, &Filmstrip::redraw);
    redraw();
}

QImage Filmstrip::currentPicture(const QSize &box) const
{
    const int current = m_slides->currentSlide();
    // Slide number 0 means there is no current slide, so the result is a null image.
    if (current == 0)
        return QImage();
    return SlidePicture::slideImage(m_slides->slide(current).pictureFile, box);
}

bool Filmstrip::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        for (int k = 0; k < SlideList::Positions; ++k) {
            if (m_positions[size_t(k)].cell == watched) {
                // slideAt gives 0 for an empty position. The position is still selected, but
                // slideClicked fires only for a real slide. Returning true consumes the press.
                const int number = m_slides->slideAt(k + 1);
                m_slides->selectPosition(k + 1);
                if (number > 0)
                    emit slideClicked(number);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

QPixmap Filmstrip::thumbnail(const QString &path)
{
    // Pictures are read again only when the file has changed: temp files are rewritten when
    // the same package is unpacked again.
    const QFileInfo info(path);
    auto it = m_thumbnails.find(path);
    // A cached picture is reused only while both the file's modification time and its size match
    // the entry.
    if (it != m_thumbnails.end() && it->modified == info.lastModified() && it->size == info.size())
        return it->pixmap;
    // When a 65th distinct path arrives, the whole cache is emptied before the insert, so it then
    // holds just that one entry.
    if (m_thumbnails.size() >= ThumbnailCacheLimit)
        m_thumbnails.clear();
    Thumbnail entry;
    entry.modified = info.lastModified();
    entry.size = info.size();
    // A picture that does not load is drawn blank; the editor reported it when it was picked.
    entry.pixmap = QPixmap::fromImage(SlidePicture::load(path, PictureSize));
    m_thumbnails.insert(path, entry);
    return entry.pixmap;
}

void Filmstrip::redraw()
{
    for (int k = 1; k <= SlideList::Positions; ++k) {
        Position &p = m_positions[size_t(k - 1)];
        const int number = m_slides->slideAt(k);
        // An empty position is captioned with its own position number and a filled one with its
        // slide number: position 2 showing slide 7 reads 第7帧.
        p.caption->setText(positionCaption(number == 0 ? k : number));
        p.cell->setAccessibleName(p.caption->text());
        // An empty position shows nothing at all, not even the blank background.
        if (number == 0) {
            p.background->clear();
            p.picture->clear();
            p.textMark->hide();
            p.soundMark->hide();
            continue;
        }
        p.background->setPixmap(m_blank);
        const MmsSlide slide = m_slides->slide(number);
        // A slide with no content still shows the blank background, but no picture and no marks.
        if (slide.isEmpty()) {
            p.picture->clear();
            p.textMark->hide();
            p.soundMark->hide();
            continue;
        }
        if (slide.pictureFile.isEmpty())
            p.picture->clear();
        else if (SlidePicture::isVideo(slide.pictureFile))
            p.picture->setPixmap(videoMark(PictureSize));
        else
            p.picture->setPixmap(thumbnail(slide.pictureFile));
        p.soundMark->setVisible(!slide.soundFile.isEmpty());
        p.textMark->setVisible(!MmsPackageFormat::isBlank(slide.text));
    }

    const int selected = m_slides->selectedPosition();
    if (selected > 0) {
        // selectedPosition is 1-based, with 0 meaning no selection, hence the minus one when
        // indexing.
        const Position &p = m_positions[size_t(selected - 1)];
        m_frame->move(p.cell->pos() + p.background->pos() - QPoint(1, 1));
        m_frame->raise();
        m_frame->show();
    } else {
        m_frame->hide();
    }
    // The buttons follow SlideList's scroll limits, so a strip at either end cannot scroll further
    // that way.
    m_leftButton->setEnabled(m_slides->canScrollLeft());
    m_rightButton->setEnabled(m_slides->canScrollRight());
    m_positionLabel->setText(m_slides->positionText());
}
