#include "AutoStart.h"
#include "Dialogs.h"
#include "QuitRequest.h"
#include "SingleInstance.h"

#include <QDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestPlatformSeams : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Dialogs::reset();
        Dialogs::setTestMode(true);
        QuitRequest::resetForTests();
    }

    void messageBoxAnswers_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("queued");
        QTest::addColumn<int>("expected");
        QTest::newRow("ok default") << int(Dialogs::Ok) << 0 << int(Dialogs::IdOk);
        QTest::newRow("yesno default is yes") << int(Dialogs::YesNo) << 0 << int(Dialogs::IdYes);
        QTest::newRow("queued no") << int(Dialogs::YesNo) << int(Dialogs::IdNo) << int(Dialogs::IdNo);
        QTest::newRow("okcancel queued cancel") << int(Dialogs::OkCancel) << int(Dialogs::IdCancel) << int(Dialogs::IdCancel);
    }
    void messageBoxAnswers()
    {
        QFETCH(int, buttons);
        QFETCH(int, queued);
        QFETCH(int, expected);
        if (queued)
            Dialogs::queueAnswer(queued);
        const int answer = Dialogs::messageBox(nullptr, u"文本"_s, u"提示"_s, Dialogs::Buttons(buttons), Dialogs::Question);
        QCOMPARE(answer, expected);
        QCOMPARE(Dialogs::shown().size(), 1);
        const auto r = Dialogs::shown().constFirst();
        QCOMPARE(r.caption, u"提示"_s);
        QCOMPARE(r.text, u"文本"_s);
        QCOMPARE(r.icon, Dialogs::Question);
        QCOMPARE(r.answer, expected);
    }

    void blackBoxLog()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(u"dialogs.log"_s);
        Dialogs::setTestMode(false);
        qputenv("BRISVANE_DIALOG_LOG", log.toLocal8Bit());
        const int answer = Dialogs::messageBox(nullptr, u"应用程序已运行！"_s, u"标题"_s, Dialogs::YesNo);
        const QString file = Dialogs::getOpenFileName(nullptr, u"打开"_s);
        qunsetenv("BRISVANE_DIALOG_LOG");
        QCOMPARE(answer, int(Dialogs::IdYes));
        QVERIFY(file.isEmpty());
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.size(), 3);  // two records and the final line break
        const QJsonObject first = QJsonDocument::fromJson(lines.at(0)).object();
        QCOMPARE(first.value(u"text"_s).toString(), u"应用程序已运行！"_s);
        QCOMPARE(first.value(u"caption"_s).toString(), u"标题"_s);
        QCOMPARE(first.value(u"buttons"_s).toString(), u"yesno"_s);
        QCOMPARE(QJsonDocument::fromJson(lines.at(1)).object().value(u"kind"_s).toString(), u"open"_s);
    }

    void queuedFileAndInput()
    {
        Dialogs::queueFileName(u"/tmp/a.txt"_s);
        Dialogs::queueInput(u"typed"_s);
        QCOMPARE(Dialogs::getOpenFileName(nullptr, u"c"_s), u"/tmp/a.txt"_s);
        QCOMPARE(Dialogs::getSaveFileName(nullptr, u"c"_s), QString());  // nothing queued: cancelled
        bool ok = false;
        QCOMPARE(Dialogs::inputBox(nullptr, u"c"_s, u"p"_s, u"d"_s, &ok), u"typed"_s);
        QVERIFY(ok);
        QCOMPARE(Dialogs::inputBox(nullptr, u"c"_s, u"p"_s, u"d"_s, &ok), u"d"_s);
    }

    // A quit asked for before the loop runs still ends that loop, with result 2, after showing it.
    void pendingQuitEndsNextLoop()
    {
        QDialog dialog;
        bool shownOnce = false;
        QObject::connect(&dialog, &QDialog::finished, [] {});
        dialog.installEventFilter(this);
        QuitRequest::request();
        QVERIFY(QuitRequest::isPending());
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &dialog, [&] { dialog.done(1); });
        guard.start(5000);
        const int result = QuitRequest::execModal(&dialog);
        shownOnce = m_shown;
        QCOMPARE(result, 2);
        QVERIFY(shownOnce);
        QVERIFY(guard.isActive());
    }

    void quitDuringLoopEndsNestedLoops()
    {
        QDialog outer;
        QDialog inner;
        int innerResult = -1;
        QTimer::singleShot(0, &outer, [&] {
            QTimer::singleShot(0, &inner, [] { QuitRequest::request(); });
            innerResult = QuitRequest::execModal(&inner);
        });
        QTimer::singleShot(5000, &outer, [&] { outer.done(1); });
        const int outerResult = QuitRequest::execModal(&outer);
        QCOMPARE(innerResult, 2);
        QCOMPARE(outerResult, 2);
    }

    // The login window's loop is the program's loop: hiding the window must not end it, a quit must.
    void hiddenDialogLoopEndsOnQuit()
    {
        QDialog dialog;
        bool stillRunningAfterHide = false;
        QTimer::singleShot(0, &dialog, [&] {
            dialog.hide();
            QTimer::singleShot(50, &dialog, [&] {
                stillRunningAfterHide = true;
                QuitRequest::request();
            });
        });
        QTimer::singleShot(5000, &dialog, [&] { dialog.done(1); });
        QCOMPARE(QuitRequest::execModal(&dialog), 2);
        QVERIFY(stillRunningAfterHide);
    }

    void autoStartEntryIsSingleAndRemovable()
    {
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        QVERIFY(AutoStart::set(u"Brisvane"_s, u"/opt/my app/Tallowmere"_s, false));  // nothing to remove
        QVERIFY(!AutoStart::isSet(u"Brisvane"_s));
        QVERIFY(AutoStart::set(u"Brisvane"_s, u"/opt/my app/Tallowmere"_s, true));
        QVERIFY(AutoStart::set(u"Brisvane"_s, u"/opt/my app/Tallowmere"_s, true));
        QCOMPARE(QDir(config.filePath(u"autostart"_s)).entryList(QDir::Files).size(), 1);
        QFile entry(AutoStart::entryPath(u"Brisvane"_s));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QVERIFY(entry.readAll().contains("Exec=\"/opt/my app/Tallowmere\""));
        QVERIFY(AutoStart::set(u"Brisvane"_s, QString(), false));
        QVERIFY(!AutoStart::isSet(u"Brisvane"_s));
        qunsetenv("XDG_CONFIG_HOME");
    }

    void singleInstanceExcludesSecondHolder()
    {
        QTemporaryDir dir;
        qputenv("BRISVANE_LOCK_DIR", dir.path().toLocal8Bit());
        QVERIFY(SingleInstance::acquire(u"Tallowmere3.0-test"_s));
        // A second holder: another process would be refused the same way.
        QLockFile other(SingleInstance::lockFilePath(u"Tallowmere3.0-test"_s));
        QVERIFY(!other.tryLock(0));
        qunsetenv("BRISVANE_LOCK_DIR");
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            m_shown = true;
        return QObject::eventFilter(o, e);
    }

private:
    bool m_shown = false;
};

QTEST_MAIN(TestPlatformSeams)
#include "tst_platform_seams.moc"
