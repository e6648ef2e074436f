#pragma once
// Appends a long number list to the recipient memo in about a hundred chunks from a worker
// thread, so the window stays responsive. The worker cuts the chunks and hands them over a few
// ahead; the user-interface thread appends them in turns of a few dozen milliseconds, each chunk
// followed by its progress, and between turns the window paints once and handles input. So
// the memo is neither repainted nor given a new scroll range after every chunk: a short list is
// in place at once, a long one costs hardly more than putting its text into the memo in one step.
//
// The memo's "tag" property is the load flag the windows read: 0 while a load runs, 1 when it
// has finished. It is set to 0 before the thread starts.

#include "LineText.h"

#include <QMutex>
#include <QPointer>
#include <QQueue>
#include <QSemaphore>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

#include <functional>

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
    NumberListLoader(const QStringList &list, const LineText &lines, QComboBox *productCombo, QWidget *panel,
                      QLabel *label, QProgressBar *progressBar, QPlainTextEdit *memo, const QString &labelText);
    void begin();
    template <typename Loader>
    static Loader *started(Loader *loader)
    {
        loader->begin();
        return loader;
    }
    void run() override;

private:
    struct Chunk
    {
        QString text;
        int done = 0;
        bool last = false;  // no text: the load is complete
    };

    // Runs fn on the user-interface thread and waits until it has run; false when the
    // thread is asked to stop meanwhile or the memo is gone.
    bool onUiThread(const std::function<void()> &fn);
    // Worker: the text of the next take lines.
    QString nextChunk(int take);
    // Worker: queues a chunk for the user-interface thread; false when asked to stop.
    bool handOver(Chunk chunk);
    // User-interface thread: appends the queued chunks for one turn.
    void appendQueued();
    void finishLoad();

    const QStringList m_list;
    const LineText m_lines;  // used instead of m_list when it holds lines
    qsizetype m_linePos = 0;
    const QString m_labelText;
    QPointer<QComboBox> m_productCombo;
    QPointer<QWidget> m_panel;
    QPointer<QLabel> m_label;
    QPointer<QProgressBar> m_progressBar;
    QPointer<QPlainTextEdit> m_memo;
    int m_done = 0;

    QMutex m_queueLock;
    QQueue<Chunk> m_queue;
    QWaitCondition m_queued;
    bool m_turnPosted = false;
    QSemaphore m_room;
    QSemaphore m_finished;
};

// Loads the de-duplicated list back; only the label differs. The lines may come as one text.
class NumberListReloader : public NumberListLoader
{
    Q_OBJECT
public:
    static NumberListReloader *Create(const QStringList &list, QComboBox *productCombo, QWidget *panel,
                                       QLabel *label, QProgressBar *progressBar, QPlainTextEdit *memo);
    static NumberListReloader *Create(const LineText &lines, QComboBox *productCombo, QWidget *panel,
                                       QLabel *label, QProgressBar *progressBar, QPlainTextEdit *memo);

private:
    using NumberListLoader::NumberListLoader;
};
