/*
 * Keeps the slides, the 1-based current slide and m_firstIndex, the 0-based index of the slide at
 * strip position 1. Every window move goes through showFrom, which clamps it so the strip never
 * runs past the end. Most changes then emit changed so the strip redraws; appendSlide, a quiet
 * setItem and a duration change do not. totalSize also refreshes the three per-kind byte counts,
 * so their getters are only up to date after it has run.
 */
#include "SlideList.h"

#include "Ansi.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;
using MmsPackageFormat::isBlank;
using MmsPackageFormat::trimBlanks;

namespace {

qint64 fileSize(const QString &path)
{
    // A file that has gone since it was picked counts nothing here; building reports it.
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

} // namespace

SlideList::SlideList(QObject *parent)
    : QObject(parent)
{
}

void SlideList::clear()
{
    m_slides.clear();
    // Current slide and window both go to 0, which firstShown, lastShown and selectedPosition read
    // as nothing.
    m_current = 0;
    m_firstIndex = 0;
    m_pictureBytes = m_soundBytes = m_textBytes = 0;
    emit changed();
}

int SlideList::appendSlide(const MmsSlide &slide)
{
    MmsSlide stored = slide;
    stored.pictureFile = trimBlanks(stored.pictureFile);
    stored.soundFile = trimBlanks(stored.soundFile);
    m_slides.append(stored);
    return count();
}

void SlideList::addSlide()
{
    m_slides.append(MmsSlide());
    // After the append, count() is the new slide's 1-based number.
    m_current = count();
    // Only a full strip needs scrolling. With 10 slides the window starts at index 3 and shows
    // slides 4 to 10.
    if (count() > Positions)
        showFrom(count() - Positions);  // the last seven, the new one framed at the end
    emit changed();
}

MmsSlide SlideList::slide(int number) const
{
    return number >= 1 && number <= count() ? m_slides.at(number - 1) : MmsSlide();
}

bool SlideList::setItem(int number, Item item, const QString &value, bool quiet)
{
    if (number < 1 || number > count())
        return false;
    MmsSlide &s = m_slides[number - 1];
    switch (item) {
    case Item::Picture: s.pictureFile = trimBlanks(value); break;
    case Item::Sound: s.soundFile = trimBlanks(value); break;
    case Item::Text: s.text = value; break;
    case Item::Duration: {
        bool ok = false;
        // The duration is trimmed and read as decimal. A negative or non-numeric value returns
        // before the slide is touched.
        const int seconds = trimBlanks(value).toInt(&ok, 10);
        if (!ok || seconds < 0)
            return false;
        s.duration = seconds;
        return true;  // a duration is not drawn on the strip
    }
    }
    if (!quiet)
        emit changed();
    return true;
}

void SlideList::goToSlide(int number)
{
    if (number < 1 || number > count())
        return;
    m_current = number;
    // With seven or fewer slides, showFrom's clamp would keep index 0 anyway, so no scrolling is
    // tried.
    if (count() > Positions) {
        const int first = firstShown();
        const int last = lastShown();
        if (number < first)
            showFrom(number - 1);                // it becomes the first one shown
        else if (number > last)
            showFrom(number - Positions);        // it becomes the last one shown
    }
    emit changed();
}

void SlideList::deleteSlide(int number)
{
    if (number < 1 || number > count())
        return;
    const int first = firstShown();
    const int last = lastShown();
    const int before = count();
    m_slides.removeAt(number - 1);
    // The slide that moved into the deleted one's place becomes current. Deleting the last slide
    // makes the new last one current; deleting the only slide leaves 0.
    m_current = number == before ? number - 1 : number;
    // Example: 10 slides showing 4 to 10 (index 3), and slide 10 is deleted. before equals last,
    // so showFrom(2) shows 3 to 9. Otherwise first - 1 is the old index, clamped again to the
    // shorter list.
    if (before > Positions) {
        if (before - 1 == Positions)
            showFrom(0);
        else if (before == last)
            showFrom(first - 2);  // the last slide was in view: keep the end of the strip filled
        else
            showFrom(first - 1);
    } else {
        showFrom(0);
    }
    emit changed();
}

void SlideList::showFirstSlide()
{
    m_current = count() > 0 ? 1 : 0;
    showFrom(0);
    emit changed();
}

void SlideList::selectPosition(int position)
{
    const int number = slideAt(position);
    if (number == 0)
        return;
    m_current = number;
    emit changed();
}

void SlideList::scrollLeft()
{
    if (!canScrollLeft())
        return;
    showFrom(m_firstIndex - 1);
    emit changed();
}

void SlideList::scrollRight()
{
    if (!canScrollRight())
        return;
    showFrom(m_firstIndex + 1);
    emit changed();
}

int SlideList::firstShown() const
{
    return count() > 0 ? m_firstIndex + 1 : 0;
}

int SlideList::lastShown() const
{
    return count() > 0 ? qMin(m_firstIndex + Positions, count()) : 0;
}

int SlideList::slideAt(int position) const
{
    // Position p holds slide m_firstIndex + p. With index 2, position 3 is slide 5; with 4 slides
    // and index 0, positions 5 to 7 give 0.
    if (position < 1 || position > Positions || m_firstIndex + position > count())
        return 0;
    return m_firstIndex + position;
}

int SlideList::selectedPosition() const
{
    if (m_current < 1 || m_current < firstShown() || m_current > lastShown())
        return 0;
    // The inverse of slideAt: slide 5 with index 2 sits at position 3.
    return m_current - m_firstIndex;
}

bool SlideList::canScrollLeft() const
{
    return firstShown() > 1;
}

bool SlideList::canScrollRight() const
{
    return lastShown() < count();
}

QString SlideList::positionText() const
{
    return u"第%1帧/共%2帧"_s.arg(m_current).arg(count());
}

int SlideList::firstEmptySlide() const
{
    for (int i = 0; i < count(); ++i) {
        if (m_slides.at(i).isEmpty())
            return i + 1;
    }
    return 0;
}

bool SlideList::hasContent() const
{
    for (const MmsSlide &s : m_slides) {
        if (!s.isEmpty())
            return true;
    }
    return false;
}

qint64 SlideList::totalSize()
{
    // The counters restart on each call, so slides removed or changed since then leave nothing
    // behind. Slides that are isEmpty add nothing.
    m_pictureBytes = m_soundBytes = m_textBytes = 0;
    for (const MmsSlide &s : std::as_const(m_slides)) {
        if (s.isEmpty())
            continue;
        if (!s.pictureFile.isEmpty())
            m_pictureBytes += fileSize(s.pictureFile);
        if (!s.soundFile.isEmpty())
            m_soundBytes += fileSize(s.soundFile);
        if (!isBlank(s.text))
            m_textBytes += Ansi::byteLength(s.text);
    }
    return m_pictureBytes + m_soundBytes + m_textBytes;
}

qint64 SlideList::itemSize(Item item, const QString &value)
{
    return item == Item::Text ? Ansi::byteLength(value) : fileSize(value);
}

void SlideList::showFrom(int firstIndex)
{
    // Allowed range is 0 to count - 7, or only 0 for seven or fewer slides. With 9 slides a
    // request for -1 gives 0, and a request for 5 gives 2.
    m_firstIndex = qBound(0, firstIndex, qMax(0, count() - Positions));
}
