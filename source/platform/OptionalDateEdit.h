#pragma once
// A date box that may stay empty: its text comes only from the drop-down calendar (written in
// the short date form) or from the program, and the user can only take characters away with
// Backspace, so an empty box means "no date". Typing, pasting, dropping, input methods and the
// context menu are all shut out. Beside the text it keeps the calendar's own date, which the
// windows set (to today, say) without touching the text.

#include <QDate>
#include <QWidget>

class QCalendarWidget;
class QLineEdit;
class QMenu;
class QToolButton;

class OptionalDateEdit : public QWidget
{
    Q_OBJECT
public:
    explicit OptionalDateEdit(QWidget *parent = nullptr);

    QString text() const;
    void clear();
    // The calendar's date; the text stays as it is.
    QDate pickerDate() const { return m_pickerDate; }
    void setPickerDate(const QDate &date);
    // Calendar and text both take the date.
    void setDate(const QDate &date);

    QLineEdit *lineEdit() const;
    QToolButton *pickerButton() const { return m_button; }
    QCalendarWidget *calendar() const { return m_calendar; }

public slots:
    // What choosing a day in the calendar does.
    void chooseDate(const QDate &date);

signals:
    void dateChosen(const QDate &date);
    void textChanged(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    class TextBox;
    TextBox *m_edit;
    QToolButton *m_button;
    QMenu *m_popup;
    QCalendarWidget *m_calendar;
    QDate m_pickerDate;
};
