// The sound layer: the QtMultimedia player checks its file before the media framework sees it,
// and the factory seam hands out what tests install.
#include "MediaPlayer.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

class Silent : public MediaPlayer
{
public:
    using MediaPlayer::MediaPlayer;
    bool open(QString *) override { return true; }
    bool play(QString *) override { return true; }
    bool stop(QString *) override { return true; }
    bool close(QString *) override { return true; }
};

} // namespace

class TestPlatformMedia : public QObject
{
    Q_OBJECT

private slots:
    void missingFileFailsAtOnce()
    {
        QObject owner;
        MediaPlayer *player = MediaPlayer::create(&owner);
        QCOMPARE(player->parent(), &owner);
        player->setFileName(u"/nowhere/ring.amr"_s);
        QString error;
        QVERIFY(!player->open(&error));
        QVERIFY2(error.contains(u"/nowhere/ring.amr"_s), qPrintable(error));
        error.clear();
        QVERIFY(!player->play(&error));  // nothing is open
        QVERIFY(!error.isEmpty());
        // Stopping and closing what never opened is harmless.
        QVERIFY(player->stop(&error));
        QVERIFY(player->close(&error));
    }

    void folderIsNoSound()
    {
        QTemporaryDir dir;
        QObject owner;
        MediaPlayer *player = MediaPlayer::create(&owner);
        player->setFileName(dir.path());
        QString error;
        QVERIFY(!player->open(&error));
    }

    void factorySeam()
    {
        MediaPlayer::setFactory([](QObject *parent) { return new Silent(parent); });
        QObject owner;
        QVERIFY(dynamic_cast<Silent *>(MediaPlayer::create(&owner)));
        MediaPlayer::setFactory({});
        QVERIFY(!dynamic_cast<Silent *>(MediaPlayer::create(&owner)));
    }
};

QTEST_MAIN(TestPlatformMedia)
#include "tst_platform_media.moc"
