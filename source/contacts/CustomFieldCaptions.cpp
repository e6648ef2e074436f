/*
 * Reads and writes the captions of the four custom fields in the CustomerField table on a given
 * connection. load maps each row named standby1..standby4, in any letter case, to its number. save
 * updates a single row chosen by its exact name.
 */
#include "CustomFieldCaptions.h"

#include "Dataset.h"

using namespace Qt::StringLiterals;

namespace CustomFieldCaptions {

bool load(const QString &connectionName, QMap<int, QString> *captions, QString *error)
{
    // Cleared before the query, so a failed read leaves the map empty.
    captions->clear();
    Dataset ds(connectionName);
    ds.setSql(u"select * from customerfield order by fieldname"_s);
    if (!ds.open()) {
        if (error)
            *error = ds.lastError();
        return false;
    }
    for (bool more = ds.first(); more && !ds.eof(); more = ds.next()) {
        // Lowercased, so "StandBy2" and "STANDBY2" both map to 2. Rows with other names are
        // skipped. When two rows map to one number, the later one in name order replaces the
        // earlier in the map.
        const QString name = ds.asString(u"FieldName"_s).toLower();
        for (int n = 1; n <= 4; ++n) {
            if (name == u"standby%1"_s.arg(n))
                captions->insert(n, ds.asString(u"FieldCustomerCaption"_s));
        }
    }
    return true;
}

bool save(const QString &connectionName, const QString &fieldName, const QString &caption, QString *error)
{
    SqlCommand cmd(connectionName);
    // The name compares with its case, as the row was looked for; the first in name order.
    const bool ok = cmd.exec(u"UPDATE CustomerField SET FieldCustomerCaption = ? WHERE AutoID = "
                             u"(SELECT AutoID FROM CustomerField WHERE FieldName = ? COLLATE BINARY "
                             u"ORDER BY FieldName LIMIT 1)"_s,
                             QVariantList{caption, fieldName});
    if (!ok && error)
        *error = cmd.lastError();
    return ok;
}

}
