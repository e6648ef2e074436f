#pragma once
// Builds one MMS package (".ems"): the sender, the subject and, slide by slide, every part as a
// Base64 line. Used by the editor for saving and exporting; one instance builds one package at
// a time.

#include "MmsPackageFormat.h"

#include <QByteArray>
#include <QList>
#include <QString>

class MmsPackageBuilder
{
public:
    void setFrom(const QString &from) { m_from = from; }
    void setSubject(const QString &subject) { m_subject = subject; }
    QString from() const { return m_from; }
    QString subject() const { return m_subject; }

    // Starts a new package with the sender and subject as they are now; returns its name
    // (without ".ems"), taken from the clock.
    QString begin();
    // Appends a slide; returns the place where its parts are inserted.
    int addSlide(int seconds);
    // Inserts a part at the place returned by addSlide or by the previous addPart and returns
    // the next place. A text part takes the text itself (stored in GBK), the other kinds a file
    // path, read whole. Returns -1 with *error set, inserting nothing, when the file cannot be
    // read or its extension is not one a package may carry.
    int addPart(int position, const QString &value, MmsPartKind kind, QString *error = nullptr);

    // Raw bytes of all parts added since begin().
    qint64 realSize() const { return m_realSize; }
    QString packageName() const { return m_name; }

    // The complete package text, closing lines included.
    QByteArray packageText() const;
    // Writes the package to the folder (one trailing separator is ignored) as the package name
    // followed by ".ems", replacing an existing file. Returns the bytes written, -1 on failure;
    // *text (when given) receives what was written.
    qint64 save(const QString &folder, QString *error = nullptr, QByteArray *text = nullptr) const;

private:
    QString m_from;
    QString m_subject;
    QString m_name;
    QList<QByteArray> m_lines;
    qint64 m_realSize = 0;
};
