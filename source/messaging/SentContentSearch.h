#pragma once
// The search of the sent-content dialog, without the window: the date range read from the two
// date texts, and the statement over the user's packages in table message that the range gives.
// The dates are bound as "yyyy-MM-dd" texts, the start and the day after the end, so the end
// day is whole and the desktop's locale plays no part.

#include <QDate>
#include <QString>
#include <QVariantMap>

class Dataset;

namespace SentContentSearch {

enum class Range {
    None,            // both texts empty: no date limit
    Limited,         // both dates read
    StartMissing,    // "请指定查询的起始日期！"
    EndMissing,      // "请指定查询的截止日期！"
    StartUnreadable, // "所指定的查询起始日期格式不正确！"
    EndUnreadable,   // "所指定的查询截止日期格式不正确！"
    Inverted,        // "查询的起始日期不能晚于截止日期！"
};

// Reads the two date texts (trimmed) in format; *start and *end are set for Limited.
Range readRange(const QString &startText, const QString &endText, const QString &format, QDate *start,
                QDate *end);

// Gives dataset the statement of user's packages that are not marked deleted, newest BgnDate
// first, limited to [start, end] when both are valid; then opens it.
bool open(Dataset *dataset, const QString &user, const QDate &start = QDate(), const QDate &end = QDate());

}
