/*
 * Makes the players for slide sounds: create returns the player of an installed factory, or else a
 * QtMediaPlayer. That player builds its QMediaPlayer and QAudioOutput as its own children on the
 * first successful open and reuses them for later files. It passes the media framework's errors on
 * through failed().
 */
#include "MediaPlayer.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

MediaPlayer::Factory &factory()
{
    // One factory for the process; it is empty until setFactory installs one.
    static MediaPlayer::Factory f;
    return f;
}

// The QtMultimedia player. The media objects are made at the first open, so a window that never
// plays a sound never starts the media framework.
class QtMediaPlayer final : public MediaPlayer
{
public:
    explicit QtMediaPlayer(QObject *parent) : MediaPlayer(parent) {}

    bool open(QString *error) override
    {
        const QFileInfo info(fileName());
        if (!info.isFile() || !info.isReadable()) {
            if (error)
                *error = u"Cannot open the sound file %1."_s.arg(fileName());
            return false;
        }
        if (!m_player) {
            m_player = new QMediaPlayer(this);
            m_output = new QAudioOutput(this);
            m_player->setAudioOutput(m_output);
            connect(m_player, &QMediaPlayer::errorOccurred, this,
                    [this](QMediaPlayer::Error, const QString &text) { emit failed(text); });
        }
        // A relative name is made absolute before it becomes a file URL.
        m_player->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
        return true;
    }

    bool play(QString *error) override
    {
        // After close the source is empty, so play refuses until open is called again.
        if (!m_player || m_player->source().isEmpty()) {
            if (error)
                *error = u"No sound file is open."_s;
            return false;
        }
        m_player->play();
        return true;
    }

    bool stop(QString *) override
    {
        if (m_player)
            m_player->stop();
        return true;
    }

    bool close(QString *) override
    {
        if (m_player) {
            m_player->stop();
            // Clearing the source is what makes a later play fail until the next open.
            m_player->setSource(QUrl());
        }
        return true;
    }

private:
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
};

} // namespace

MediaPlayer *MediaPlayer::create(QObject *parent)
{
    if (factory())
        return factory()(parent);
    return new QtMediaPlayer(parent);
}

void MediaPlayer::setFactory(Factory f)
{
    factory() = std::move(f);
}
