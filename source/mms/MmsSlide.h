#pragma once
// One slide of an MMS: how long it shows, its picture (or video) and sound files and its text.

#include "MmsPackageFormat.h"

#include <QString>

struct MmsSlide
{
    int duration = 120;    // seconds
    QString pictureFile;   // ".jpg", ".gif" or a ".3gp" video; stored trimmed
    QString soundFile;     // ".mid", ".amr"; stored trimmed
    QString text;          // as entered, not trimmed

    bool isEmpty() const
    {
        return pictureFile.isEmpty() && soundFile.isEmpty() && MmsPackageFormat::isBlank(text);
    }
    bool operator==(const MmsSlide &) const = default;
};
