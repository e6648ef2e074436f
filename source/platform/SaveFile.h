#pragma once
#include <QByteArray>
#include <QString>

// Every file the program writes goes through here: written under a temporary name and renamed
// into place once complete, so a failure leaves the old file whole.
bool saveFileWhole(const QString &path, const QByteArray &bytes, QString *error = nullptr);
