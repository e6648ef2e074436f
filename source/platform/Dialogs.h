#pragma once
// Every message box, file dialog and input box of the program goes through here, so that tests
// can queue answers and read back what was shown, and the real program can be run black-box:
// with BRISVANE_DIALOG_LOG naming a file, each box is appended to it as a JSON line and answered
// with its default button without being shown.

#include <QList>
#include <QString>

class QWidget;

namespace Dialogs {

// Windows button ids, as the windows compare them.
enum Id { IdOk = 1, IdCancel = 2, IdAbort = 3, IdRetry = 4, IdIgnore = 5, IdYes = 6, IdNo = 7 };
enum Buttons { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum Icon { NoIcon, Information, Warning, Question, Error };

struct Record
{
    QString kind;     // "message", "open", "save", "folder", "input"
    QString caption;
    QString text;     // message text, or the file filter / prompt
    QString shownText;  // a message text as the box shows it (line breaks made one each)
    Icon icon = NoIcon;
    Buttons buttons = Ok;
    int defaultButton = 0;  // id of the button Enter takes (message boxes)
    QString dir;      // file dialogs: the folder or file name proposed
    int answer = 0;   // id of the button taken; for file and input boxes 1 = accepted, 2 = cancelled
    QString result;   // file name or typed text
};

// defaultButton 0 means the first button of the set, as the system chooses.
// File filters are Qt's ("Text (*.txt);;All (*)") or the system's "Access(*.mdb)|*.mdb" pairs.
int messageBox(QWidget *owner, const QString &text, const QString &caption, Buttons buttons = Ok,
               Icon icon = NoIcon, int defaultButton = 0);
// A filter as the file dialogs take it: the system's "Description|pattern|..." pairs become
// "Description (pattern);;..." (a description that names its pattern keeps its text); Qt's own
// form passes as it is.
QString qtFilter(const QString &filter);

// A plain box captioned with the application's title.
void showMessage(const QString &text);
// A message text as a box shows it: the program's line breaks ("\n\r", "\r\n", a lone "\r")
// become one line break each, not an empty line between two lines.
QString displayText(const QString &text);

QString getOpenFileName(QWidget *owner, const QString &caption, const QString &dir = QString(),
                        const QString &filter = QString());
QStringList getOpenFileNames(QWidget *owner, const QString &caption, const QString &dir = QString(),
                             const QString &filter = QString());
QString getSaveFileName(QWidget *owner, const QString &caption, const QString &dir = QString(),
                        const QString &filter = QString());
// The same with the filter the user picked: *filterIndex takes its 1-based position in the filter
// (as the system's save dialog tells it); in tests the queued index, else 1.
QString getSaveFileName(QWidget *owner, const QString &caption, const QString &dir, const QString &filter,
                        int *filterIndex);
QString getExistingDirectory(QWidget *owner, const QString &caption, const QString &dir = QString());
QString inputBox(QWidget *owner, const QString &caption, const QString &prompt, const QString &defaultText,
                 bool *ok = nullptr);

// Test seam. In test mode a box with no queued answer takes its default button (a file dialog
// is cancelled, an input box keeps its default text) and nothing is shown. A box answered
// without being shown (queued, in test mode or with the dialog log) first runs the loop the
// shown box would run until nothing more is ready at once (posted events, queued calls,
// zero-time timers, and what they start), refusing the desktop's input and closes meanwhile as
// the modal box does; if the program's quit ends that loop, the box takes its default.
void setTestMode(bool on);
bool testMode();
void queueAnswer(int id);
void queueFileName(const QString &fileName);  // empty text = the user cancels
void queueInput(const QString &text);
void queueFilterIndex(int index);  // 1-based, for the next save dialog that asks for it
// The boxes shown in test mode since the last reset; outside test mode none are kept.
QList<Record> shown();
void clearShown();
void reset();  // clears queues and records

}
