#include "Dialogs.h"

#include "InputHold.h"

#include <QApplication>

#include <algorithm>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QMutex>
#include <QQueue>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

struct State
{
    bool testMode = false;
    QQueue<int> answers;
    QQueue<QString> fileNames;
    QQueue<QString> inputs;
    QQueue<int> filterIndexes;
    QList<Dialogs::Record> shown;
};

State &state()
{
    static State s;
    return s;
}

QString blackBoxLog()
{
    return qEnvironmentVariable("BRISVANE_DIALOG_LOG");
}

const char *iconName(Dialogs::Icon icon)
{
    switch (icon) {
    case Dialogs::Information: return "information";
    case Dialogs::Warning: return "warning";
    case Dialogs::Question: return "question";
    case Dialogs::Error: return "error";
    case Dialogs::NoIcon: break;
    }
    return "none";
}

const char *buttonsName(Dialogs::Buttons b)
{
    switch (b) {
    case Dialogs::Ok: return "ok";
    case Dialogs::OkCancel: return "okcancel";
    case Dialogs::AbortRetryIgnore: return "abortretryignore";
    case Dialogs::YesNoCancel: return "yesnocancel";
    case Dialogs::YesNo: return "yesno";
    case Dialogs::RetryCancel: return "retrycancel";
    }
    return "ok";
}

QList<int> buttonIds(Dialogs::Buttons b)
{
    using namespace Dialogs;
    switch (b) {
    case Ok: return {IdOk};
    case OkCancel: return {IdOk, IdCancel};
    case AbortRetryIgnore: return {IdAbort, IdRetry, IdIgnore};
    case YesNoCancel: return {IdYes, IdNo, IdCancel};
    case YesNo: return {IdYes, IdNo};
    case RetryCancel: return {IdRetry, IdCancel};
    }
    return {IdOk};
}

void appendToLog(const Dialogs::Record &r)
{
    const QString path = blackBoxLog();
    if (path.isEmpty())
        return;
    QJsonObject o;
    o.insert(u"kind"_s, r.kind);
    o.insert(u"caption"_s, r.caption);
    o.insert(u"text"_s, r.text);
    o.insert(u"icon"_s, QString::fromLatin1(iconName(r.icon)));
    o.insert(u"buttons"_s, QString::fromLatin1(buttonsName(r.buttons)));
    if (r.kind == u"message"_s)
        o.insert(u"default"_s, r.defaultButton);
    else if (!r.dir.isEmpty())
        o.insert(u"dir"_s, r.dir);
    o.insert(u"answer"_s, r.answer);
    o.insert(u"result"_s, r.result);
    // Appending one line per box keeps the log readable while the program still runs.
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        f.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
        f.write("\n");
    }
}

bool unattended()
{
    return state().testMode || !blackBoxLog().isEmpty() || !qobject_cast<QApplication *>(QCoreApplication::instance());
}

// What a modal box lets happen before the user answers it, for a box answered without being
// shown: its loop runs whatever is posted, queued or due at once, and whatever that starts in
// turn, until nothing more is ready; the input and closes the desktop sends meanwhile are refused,
// as the box's modality refuses them to every other window. A box does not wait for the user on
// a clock, so nothing here does either.
class UnshownBoxLoop : public QObject
{
public:
    UnshownBoxLoop()
    {
        m_pass.setSingleShot(true);
        m_pass.setInterval(0);
        QObject::connect(&m_pass, &QTimer::timeout, this, [this] { pass(); });
    }

    // False when the loop was ended from outside (the program quitting), before the user could
    // have answered: the box then takes its default, as a shown box closed that way does.
    bool run()
    {
        QCoreApplication *app = QCoreApplication::instance();
        // No loop to run, or none this thread may run a box in.
        if (!app || QThread::currentThread() != app->thread())
            return true;
        app->installEventFilter(this);
        m_pass.start();
        m_loop.exec(QEventLoop::AllEvents);
        app->removeEventFilter(this);
        m_pass.stop();
        return m_answered;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_pass)
            return false;
        if (event->spontaneous() && (InputHold::isUserInput(event->type()) || event->type() == QEvent::Close))
            return true;
        m_eventsThisPass = true;
        return false;
    }

private:
    // A repeating zero-time timer (an animation step, a poll) keeps the loop from ever running
    // out of work; the user answers after a moment all the same, by which time the steps that
    // follow one another at once have run many times over.
    static constexpr int MostPasses = 200;

    void pass()
    {
        if (!m_eventsThisPass || ++m_passes >= MostPasses) {
            m_answered = true;
            m_loop.quit();
            return;
        }
        // Zero-time timers run in the order they were started: this one after every one already
        // due, and a step started by them is seen by the next pass.
        m_eventsThisPass = false;
        m_pass.start();
    }

    QEventLoop m_loop;
    QTimer m_pass;
    int m_passes = 0;
    bool m_eventsThisPass = true;
    bool m_answered = false;
};

// Runs the loop of a box answered without being shown; false when the program's quit ended it.
bool runUnshownBoxLoop()
{
    UnshownBoxLoop loop;
    return loop.run();
}

void record(const Dialogs::Record &r)
{
    // Only a test reads the boxes back: the running program keeps none, or a day of sending
    // would keep every box it showed.
    if (state().testMode)
        state().shown.append(r);
    appendToLog(r);
}

QMessageBox::StandardButton toStandard(int id)
{
    using namespace Dialogs;
    switch (id) {
    case IdOk: return QMessageBox::Ok;
    case IdCancel: return QMessageBox::Cancel;
    case IdAbort: return QMessageBox::Abort;
    case IdRetry: return QMessageBox::Retry;
    case IdIgnore: return QMessageBox::Ignore;
    case IdYes: return QMessageBox::Yes;
    case IdNo: return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

} // namespace

namespace Dialogs {

QString qtFilter(const QString &filter)
{
    if (!filter.contains(u'|'))
        return filter;
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts.at(i).trimmed();
        const QString patterns = QString(parts.at(i + 1)).replace(u';', u' ').trimmed();
        filters.append(description.endsWith(u')') ? description : description + u" ("_s + patterns + u')');
    }
    return filters.join(u";;"_s);
}

} // namespace Dialogs

namespace {

QString fileDialog(const QString &kind, QWidget *owner, const QString &caption, const QString &dir,
                   const QString &filter, int *filterIndex = nullptr)
{
    if (filterIndex)
        *filterIndex = state().filterIndexes.isEmpty() ? 1 : state().filterIndexes.dequeue();
    Dialogs::Record r;
    r.kind = kind;
    r.caption = caption;
    r.text = filter;
    r.dir = dir;
    QString result;
    if (!state().fileNames.isEmpty() || unattended()) {
        const QString given = state().fileNames.isEmpty() ? QString() : state().fileNames.dequeue();
        if (runUnshownBoxLoop())
            result = given;
    } else {
        if (kind == u"open"_s)
            result = QFileDialog::getOpenFileName(owner, caption, dir, Dialogs::qtFilter(filter));
        else if (kind == u"save"_s && filterIndex) {
            const QString filters = Dialogs::qtFilter(filter);
            QString chosen;
            result = QFileDialog::getSaveFileName(owner, caption, dir, filters, &chosen);
            *filterIndex = std::max<int>(1, filters.split(u";;"_s).indexOf(chosen) + 1);
        } else if (kind == u"save"_s)
            result = QFileDialog::getSaveFileName(owner, caption, dir, Dialogs::qtFilter(filter));
        else
            result = QFileDialog::getExistingDirectory(owner, caption, dir);
    }
    r.result = result;
    r.answer = result.isEmpty() ? Dialogs::IdCancel : Dialogs::IdOk;
    record(r);
    return result;
}

} // namespace

namespace Dialogs {

int messageBox(QWidget *owner, const QString &text, const QString &caption, Buttons buttons, Icon icon,
               int defaultButton)
{
    const QList<int> ids = buttonIds(buttons);
    const int def = ids.contains(defaultButton) ? defaultButton : ids.constFirst();
    Record r;
    r.kind = u"message"_s;
    r.caption = caption;
    r.text = text;
    r.shownText = displayText(text);
    r.icon = icon;
    r.buttons = buttons;
    r.defaultButton = def;
    int answer = def;
    if (!state().answers.isEmpty() || unattended()) {
        const int given = state().answers.isEmpty() ? def : state().answers.dequeue();
        if (runUnshownBoxLoop())
            answer = given;
    } else {
        QMessageBox box(owner);
        box.setWindowTitle(caption);
        box.setText(r.shownText);
        switch (icon) {
        case Information: box.setIcon(QMessageBox::Information); break;
        case Warning: box.setIcon(QMessageBox::Warning); break;
        case Question: box.setIcon(QMessageBox::Question); break;
        case Error: box.setIcon(QMessageBox::Critical); break;
        case NoIcon: break;
        }
        QMessageBox::StandardButtons set;
        for (int id : ids)
            set |= toStandard(id);
        box.setStandardButtons(set);
        box.setDefaultButton(toStandard(def));
        // Closing the box with its close button is Cancel where there is one, else the default.
        box.setEscapeButton(ids.contains(IdCancel) ? toStandard(IdCancel) : toStandard(def));
        box.exec();
        answer = def;
        const auto clicked = box.standardButton(box.clickedButton());
        for (int id : ids) {
            if (toStandard(id) == clicked)
                answer = id;
        }
    }
    r.answer = answer;
    record(r);
    return answer;
}

QString displayText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\n' && c != u'\r') {
            out += c;
            continue;
        }
        out += u'\n';
        // A pair of the two, in either order, is one break.
        if (i + 1 < text.size() && text.at(i + 1) != c && (text.at(i + 1) == u'\n' || text.at(i + 1) == u'\r'))
            ++i;
    }
    return out;
}

void showMessage(const QString &text)
{
    QString title = QGuiApplication::applicationDisplayName();
    messageBox(nullptr, text, title, Ok, NoIcon);
}

QString getOpenFileName(QWidget *owner, const QString &caption, const QString &dir, const QString &filter)
{
    return fileDialog(u"open"_s, owner, caption, dir, filter);
}

QStringList getOpenFileNames(QWidget *owner, const QString &caption, const QString &dir, const QString &filter)
{
    const QString one = fileDialog(u"open"_s, owner, caption, dir, filter);
    return one.isEmpty() ? QStringList() : one.split(u'\n', Qt::SkipEmptyParts);
}

QString getSaveFileName(QWidget *owner, const QString &caption, const QString &dir, const QString &filter)
{
    return fileDialog(u"save"_s, owner, caption, dir, filter);
}

QString getSaveFileName(QWidget *owner, const QString &caption, const QString &dir, const QString &filter,
                        int *filterIndex)
{
    int index = 1;
    const QString result = fileDialog(u"save"_s, owner, caption, dir, filter, &index);
    if (filterIndex)
        *filterIndex = index;
    return result;
}

QString getExistingDirectory(QWidget *owner, const QString &caption, const QString &dir)
{
    return fileDialog(u"folder"_s, owner, caption, dir, QString());
}

QString inputBox(QWidget *owner, const QString &caption, const QString &prompt, const QString &defaultText,
                 bool *ok)
{
    Record r;
    r.kind = u"input"_s;
    r.caption = caption;
    r.text = prompt;
    QString result = defaultText;
    bool accepted = true;
    if (!state().inputs.isEmpty() || unattended()) {
        const QString given = state().inputs.isEmpty() ? defaultText : state().inputs.dequeue();
        accepted = runUnshownBoxLoop();
        if (accepted)
            result = given;
    } else {
        result = QInputDialog::getText(owner, caption, prompt, QLineEdit::Normal, defaultText, &accepted);
        if (!accepted)
            result = defaultText;
    }
    r.result = result;
    r.answer = accepted ? IdOk : IdCancel;
    record(r);
    if (ok)
        *ok = accepted;
    return result;
}

void setTestMode(bool on) { state().testMode = on; }
bool testMode() { return state().testMode; }
void queueAnswer(int id) { state().answers.enqueue(id); }
void queueFileName(const QString &fileName) { state().fileNames.enqueue(fileName); }
void queueInput(const QString &text) { state().inputs.enqueue(text); }
void queueFilterIndex(int index) { state().filterIndexes.enqueue(index); }
QList<Record> shown() { return state().shown; }
void clearShown() { state().shown.clear(); }
void reset()
{
    state().answers.clear();
    state().fileNames.clear();
    state().inputs.clear();
    state().filterIndexes.clear();
    state().shown.clear();
}

} // namespace Dialogs
