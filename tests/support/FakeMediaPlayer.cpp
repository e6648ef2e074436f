/*
 * Fake players append each call to one shared static list, and open() can fail for a chosen file
 * name. Installer points the program's player factory at these fakes and hands it an empty factory
 * when destroyed. It clears the shared state at both ends, so one test's calls never reach the
 * next.
 */
#include "FakeMediaPlayer.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

QStringList FakeMediaPlayer::calls;
QString FakeMediaPlayer::failOpening;

bool FakeMediaPlayer::open(QString *error)
{
    calls.append(u"open "_s + QFileInfo(fileName()).fileName());
    // The match is on the end of the full path, so "b.wav" also fails "ab.wav". The failed open is
    // still recorded.
    if (!failOpening.isEmpty() && fileName().endsWith(failOpening)) {
        if (error)
            *error = u"cannot open "_s + QFileInfo(fileName()).fileName();
        return false;
    }
    return true;
}

bool FakeMediaPlayer::play(QString *)
{
    calls.append(u"play"_s);
    return true;
}

bool FakeMediaPlayer::stop(QString *)
{
    calls.append(u"stop"_s);
    return true;
}

bool FakeMediaPlayer::close(QString *)
{
    calls.append(u"close"_s);
    return true;
}

FakeMediaPlayer::Installer::Installer()
{
    calls.clear();
    failOpening.clear();
    MediaPlayer::setFactory([](QObject *parent) { return new FakeMediaPlayer(parent); });
}

FakeMediaPlayer::Installer::~Installer()
{
    MediaPlayer::setFactory({});
    calls.clear();
    failOpening.clear();
}
