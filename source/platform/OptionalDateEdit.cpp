/*
 * Builds the optional date box from a locked-down line edit and a tool button whose menu holds a
 * calendar. Choosing a day hides the menu, writes the day into the text in the short date form and
 * keeps it as the calendar's date, then emits dateChosen. Every change of the text, including
 * setDate and clear, is passed on as textChanged. The calendar's date is kept apart from the text
 * and is loaded into the calendar each time the menu opens.
 */
#include "OptionalDateEdit.h"

#include "ShortDate.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QWidgetAction>

using namespace Qt::StringLiterals;

// The text part: Backspace takes characters away; the caret may move; nothing else gets in.
class OptionalDateEdit::TextBox : public QLineEdit
{
public:
    explicit TextBox(QWidget *parent) : QLineEdit(parent)
    {
        setContextMenuPolicy(Qt::NoContextMenu);
        setAcceptDrops(false);
        setDragEnabled(false);
        setAttribute(Qt::WA_InputMethodEnabled, false);
    }

protected:
    // Every other key, Delete and key combinations included, is accepted without reaching
    // QLineEdit, so it neither edits the text nor travels to the parent.
    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
            QLineEdit::keyPressEvent(event);
            return;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // Focus moves and dialog buttons keep working.
            event->ignore();
            return;
        default:
            break;
        }
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // No paste of the selection with the middle button either.
        if (event->button() == Qt::MiddleButton) {
            event->accept();
            return;
        }
        QLineEdit::mouseReleaseEvent(event);
    }
};

OptionalDateEdit::OptionalDateEdit(QWidget *parent)
    : QWidget(parent)
    , m_edit(new TextBox(this))
    , m_button(new QToolButton(this))
    , m_popup(new QMenu(this))
    , m_calendar(new QCalendarWidget(m_popup))
    , m_pickerDate(QDate::currentDate())
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    // Focus given to the widget goes to the text; the button takes none, so Tab passes from the
    // text straight to the next widget.
    setFocusProxy(m_edit);
    setFocusPolicy(Qt::StrongFocus);

    m_button->setArrowType(Qt::DownArrow);
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_button->setMenu(m_popup);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_calendar->setGridVisible(true);
    // The QWidgetAction makes the calendar widget itself the menu's only entry.
    auto *holder = new QWidgetAction(m_popup);
    holder->setDefaultWidget(m_calendar);
    m_popup->addAction(holder);
    // The calendar is reset to m_pickerDate at each opening, so a day the user moved to but did
    // not choose is forgotten.
    connect(m_popup, &QMenu::aboutToShow, this, [this] {
        m_calendar->setSelectedDate(m_pickerDate);
        m_calendar->setFocus();
    });
    // A click and an activation (Enter or a double click) both choose a day.
    connect(m_calendar, &QCalendarWidget::clicked, this, &OptionalDateEdit::chooseDate);
    connect(m_calendar, &QCalendarWidget::activated, this, &OptionalDateEdit::chooseDate);
    connect(m_edit, &QLineEdit::textChanged, this, &OptionalDateEdit::textChanged);
}

QLineEdit *OptionalDateEdit::lineEdit() const
{
    return m_edit;
}

QString OptionalDateEdit::text() const
{
    return m_edit->text();
}

void OptionalDateEdit::clear()
{
    m_edit->clear();
}

void OptionalDateEdit::setPickerDate(const QDate &date)
{
    // An invalid date is ignored, so the calendar always has a day to show, starting with today
    // from the constructor.
    if (date.isValid())
        m_pickerDate = date;
}

void OptionalDateEdit::setDate(const QDate &date)
{
    setPickerDate(date);
    m_edit->setText(ShortDate::text(date));
}

void OptionalDateEdit::chooseDate(const QDate &date)
{
    // The menu closes before the date is checked, so an invalid date only closes it.
    m_popup->hide();
    if (!date.isValid())
        return;
    setDate(date);
    emit dateChosen(date);
}

void OptionalDateEdit::showEvent(QShowEvent *event)
{
    // The parts speak for the whole to screen readers.
    if (m_edit->accessibleName().isEmpty() && !accessibleName().isEmpty()) {
        m_edit->setAccessibleName(accessibleName());
        m_button->setAccessibleName(accessibleName() + u" 日历"_s);
        m_calendar->setAccessibleName(accessibleName() + u" 日历"_s);
    }
    QWidget::showEvent(event);
}
