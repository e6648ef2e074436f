#pragma once
// Package rows of user "u1" in table message, as submissions leave them: one every 937 s from
// 2010-01-01 on, every tenth at midnight (its date shows alone), every fiftieth marked deleted.
// Written in one transaction on the named connection.

#include "Dataset.h"

#include <QDateTime>
#include <QSqlDatabase>

#include <cstdio>

inline bool insertPackages(const QString &conn, int count)
{
    using namespace Qt::StringLiterals;
    SqlTransaction tx(QSqlDatabase::database(conn));
    SqlCommand packages(conn);
    packages.prepare(u"insert into message (ID, UD, PrdID, PrdName, MsgBody, TelNum, MsgState, BgnDate, EndDate, PutDate) "
                     "values (?, 'u1', 1001, '行业短信', ?, 100, ?, ?, ?, ?)"_s);
    const QDateTime base(QDate(2010, 1, 1), QTime(8, 0));
    for (int i = 0; i < count; ++i) {
        const QDateTime start = i % 10 == 0 ? QDateTime(base.date().addDays(i / 40), QTime(0, 0))
                                            : base.addSecs(qint64(i) * 937);
        const QString when = start.toString(u"yyyy-MM-dd HH:mm:ss"_s);
        packages.bind(0, u"M%1"_s.arg(i, 12, 10, QChar(u'0')));
        packages.bind(1, u"尊敬的客户您好，第%1期活动将于本周末开始，欢迎光临，回复TD退订。"_s.arg(i));
        packages.bind(2, i % 50 == 0 ? u"删除"_s : u"提交"_s);
        packages.bind(3, when);
        packages.bind(4, when);
        packages.bind(5, when);
        if (!packages.exec()) {
            std::fprintf(stderr, "package insert failed: %s\n", qPrintable(packages.lastError()));
            return false;
        }
    }
    return tx.commit();
}
