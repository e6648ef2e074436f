#pragma once
// Turns an MMS package (".ems") back into one file per part and a SMIL presentation in the temp
// folder of the program folder, for the editor, the preview and the compose window.
//
// A package is checked whole (well-formed, no document type, Base64, part names, size, no more
// slides and parts than the editor makes) before any file is written, so a damaged or hostile
// package writes nothing.

#include "MmsSlide.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

struct MmsPackagePart
{
    QString tag;          // "img", "text", "audio" or "video"
    QString extension;    // the src attribute, checked safe
    QByteArray content;
};

struct MmsPackageSlide
{
    QString duration;     // the dur attribute as written ("5000ms")
    QList<MmsPackagePart> parts;
};

struct MmsPackageContent
{
    QString from;
    QString subject;
    QList<MmsPackageSlide> slides;
};

class MmsPackageUnpacker
{
public:
    explicit MmsPackageUnpacker(const QString &programFolder);

    QString tempFolder() const { return m_tempFolder; }

    // Reads and checks a whole package text. Elements the format does not know are skipped.
    static bool parse(QByteArrayView text, MmsPackageContent *content, QString *error);

    // Decodes the package file into part files and a SMIL file in the temp folder and returns
    // the SMIL file's name (without folder); from() and subject() then hold the package's.
    // A slide's duration text is copied to the SMIL unchanged. Returns an empty text with
    // *error set when the package is refused; nothing is written then.
    QString unpackToSmil(const QString &packagePath, QString *error = nullptr);

    // unpackToSmil and then the slides read back from its SMIL file; a package with a
    // duration the slide reader would refuse is refused before anything is written.
    bool unpackSlides(const QString &packagePath, QList<MmsSlide> *slides, QString *error = nullptr);

    QString from() const { return m_from; }
    QString subject() const { return m_subject; }
    // Bare names of the part files written, in order, over every unpack of this instance.
    QStringList fileList() const { return m_fileList; }
    // The files the last unpack wrote (parts and SMIL file), each once, with their folder; the
    // one who shows them removes them when they are no longer shown (UnpackedFiles).
    QStringList writtenPaths() const { return m_written; }

private:
    QString unpack(const QString &packagePath, bool checkDurations, QString *error);
    bool load(const QString &packagePath, MmsPackageContent *content, QString *unpackName, QString *error) const;
    QString write(const MmsPackageContent &content, const QString &unpackName, QString *error);

    QString m_tempFolder;
    QString m_from;
    QString m_subject;
    QStringList m_fileList;
    QStringList m_written;
};
