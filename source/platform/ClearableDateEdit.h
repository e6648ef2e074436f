#pragma once
// A date field that may be empty: its text comes only from the calendar beside it, and
// Backspace clears it. Typing, pasting, dropping and input methods put nothing in, so the field
// holds either nothing or one date in its display format.

#include <QDate>
#include <QString>
#include <QWidget>

class QCalendarWidget;
class QLineEdit;
class QMenu;
class QToolButton;

class ClearableDateEdit : public QWidget
{
    Q_OBJECT
public:
    explicit ClearableDateEdit(QWidget *parent = nullptr);

    // How the chosen date is written; "yyyy-MM-dd" unless set.
    void setDisplayFormat(const QString &format);
    QString displayFormat() const { return m_format; }

    // The text as it stands (empty when no date is chosen) and the date it holds (invalid
    // when empty).
    QString text() const;
    QDate date() const;
    void setDate(const QDate &date);
    void clear();

    // The day the calendar opens on; choosing it is what writes the field.
    void setCalendarDate(const QDate &date);
    QDate calendarDate() const { return m_calendarDate; }

    // Names for screen readers: the field and its calendar button.
    void setAccessibleNames(const QString &fieldName);

    QLineEdit *lineEdit() const { return m_edit; }
    QCalendarWidget *calendarWidget() const { return m_calendar; }
    QToolButton *calendarButton() const { return m_button; }

signals:
    // A date was chosen in the calendar, or the field was cleared (invalid date).
    void dateChanged(const QDate &date);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose(const QDate &date);

    QLineEdit *m_edit;
    QToolButton *m_button;
    QMenu *m_popup;
    QCalendarWidget *m_calendar;
    QString m_format;
    QDate m_calendarDate;
};
