#pragma once
// A one-line edit whose limit counts GBK bytes, as the stored columns do: a Chinese character
// takes two. Whatever adds text (typing, pasting, dropping, an input method) is cut at a
// character boundary so that the box stays within the limit. A text the program itself puts
// there with setText() is kept whole, even when it is longer: shortening it would silently
// change a stored value on its way back.

#include <QLineEdit>

class ByteLimitedLineEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(int maxBytes READ maxBytes WRITE setMaxBytes)
public:
    explicit ByteLimitedLineEdit(QWidget *parent = nullptr);

    int maxBytes() const { return m_maxBytes; }
    void setMaxBytes(int bytes);  // 0: no limit

    void setText(const QString &text);

    // The text edit becomes when `inserted` replaces what lies between the common head and
    // tail of `before` and `after`, cut to fit maxBytes; the caret lands after the cut part.
    static QString fitted(const QString &before, const QString &after, int maxBytes, int *caret);

private:
    class Limit;
    int m_maxBytes = 0;
    bool m_settingText = false;
    QString m_accepted;  // the text as it stood before the change under way
};
