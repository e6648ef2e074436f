/*
 * Keeps a plain-text memo to numbers, one per line. Keys and input-method commits pass only when
 * their text is all digits or the key is an allowed editing key, and pasted text must pass
 * pasteGuard. Line counts ignore an empty line after the last break. lineCountAfterInsert predicts
 * that count for a pending insert so that the window's guards can check it beforehand.
 */
#include "RecipientEdit.h"

#include "RecipientList.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

// An empty text counts as digits only, so keys that carry no text, such as the arrow keys and
// Home, get through keyPressEvent.
bool onlyDigits(const QString &text)
{
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

RecipientEdit::RecipientEdit(QWidget *parent)
    : QPlainTextEdit(parent)
{
    // Every undo step would keep a copy of what a loader appended.
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab, which keyPressEvent passes on, therefore moves the focus instead of inserting a tab.
    setTabChangesFocus(true);
    setProperty("tag", 0);
}

qsizetype RecipientEdit::lineCount() const
{
    const QTextDocument *doc = document();
    const QTextBlock last = doc->lastBlock();
    // A block of length 1 holds only its terminator. Example: "12\n34\n" has three blocks and the
    // last is empty, so it counts 2 lines; an empty memo counts 0.
    return doc->blockCount() - (last.length() <= 1 ? 1 : 0);
}

QStringList RecipientEdit::lines() const
{
    return RecipientList::linesOf(toPlainText());
}

qsizetype RecipientEdit::lineCountAfterInsert(const QString &text) const
{
    const QTextDocument *doc = document();
    const QTextCursor cursor = textCursor();
    const int selStart = cursor.selectionStart();
    const int selEnd = cursor.selectionEnd();
    const QTextBlock startBlock = doc->findBlock(selStart);
    const QTextBlock endBlock = doc->findBlock(selEnd);
    const QTextBlock last = doc->lastBlock();

    // The breaks after the insert are the current ones, less those inside the replaced selection,
    // plus those RecipientList::lineBreaks counts in text.
    const qsizetype breaks = qsizetype(doc->blockCount() - 1) - (endBlock.blockNumber() - startBlock.blockNumber())
                             + RecipientList::lineBreaks(text);

    // Whether the text after the last break is empty decides if the final line counts.
    bool finalLineEmpty;
    if (endBlock.blockNumber() != last.blockNumber()) {
        finalLineEmpty = last.length() <= 1;
    } else {
        const QString afterSelection = last.text().mid(selEnd - last.position());
        qsizetype lastBreak = -1;
        for (qsizetype i = text.size() - 1; i >= 0; --i) {
            const QChar c = text.at(i);
            if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator) {
                lastBreak = i;
                break;
            }
        }
        if (lastBreak >= 0) {
            // Example: the memo holds "12\n34", the caret is at the end and the text is "5\n".
            // Breaks are 1 - 0 + 1 = 2, and the text ends in a break with nothing after it, so the
            // count is 2, as for "12\n345\n".
            finalLineEmpty = lastBreak == text.size() - 1 && afterSelection.isEmpty();
        } else {
            // With no break in the text, the final line is what precedes the selection, then the
            // text, then what follows it. It is empty only when all three are.
            const QString beforeSelection = startBlock.text().left(selStart - startBlock.position());
            finalLineEmpty = beforeSelection.isEmpty() && text.isEmpty() && afterSelection.isEmpty();
        }
    }
    return breaks + (finalLineEmpty ? 0 : 1);
}

bool RecipientEdit::removeBlankLastLine()
{
    if (lineCount() == 0)
        return false;
    QTextDocument *doc = document();
    const QTextBlock last = doc->lastBlock();
    const bool lastEmpty = last.length() <= 1;
    const QTextBlock line = lastEmpty ? last.previous() : last;
    if (!line.isValid() || !line.text().trimmed().isEmpty())
        return false;
    QTextCursor cursor(doc);
    cursor.setPosition(line.position());
    // After an empty last block, the blank line is removed together with its break. Otherwise only
    // its characters are removed, leaving an empty final line that lineCount does not count.
    if (lastEmpty)
        cursor.setPosition(last.position(), QTextCursor::KeepAnchor);
    else
        cursor.setPosition(line.position() + line.length() - 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    return true;
}

int RecipientEdit::tag() const
{
    return property("tag").toInt();
}

void RecipientEdit::appendLines(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // A list whose last line is complete gets a new line first; one ending in a break does not.
    if (lineCount() > 0 && document()->lastBlock().length() > 1)
        cursor.insertBlock();
    // Example: "12" with ["34", "56"] gives "12\n34\n56", while "12\n" takes the lines into its
    // empty last block.
    cursor.insertText(lines.join(u'\n'));
}

void RecipientEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        paste();  // through insertFromMimeData and the paste check
        return;
    }
    if (event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Undo)
        || event->matches(QKeySequence::Redo)) {
        // Accepted without being passed on, so these keys do nothing.
        event->accept();
        return;
    }
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (enterGuard && !enterGuard()) {
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        QPlainTextEdit::keyPressEvent(event);
        return;
    default:
        break;
    }
    // Characters: digits only. Letters, blanks, punctuation and control characters are dropped
    // without a word.
    if (!onlyDigits(event->text())) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void RecipientEdit::inputMethodEvent(QInputMethodEvent *event)
{
    // What an input method commits is typed text too, and passes the same filter; its
    // composition may go on being shown.
    if (onlyDigits(event->commitString())) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    // The event is rebuilt without its commit string, so a refused commit adds nothing while the
    // preedit and its attributes are still shown.
    QInputMethodEvent withoutCommit(event->preeditString(), event->attributes());
    QPlainTextEdit::inputMethodEvent(&withoutCommit);
    event->accept();
}

void RecipientEdit::insertFromMimeData(const QMimeData *source)
{
    if (!source)
        return;
    // Data without text goes to the base class unchecked.
    if (source->hasText() && pasteGuard && !pasteGuard(source->text()))
        return;
    QPlainTextEdit::insertFromMimeData(source);
}
