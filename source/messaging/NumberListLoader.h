#pragma once
// Appends a long number list to the recipient memo in about a hundred chunks from a worker
// thread, so the window stays responsive. Every change to a control happens on the
// user-interface thread; the worker waits for each chunk to be shown before it prepares the
// next one, so the event queue never floods.
//
// The memo's "tag" property is the load flag the windows read: 0 while a load runs, 1 when it
// has finished. It is set to 0 before the thread starts.

#include <QPointer>
#include <QStringList>
#include <QThread>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QWidget;

class NumberListLoader : public QThread
{
    Q_OBJECT
public:
    // Copies the list, disables the product combo, marks the memo as loading and starts the
    // thread; the thread frees itself when it has finished. Any control may be null.
    static NumberListLoader *Create(const QStringList &list, QComboBox *productCombo, QWidget *panel,
                                     QLabel *label, QProgressBar *progressBar, QPlainTextEdit *memo);

    // Lines per append: the whole list below 101 lines, else a hundredth of it, rounded to the
    // nearest integer with halves to the even one.
    static int chunkSize(int lineCount);
    // The memo's load flag: true while a loader works on it.
    static bool isLoading(const QPlainTextEdit *memo);
    // Stops every running loader and waits for it; runs by itself when the application quits.
    static void stopAll();

    ~NumberListLoader() override;

protected:
    NumberListLoader(const QStringList &list, QComboBox *productCombo, QWidget *panel, QLabel *label,
                      QProgressBar *progressBar, QPlainTextEdit *memo, const QString &labelText);
    void begin();
    void run() override;

private:
    // Runs fn on the user-interface thread and waits until it has run; false when the
    // thread is asked to stop meanwhile or the memo is gone.
    bool onUiThread(const std::function<void()> &fn);

    const QStringList m_list;
    const QString m_labelText;
    QPointer<QComboBox> m_productCombo;
    QPointer<QWidget> m_panel;
    QPointer<QLabel> m_label;
    QPointer<QProgressBar> m_progressBar;
    QPointer<QPlainTextEdit> m_memo;
    int m_done = 0;
    QString m_chunkText;
};

// Loads the de-duplicated list back; only the label differs.
class TThreadLoadNoListEx : public NumberListLoader
{
    Q_OBJECT
public:
    static TThreadLoadNoListEx *Create(const QStringList &list, QComboBox *productCombo, QWidget *panel,
                                       QLabel *label, QProgressBar *progressBar, QPlainTextEdit *memo);

private:
    using NumberListLoader::NumberListLoader;
};
