#pragma once
// Every file the user picks (a picture, a sound, a text, a table, a package, a database to
// restore) and every file of the program's own is opened here, and read here where it is read
// whole: opened without waiting on it, taken only when it is a regular file, and refused before
// any of it is read when it is larger than its reader's limit. A FIFO would hold the reading
// thread until something writes into it, and a device such as /dev/zero never ends.

#include "SaveFile.h"

#include <QByteArray>
#include <QString>

class QFile;
class QWidget;

namespace PickedFile {

enum class Opened
{
    Open,
    Missing, // the open said ENOENT, and only then
    Failed
};

// Opens path read-only for file without blocking on it (O_NONBLOCK, dropped again once the
// opened file is known to be regular): a FIFO, a device, a socket or a folder, also one reached
// through a link, is refused with what it is. *error then holds the refusal naming the file.
// The file is open on the descriptor that was looked at, so it no longer knows its name
// (fileName() is empty): name it by path.
Opened openRegular(const QString &path, QFile *file, QString *error);

// A read of up to this many bytes is quick enough to make on the window thread; a larger one
// goes to a thread of its own with the user's input held (readHeld).
inline constexpr qint64 WindowThreadReadBytes = 256 * 1024;

// Empty when path is a regular file of at most maxBytes; else why it is not read, in the
// windows' words, naming the file (and the limit, when it is too large). Nothing is read.
// *size, when given, receives the file's size.
QString refusal(const QString &path, qint64 maxBytes, qint64 *size = nullptr);

// Reads the picked file whole, refused as refusal() says; a file that grows past maxBytes while
// it is read is refused too, not cut.
bool read(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error);

// read(), made on a thread of its own with owner's input held when the file is larger than
// WindowThreadReadBytes. False with an empty *error when owner's window was closed meanwhile:
// nobody is left to take the text.
bool readHeld(QWidget *owner, const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error);

// A byte count as the refusals write it: "48 MB", "256 KB", "100 字节".
QString sizeText(qint64 bytes);

// How many bytes were read through this reader and readFileBlocks in this process so far: a
// measure of work that does not depend on the machine's speed.
qint64 bytesRead();
void countBytesRead(qint64 bytes);

} // namespace PickedFile
