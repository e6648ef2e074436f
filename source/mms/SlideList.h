#pragma once
// The slides of the MMS being edited, with the current slide and the window of seven slides the
// filmstrip shows. Everything the strip does apart from drawing lives here, so it can be driven
// without widgets. Slide numbers are 1-based; 0 means none.

#include "MmsSlide.h"

#include <QList>
#include <QObject>
#include <QString>

class SlideList : public QObject
{
    Q_OBJECT

public:
    static constexpr int Positions = 7;

    enum class Item { Picture = 0, Sound = 1, Text = 2, Duration = 3 };

    explicit SlideList(QObject *parent = nullptr);

    // Removes every slide; no slide is current and the strip shows nothing.
    void clear();
    // Appends a slide without touching the strip (for loading); returns the count.
    int appendSlide(const MmsSlide &slide = MmsSlide());
    // Appends an empty slide, makes it current and brings it into view.
    void addSlide();
    int count() const { return int(m_slides.size()); }
    const QList<MmsSlide> &slides() const { return m_slides; }
    // The slide with that number; an empty slide for a number out of range.
    MmsSlide slide(int number) const;

    // Sets one item of a slide: paths are stored trimmed, the text as given, the duration
    // only when the text is a whole number. Returns false (changing nothing) for a slide
    // number out of range or a duration that is not a number. quiet: the strip is not told.
    bool setItem(int number, Item item, const QString &value, bool quiet = false);

    // Makes the slide current and scrolls it into view.
    void goToSlide(int number);
    // Removes the slide and lays the strip out again; the slide after it (or before it, when
    // it was the last) becomes current.
    void deleteSlide(int number);
    // Lays the strip out from the first slide with it current (none when there are no slides).
    void showFirstSlide();

    // A click on position 1 to 7: selects the slide shown there, when one is.
    void selectPosition(int position);
    void scrollLeft();
    void scrollRight();

    int currentSlide() const { return m_current; }
    // First and last slide numbers in view, 0 when the strip is empty.
    int firstShown() const;
    int lastShown() const;
    // The slide shown at a position (1 to 7), 0 when the position is empty.
    int slideAt(int position) const;
    // The framed position: the current slide's when it is in view, else 0.
    int selectedPosition() const;
    bool canScrollLeft() const;
    bool canScrollRight() const;
    // "第%d帧/共%d帧" with the current slide and the count.
    QString positionText() const;

    int firstEmptySlide() const;
    bool hasContent() const;

    // Sizes of the files and texts of the slides with content; a missing file counts 0.
    qint64 totalSize();
    qint64 pictureBytes() const { return m_pictureBytes; }
    qint64 soundBytes() const { return m_soundBytes; }
    qint64 textBytes() const { return m_textBytes; }
    // A text's GBK byte length, or a file's size.
    static qint64 itemSize(Item item, const QString &value);

signals:
    // The strip must be drawn again: positions, marks, frame, buttons and the position text.
    void changed();

private:
    void showFrom(int firstIndex);

    QList<MmsSlide> m_slides;
    int m_current = 0;
    int m_firstIndex = 0;     // 0-based index of the slide at position 1
    qint64 m_pictureBytes = 0;
    qint64 m_soundBytes = 0;
    qint64 m_textBytes = 0;
};
