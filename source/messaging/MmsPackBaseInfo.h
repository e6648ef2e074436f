#pragma once
// The MMS package handed to the compose window by the MMS editor and the MMS boxes.

#include <QByteArray>
#include <QString>

struct RMmspackBaseinfo
{
    QString AutoID = QStringLiteral("0");  // the MmsFiles row id; "0" before the package is stored
    QString PrdID;                         // the product the package was built for
    QString FileName;                      // hexadecimal package name followed by ".ems"
    int Size = 0;
    QString From;
    QString Title;                         // the subject
    QByteArray Stream;                     // the whole ".ems" text
    int FrameNum = 0;
    int SizeShow = 0;                      // bytes
};
