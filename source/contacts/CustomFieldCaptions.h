#pragma once
// The captions the user gives the four custom member fields (table CustomerField, rows
// StandBy1..StandBy4).

#include <QMap>
#include <QString>

namespace CustomFieldCaptions {

// Caption by field number 1..4, for the rows that exist; false with *error when the table
// cannot be read.
bool load(const QString &connectionName, QMap<int, QString> *captions, QString *error);
// Writes the caption of an existing row named exactly fieldName; a missing row writes nothing
// and is no error.
bool save(const QString &connectionName, const QString &fieldName, const QString &caption, QString *error);

}
