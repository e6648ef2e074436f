#pragma once
// The texts of the boxes Dialogs has shown since the last reset, in order.

#include "Dialogs.h"

#include <QStringList>

inline QStringList shownTexts()
{
    QStringList texts;
    for (const Dialogs::Record &r : Dialogs::shown())
        texts << r.text;
    return texts;
}
