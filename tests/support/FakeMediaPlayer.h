#pragma once
// A sound player for tests: it plays nothing and records every call ("open <file>", "play",
// "stop", "close"), and can be told to fail opening a given file. install() makes every player
// the program creates one of these; the destructor of the installer restores the real one.

#include "MediaPlayer.h"

#include <QString>
#include <QStringList>

class FakeMediaPlayer : public MediaPlayer
{
    Q_OBJECT

public:
    explicit FakeMediaPlayer(QObject *parent = nullptr) : MediaPlayer(parent) {}

    bool open(QString *error) override;
    bool play(QString *error) override;
    bool stop(QString *error) override;
    bool close(QString *error) override;

    // Calls of every fake player, in order.
    static QStringList calls;
    // open() fails for a file whose name ends with this text.
    static QString failOpening;

    class Installer
    {
    public:
        Installer();
        ~Installer();
    };
};
