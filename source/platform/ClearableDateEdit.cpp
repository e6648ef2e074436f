/*
 * Builds a date field from a read-only line edit and a tool button whose drop-down menu holds a
 * calendar. Only setDate, clear and setDisplayFormat write the edit's text. choose runs on a click
 * or activation in the calendar; it closes the menu, writes the date and emits dateChanged. The
 * event filter on the edit turns Backspace into clear plus dateChanged with an invalid date.
 * date() parses the shown text with m_format, so the text and the format must stay in step.
 */
#include "ClearableDateEdit.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>

using namespace Qt::StringLiterals;

ClearableDateEdit::ClearableDateEdit(QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_button(new QToolButton(this))
    , m_popup(new QMenu(this))
    , m_calendar(new QCalendarWidget(m_popup))
    , m_format(u"yyyy-MM-dd"_s)
    , m_calendarDate(QDate::currentDate())
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);

    // Read-only keeps out typing, pasting, dropping and input methods alike; Backspace is
    // caught before the edit sees it.
    m_edit->setObjectName(u"dateText"_s);
    m_edit->setReadOnly(true);
    m_edit->setContextMenuPolicy(Qt::NoContextMenu);
    m_edit->installEventFilter(this);
    // Focus given to this widget lands in the edit, where the event filter sees the keys.
    setFocusProxy(m_edit);

    m_button->setObjectName(u"calendarButton"_s);
    m_button->setText(u"▼"_s);
    m_button->setPopupMode(QToolButton::InstantPopup);
    // The button never takes focus, so keys stay with the edit and its filter.
    m_button->setFocusPolicy(Qt::NoFocus);
    auto *holder = new QWidgetAction(m_popup);
    holder->setDefaultWidget(m_calendar);
    m_popup->addAction(holder);
    m_button->setMenu(m_popup);
    // Each opening selects m_calendarDate, not a day that was browsed earlier without being
    // chosen.
    connect(m_popup, &QMenu::aboutToShow, this, [this] { m_calendar->setSelectedDate(m_calendarDate); });
    connect(m_calendar, &QCalendarWidget::clicked, this, &ClearableDateEdit::choose);
    connect(m_calendar, &QCalendarWidget::activated, this, &ClearableDateEdit::choose);
}

void ClearableDateEdit::setDisplayFormat(const QString &format)
{
    // The date is read before the format changes, because date() parses with m_format and the old
    // text would not parse with the new format; an empty field stays empty.
    const QDate current = date();
    m_format = format;
    if (current.isValid())
        m_edit->setText(current.toString(m_format));
}

QString ClearableDateEdit::text() const
{
    return m_edit->text();
}

QDate ClearableDateEdit::date() const
{
    const QString shown = m_edit->text().trimmed();
    return shown.isEmpty() ? QDate() : QDate::fromString(shown, m_format);
}

// Writes the text and the calendar's day without emitting dateChanged; only choose and Backspace
// emit it.
void ClearableDateEdit::setDate(const QDate &date)
{
    if (!date.isValid()) {
        clear();
        return;
    }
    m_calendarDate = date;
    m_edit->setText(date.toString(m_format));
}

void ClearableDateEdit::clear()
{
    // m_calendarDate is kept, so the calendar reopens on the last date that was set.
    m_edit->clear();
}

void ClearableDateEdit::setCalendarDate(const QDate &date)
{
    if (date.isValid())
        m_calendarDate = date;
}

void ClearableDateEdit::setAccessibleNames(const QString &fieldName)
{
    setAccessibleName(fieldName);
    m_edit->setAccessibleName(fieldName);
    m_button->setAccessibleName(fieldName + u" 日历"_s);
    m_calendar->setAccessibleName(fieldName + u" 日历"_s);
}

void ClearableDateEdit::choose(const QDate &date)
{
    // The menu closes even for an invalid date, which then changes nothing.
    m_popup->close();
    if (!date.isValid())
        return;
    setDate(date);
    emit dateChanged(date);
}

bool ClearableDateEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_edit || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Backspace) {
        // Backspace is swallowed even on an empty field, but dateChanged fires only when text was
        // actually removed.
        if (!m_edit->text().isEmpty()) {
            clear();
            emit dateChanged(QDate());
        }
        return true;
    }
    // The calendar opens from the keyboard too, as a drop-down does.
    if (key->key() == Qt::Key_F4 || (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier))) {
        m_button->showMenu();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
