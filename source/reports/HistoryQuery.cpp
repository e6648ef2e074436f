#include "HistoryQuery.h"

#include "HistoryService.h"
#include "PlainXmlReader.h"
#include "XmlLimits.h"
#include "XmlNesting.h"

#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

const QString HistoryQuery::Credential = u"qorvandelum"_s;

QString HistoryStateText(const QString &sendState)
{
    if (sendState == u"1")
        return u"成功"_s;
    if (sendState == u"2")
        return u"失败"_s;
    if (sendState == u"10")
        return u"屏蔽"_s;
    return u"未知"_s;
}

namespace {

// Below a field of an item nothing is nested in a reply the service sends; a reply nested far
// deeper is refused before it costs more than a little memory.
constexpr int MaxNesting = PlainXmlReader::MaxDepth;

const QString &tooDeepText()
{
    // Made once: it is passed for every element read.
    static const QString text = u"应答的元素嵌套超过%1层"_s.arg(MaxNesting);
    return text;
}

template <class Reader>
QString elementText(Reader &xml)
{
    return XmlNesting::elementText(xml, MaxNesting, tooDeepText());
}

template <class Reader>
void skipElement(Reader &xml)
{
    XmlNesting::skipElement(xml, MaxNesting, tooDeepText());
}

template <class Reader>
void readItem(Reader &xml, HistoryItem *item)
{
    QString HistoryItem::*const fields[] = {&HistoryItem::phone,      &HistoryItem::sendState, &HistoryItem::sendTime,
                                            &HistoryItem::doneTime,   &HistoryItem::repErrCode, &HistoryItem::repState,
                                            &HistoryItem::repInfo};
    static const QStringView names[] = {u"phone", u"sendState", u"sendTime", u"doneTime", u"repErrCode", u"repState", u"RepInfo"};
    constexpr size_t count = std::size(fields);
    bool seen[count] = {};
    size_t expected = 0;  // the service sends the fields in this order: the next one is tried first
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        const QString text = elementText(xml);
        for (size_t k = 0; k < count; ++k) {
            const size_t i = (expected + k) % count;
            // The first element of a name counts, as a lookup by name finds it.
            if (name == names[i]) {
                if (!seen[i]) {
                    seen[i] = true;
                    item->*fields[i] = text;
                }
                expected = i + 1;
                break;
            }
        }
    }
}

// An integer written in decimal digits, optionally signed and surrounded by blanks.
std::optional<int> decimal(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int value = text->trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

template <class Reader>
void readReply(Reader &xml, HistoryReply &reply)
{
    auto once = [&xml](std::optional<QString> &field) {
        const QString text = elementText(xml);
        if (!field)
            field = text;
    };
    bool listRead = false;
    if (xml.readNextStartElement()) {
        while (xml.readNextStartElement()) {
            const QStringView name = xml.name();
            if (name == u"errCode") {
                once(reply.errCode);
            } else if (name == u"errDesc") {
                once(reply.errDesc);
            } else if (name == u"itemCount") {
                once(reply.itemCount);
            } else if (name == u"maxID") {
                once(reply.maxID);
            } else if (name == u"itemlist" && !listRead) {
                listRead = true;
                while (xml.readNextStartElement()) {
                    if (reply.items.size() >= HistoryReply::MaxItems) {
                        reply.parseError = u"应答的条目超过%1条"_s.arg(HistoryReply::MaxItems);
                        reply.items.clear();
                        xml.raiseError(reply.parseError);
                        return;
                    }
                    HistoryItem item;
                    readItem(xml, &item);
                    reply.items.append(std::move(item));
                }
            } else {
                skipElement(xml);
            }
        }
    }
    // Whatever follows must still be well-formed.
    while (!xml.atEnd() && !xml.hasError())
        xml.readNext();
}

} // namespace

HistoryReply ReadHistoryReply(const QString &fragment)
{
    // A plain reply (every one the service sends) is read by the quick reader; anything else by
    // QXmlStreamReader, which also words what is wrong.
    {
        HistoryReply reply;
        const QString document = u"<xmlPack>"_s + fragment + u"</xmlPack>"_s;
        PlainXmlReader xml(document);
        readReply(xml, reply);
        // A page past the item bound is refused as it is: read again it would only come to the same.
        if (!xml.hasError() || !reply.parseError.isEmpty())
            return reply;
    }
    HistoryReply reply;
    if (const QString problem = XmlLimits::documentProblem(fragment); !problem.isEmpty()) {
        reply.parseError = u"应答不是有效的XML：%1"_s.arg(problem);
        return reply;
    }
    QXmlStreamReader xml(u"<?xml version=\"1.0\" encoding=\"gb2312\" ?><xmlPack>"_s + fragment + u"</xmlPack>"_s);
    readReply(xml, reply);
    if (xml.error() == QXmlStreamReader::CustomError)
        reply.parseError = xml.errorString();
    else if (xml.hasError())
        reply.parseError = u"应答不是有效的XML（第%1行第%2列）：%3"_s.arg(xml.lineNumber()).arg(xml.columnNumber()).arg(xml.errorString());
    return reply;
}

HistoryQuery::HistoryQuery(ServiceFactory factory)
    : m_factory(std::move(factory))
{
    if (!m_factory) {
        std::shared_ptr<HisSearchSoap> service = GetHisSearchSoap(false, QString());
        m_factory = [service] { return service; };
    }
}

HistoryQuery::Result HistoryQuery::run(const QString &msgId, const std::function<void(QList<HistoryItem> &&)> &rowsRead)
{
    m_positions.clear();
    int minid = 0;
    int itemCount = -1;
    bool first = true;
    while (itemCount != 0) {
        QString text;
        try {
            m_positions.append(minid);
            text = m_factory()->BatchQuery(Credential, Credential, msgId, 1, minid);
        } catch (const SoapError &e) {
            return {End::Failed, e.message()};
        } catch (const std::exception &e) {
            return {End::Failed, QString::fromLocal8Bit(e.what())};
        }

        HistoryReply reply = ReadHistoryReply(text);
        if (!reply.parseError.isEmpty())
            return {End::Failed, reply.parseError};
        if (reply.errCode != u"0"_s) {
            if (reply.errDesc)
                return {End::Refused, *reply.errDesc};
            return {End::RefusedSilently, QString()};
        }
        const std::optional<int> count = decimal(reply.itemCount);
        if (!count)
            return {End::Failed, reply.itemCount ? u"应答中的 itemCount 不是十进制数：%1"_s.arg(*reply.itemCount)
                                                 : u"应答中没有 itemCount"_s};
        itemCount = *count;
        const std::optional<int> maxId = decimal(reply.maxID);
        if (reply.maxID && !maxId)
            return {End::Failed, u"应答中的 maxID 不是十进制数：%1"_s.arg(*reply.maxID)};
        const int sent = minid;
        if (maxId)
            minid = *maxId;

        if (itemCount < 1) {
            if (first && minid == 0)
                return {End::NoRecords, QString()};
            return {End::Finished, QString()};
        }
        if (!reply.items.isEmpty())
            rowsRead(std::move(reply.items));
        // The next page starts where this one ended; a position that does not move on would
        // ask for the same page for ever.
        if (!maxId)
            return {End::Failed, u"应答中没有 maxID"_s};
        if (*maxId <= sent)
            return {End::Failed, u"应答中的 maxID（%1）没有超过请求的 minid（%2）"_s.arg(*maxId).arg(sent)};
        first = false;
    }
    return {End::Finished, QString()};
}
