// Drives the real program as a user would, for the end-to-end tests: loaded into it with
// LD_PRELOAD, it logs in, sends an SMS from the compose page and, once the test says so, closes
// the main window as the desktop does. It knows the windows only by their classes and the names
// of their controls, and it acts only on what it sees: each step waits for the state the one
// before made, never for a time.
//
// Environment (read once, then removed with LD_PRELOAD, so that programs the program starts run
// clean):
//   BRISVANE_DRIVE_USER, BRISVANE_DRIVE_PASSWORD   the login
//   BRISVANE_DRIVE_PRODUCT                         the start of the product entry to send with
//   BRISVANE_DRIVE_NUMBERS, BRISVANE_DRIVE_TEXT    the recipient list and the message
//   BRISVANE_DRIVE_CLOSE_WHEN                      a file: once it exists, the main window is closed
//   BRISVANE_DRIVE_REPORT                          a file the driver appends its steps to

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace {

struct Settings
{
    QString user;
    QString password;
    QString product;
    QString numbers;
    QString text;
    QString closeWhen;
    QString report;
};

enum class Step
{
    Login,
    Compose,
    Submit,
    CloseMain,
    Done
};

QWidget *visibleWindowOf(const char *className)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->inherits(className) && w->isVisible())
            return w;
    }
    return nullptr;
}

QWidget *visibleWidgetOf(const char *className)
{
    for (QWidget *w : QApplication::allWidgets()) {
        if (w->inherits(className) && w->isVisible())
            return w;
    }
    return nullptr;
}

template <typename T> T *control(QWidget *window, const char *name)
{
    return window ? window->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}

// A click as the user's: queued, so that whatever the button starts runs from the event loop
// and the driver goes on watching meanwhile.
void queueClick(QAbstractButton *button)
{
    QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
}

class Driver : public QObject
{
public:
    explicit Driver(Settings settings)
        : QObject(qApp),
          m_settings(std::move(settings))
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start();
    }

private:
    void note(const QString &line)
    {
        if (m_settings.report.isEmpty())
            return;
        QFile f(m_settings.report);
        if (f.open(QIODevice::Append))
            f.write(line.toUtf8() + '\n');
    }

    void tick()
    {
        switch (m_step) {
        case Step::Login: {
            QWidget *login = visibleWindowOf("LoginWindow");
            auto *user = control<QComboBox>(login, "userCombo");
            auto *password = control<QLineEdit>(login, "passwordEdit");
            auto *button = control<QAbstractButton>(login, "loginButton");
            if (!user || !password || !button || !button->isEnabled())
                return;
            user->setEditText(m_settings.user);
            password->setText(m_settings.password);
            queueClick(button);
            note(QStringLiteral("login"));
            m_step = Step::Compose;
            return;
        }
        case Step::Compose: {
            QWidget *compose = visibleWidgetOf("ComposeWindow");
            auto *product = control<QComboBox>(compose, "productCombo");
            if (!product || !product->isEnabled() || product->count() == 0)
                return;
            const int index = product->findText(m_settings.product, Qt::MatchStartsWith);
            if (index < 0)
                return;
            product->setCurrentIndex(index);
            note(QStringLiteral("product ") + product->currentText());
            m_step = Step::Submit;
            return;
        }
        case Step::Submit: {
            QWidget *compose = visibleWidgetOf("ComposeWindow");
            auto *numbers = control<QPlainTextEdit>(compose, "recipientList");
            auto *text = control<QPlainTextEdit>(compose, "messageText");
            auto *submit = control<QAbstractButton>(compose, "submitButton");
            if (!numbers || !text || !submit || !submit->isEnabled() || !text->isEnabled())
                return;
            numbers->setPlainText(m_settings.numbers);
            text->setPlainText(m_settings.text);
            queueClick(submit);
            note(QStringLiteral("submit"));
            m_step = Step::CloseMain;
            return;
        }
        case Step::CloseMain: {
            if (m_settings.closeWhen.isEmpty() || !QFile::exists(m_settings.closeWhen))
                return;
            QWidget *main = visibleWindowOf("MainWindow");
            if (!main || !main->windowHandle())
                return;
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                main->windowHandle());
            note(QStringLiteral("close"));
            m_step = Step::Done;
            m_timer.stop();
            return;
        }
        case Step::Done:
            return;
        }
    }

    Settings m_settings;
    QTimer m_timer;
    Step m_step = Step::Login;
};

void startDriver()
{
    qunsetenv("LD_PRELOAD");
    if (qEnvironmentVariableIsEmpty("BRISVANE_DRIVE_USER"))
        return;
    Settings s;
    s.user = qEnvironmentVariable("BRISVANE_DRIVE_USER");
    s.password = qEnvironmentVariable("BRISVANE_DRIVE_PASSWORD");
    s.product = qEnvironmentVariable("BRISVANE_DRIVE_PRODUCT");
    s.numbers = qEnvironmentVariable("BRISVANE_DRIVE_NUMBERS");
    s.text = qEnvironmentVariable("BRISVANE_DRIVE_TEXT");
    s.closeWhen = qEnvironmentVariable("BRISVANE_DRIVE_CLOSE_WHEN");
    s.report = qEnvironmentVariable("BRISVANE_DRIVE_REPORT");
    for (const char *name :
         {"BRISVANE_DRIVE_USER", "BRISVANE_DRIVE_PASSWORD", "BRISVANE_DRIVE_PRODUCT", "BRISVANE_DRIVE_NUMBERS",
          "BRISVANE_DRIVE_TEXT", "BRISVANE_DRIVE_CLOSE_WHEN", "BRISVANE_DRIVE_REPORT"})
        qunsetenv(name);
    // Started once the application object is whole; only a program with windows is driven.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [s] {
            if (qobject_cast<QApplication *>(QCoreApplication::instance()))
                new Driver(s);
        },
        Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriver)
