#pragma once
// The stored phrases and their types (tables Phrase and PhraseType), as the phrase manager and
// the phrase picker use them. Every name and text is a bound parameter; a phrase is addressed
// by its ID, so one of two equal phrases can be changed alone.

#include <QObject>
#include <QString>
#include <QStringList>

class Dataset;

class PhraseBook : public QObject
{
    Q_OBJECT
public:
    // connectionName: the login window's connection unless another is named.
    explicit PhraseBook(const QString &connectionName = QString(), QObject *parent = nullptr);

    QString connectionName() const { return m_connectionName; }

    // The type names in name order; empty with *error set when they cannot be read.
    QStringList types(QString *error = nullptr) const;
    // A type name that exists already (compared without case) is refused by the table.
    bool addType(const QString &name, QString *error);
    // The type goes with all its phrases, in one transaction.
    bool deleteType(const QString &name, QString *error);

    // The phrase list the grids show: every phrase, or those of one type. The first row is
    // current after a load.
    Dataset *phrases() const { return m_phrases; }
    bool showAll(QString *error = nullptr);
    bool showType(const QString &type, QString *error = nullptr);
    bool reload(QString *error = nullptr);

    // The current row of phrases(): its text, and changes addressed by its ID. addPhrase
    // appends the new row to the list and makes it current.
    QString currentText() const;
    bool hasCurrent() const;
    bool addPhrase(const QString &type, const QString &text, QString *error);
    bool updateCurrent(const QString &text, QString *error);
    bool deleteCurrent(QString *error);

    // The phrase as the delete question shows it: whole below 9 bytes, else its first 8 bytes
    // (whole characters) and "...".
    static QString shortText(const QString &phrase);

private:
    bool open(QString *error);

    QString m_connectionName;
    Dataset *m_phrases;
};
