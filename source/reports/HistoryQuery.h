#pragma once
// The per-number delivery history of one package, as the history service hands it out: pages
// of items from a position (minid) on, each reply naming where the next one starts (maxID).
// A plain class beside the history window, so the walk can be tested without a window.

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class HisSearchSoap;

// One number of the package, as the reply gives it.
struct HistoryItem
{
    QString phone;
    QString sendState;
    QString sendTime;
    QString doneTime;
    QString repErrCode;
    QString repState;
    QString repInfo;
};
// Pages of hundreds of items are moved, not copied item by item, when a list grows.
Q_DECLARE_TYPEINFO(HistoryItem, Q_RELOCATABLE_TYPE);

// The state as the list shows it: "1" 成功, "2" 失败, "10" 屏蔽, anything else 未知.
QString HistoryStateText(const QString &sendState);

// One reply of BatchQuery: a fragment of elements without a root.
struct HistoryReply
{
    // The service sends a few hundred items a page. Each item is kept, at some 170 bytes even
    // when empty, so a reply of nothing but empty items would take gigabytes within the
    // answer's size limit; a page of more than this is refused.
    static constexpr int MaxItems = 100'000;

    QString parseError;  // empty when the fragment was read
    std::optional<QString> errCode;
    std::optional<QString> errDesc;
    std::optional<QString> itemCount;
    std::optional<QString> maxID;
    QList<HistoryItem> items;
};

// Reads the reply as text: the "gb2312" its wrapper declares plays no part, so no character
// of the reply is lost on the way.
HistoryReply ReadHistoryReply(const QString &fragment);

class HistoryQuery
{
public:
    enum class End {
        Finished,   // a reply without items after others
        NoRecords,  // the first reply had no items and no position: "您目前还没有数据记录！"
        Refused,    // errCode not "0", with errDesc as text: "查询失败：" + text
        RefusedSilently,  // errCode not "0" without errDesc
        Failed,     // the call failed or the reply cannot be used: "查询异常：" + text
    };
    struct Result
    {
        End end = End::Finished;
        QString text;
    };

    // The credential the history service takes for every account.
    static const QString Credential;

    // The service client for one call; by default one client of the built-in history endpoint,
    // made with the query (from the session's settings), so that run() reads none of them and
    // may run on another thread.
    using ServiceFactory = std::function<std::shared_ptr<HisSearchSoap>()>;
    explicit HistoryQuery(ServiceFactory factory = {});

    // Asks for the package's items page by page until the service has no more, handing each
    // page's items to rowsRead as they come. Items already handed over stay handed over
    // whatever ends the walk.
    Result run(const QString &msgId, const std::function<void(QList<HistoryItem> &&)> &rowsRead);

    // The minid of every request sent by the last run, in order.
    const QList<int> &positionsSent() const { return m_positions; }

private:
    ServiceFactory m_factory;
    QList<int> m_positions;
};
