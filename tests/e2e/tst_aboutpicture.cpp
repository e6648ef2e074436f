// The about box is made at start-up: without its picture the program says so and ends by
// itself before the login is used.

#include "ProgramEnd.h"
#include "ProgramRunner.h"
#include "TestFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestAboutPicture : public QObject
{
    Q_OBJECT

private slots:
    void missingAboutPictureEndsBeforeLogin()
    {
        TestFolder folder;
        QVERIFY(QFile::remove(folder.filePath(u"About.jpg"_s)));
        QTemporaryDir locks;
        ProgramRunner runner(folder.path(), locks.path());
        runner.start({ProgramRunner::launchArgument()});
        VERIFY_PROGRAM_END(runner.unexpectedEnd());
        const auto boxes = runner.dialogs();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.at(0).value(u"text"_s).toString(), u"加载系统关键文件失败！"_s);
        QCOMPARE(boxes.at(0).value(u"caption"_s).toString(), u"提示"_s);
        QCOMPARE(boxes.at(0).value(u"icon"_s).toString(), u"warning"_s);
        // Whatever name the day's log has taken by the end.
        QString log;
        for (const QString &name : QDir(folder.filePath(u"log"_s)).entryList(QDir::Files))
            log += QString::fromUtf8(folder.readFile(u"log/"_s + name));
        QVERIFY2(log.contains(u"Code:04501,加载OEM信息时发生错误,"_s), qPrintable(log));
    }

    void withItsPictureTheLoginWaits()
    {
        TestFolder folder;
        QTemporaryDir locks;
        ProgramRunner runner(folder.path(), locks.path());
        runner.start({ProgramRunner::launchArgument()});
        QVERIFY(!runner.waitForExit(3000));
        QVERIFY(runner.dialogs().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAboutPicture)
#include "tst_aboutpicture.moc"
