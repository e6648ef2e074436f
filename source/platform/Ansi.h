#pragma once
// The system's legacy code page is GBK: lengths, cuts and stored bytes of texts count in it,
// so every conversion between bytes and text goes through here.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace Ansi {
QByteArray toAnsi(const QString &text);
QString fromAnsi(QByteArrayView bytes);
// False when some character of the text has no GBK form (it would be stored as "?").
bool canEncode(const QString &text);
// Bytes the text takes in GBK (a Chinese character counts two).
int byteLength(const QString &text);
// The longest head of the text that fits in maxBytes GBK bytes; never splits a character.
QString leftBytes(const QString &text, int maxBytes);
}
