/*
 * Gives every caller the same report dataset on the login connection; the QPointer makes a
 * destroyed one be built anew at the next call.
 */
#include "SendReportQuery.h"

#include "Dataset.h"
#include "DataModule.h"

#include <QCoreApplication>
#include <QPointer>

using namespace Qt::StringLiterals;

Dataset *SendReportQrMsg()
{
    static QPointer<Dataset> dataset;
    if (!dataset) {
        dataset = new Dataset(QString::fromUtf16(LoginConnectionName), QCoreApplication::instance());
        dataset->setSql(u"select * from message where MsgState <> ' 删除'  order by ID desc"_s);
    }
    return dataset;
}
