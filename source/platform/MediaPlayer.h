#pragma once
// Sound for slides: one file at a time, opened, played, stopped and closed by the window that
// shows the slide. The program plays through QtMultimedia; tests install a factory that makes a
// player which only records what it was asked to do.
//
// Opening checks the file synchronously; what the media framework finds wrong later (a format
// it cannot decode, a device that goes away) arrives through failed().

#include <QObject>
#include <QString>

#include <functional>

class MediaPlayer : public QObject
{
    Q_OBJECT

public:
    using Factory = std::function<MediaPlayer *(QObject *parent)>;

    // A new player owned by parent: the one the factory makes, else the QtMultimedia one.
    static MediaPlayer *create(QObject *parent);
    // Test seam; an empty factory restores the real player.
    static void setFactory(Factory factory);

    explicit MediaPlayer(QObject *parent = nullptr) : QObject(parent) {}

    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }

    // Each returns false with *error set when it failed.
    virtual bool open(QString *error) = 0;
    virtual bool play(QString *error) = 0;
    virtual bool stop(QString *error) = 0;
    virtual bool close(QString *error) = 0;

signals:
    void failed(const QString &error);

private:
    QString m_fileName;
};
