/*
 * Keeps a line edit within a byte limit through a validator that sees every change and replaces it
 * with what fitted() returns. m_accepted is refreshed on textChanged and after setText, so it
 * holds the text before the change; fitted compares it with the new text and cuts only the
 * inserted part. setText raises m_settingText so that its own text passes uncut.
 */
#include "ByteLimitedLineEdit.h"

#include "Ansi.h"

#include <QValidator>

// The line edit hands every change to its validator, whichever way it came in, before it
// takes it; the validator may rewrite it.
class ByteLimitedLineEdit::Limit : public QValidator
{
public:
    explicit Limit(ByteLimitedLineEdit *edit) : QValidator(edit), m_edit(edit) {}

    State validate(QString &input, int &pos) const override
    {
        // When no limit is set, or the program is setting the text, the change passes unchanged;
        // every path returns Acceptable, so input is only ever rewritten, never refused.
        if (m_edit->m_settingText || m_edit->m_maxBytes <= 0)
            return Acceptable;
        input = fitted(m_edit->m_accepted, input, m_edit->m_maxBytes, &pos);
        return Acceptable;
    }

private:
    ByteLimitedLineEdit *m_edit;
};

ByteLimitedLineEdit::ByteLimitedLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setValidator(new Limit(this));
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) { m_accepted = text; });
}

void ByteLimitedLineEdit::setMaxBytes(int bytes)
{
    m_maxBytes = bytes;
}

void ByteLimitedLineEdit::setText(const QString &text)
{
    m_settingText = true;
    QLineEdit::setText(text);
    m_settingText = false;
    m_accepted = QLineEdit::text();
}

QString ByteLimitedLineEdit::fitted(const QString &before, const QString &after, int maxBytes, int *caret)
{
    // A change that adds no bytes passes even when the text is over the limit, so deleting from a
    // long setText value still works.
    if (maxBytes <= 0 || Ansi::byteLength(after) <= maxBytes || Ansi::byteLength(after) <= Ansi::byteLength(before))
        return after;
    // The part that changed lies between the longest common head and tail.
    qsizetype head = 0;
    const qsizetype shorter = qMin(before.size(), after.size());
    while (head < shorter && before.at(head) == after.at(head))
        ++head;
    // Stepping back off a high surrogate keeps a surrogate pair whole inside the inserted part;
    // the tail check does the same for a low surrogate.
    if (head > 0 && after.at(head - 1).isHighSurrogate())
        --head;
    qsizetype tail = 0;
    while (tail < shorter - head && before.at(before.size() - 1 - tail) == after.at(after.size() - 1 - tail))
        ++tail;
    if (tail > 0 && after.at(after.size() - tail).isLowSurrogate())
        --tail;
    const QString kept = after.left(head) + after.right(tail);
    const QString inserted = after.mid(head, after.size() - head - tail);
    // With ASCII at one byte each: before "ab", after "aXYb", limit 3 gives head 1 and tail 1, and
    // kept "ab" takes 2 bytes, so "XY" is cut to "X", giving "aXb" with the caret at 2.
    const QString cut = Ansi::leftBytes(inserted, maxBytes - Ansi::byteLength(kept));
    if (caret)
        *caret = int(head + cut.size());
    return after.left(head) + cut + after.right(tail);
}
