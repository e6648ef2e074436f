// Any text as a reply of the history service: the reader never crashes, and a walk that gets
// the same reply every time always ends (at most two requests: a position that does not move
// on ends it), handing over no more rows than the replies held.

#include "HistoryQuery.h"
#include "HistoryService.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

// The service of one walk: the same reply to every request, counted across the walk's calls.
class SameReply : public HisSearchSoap
{
public:
    SameReply(const QString &reply, int *calls) : m_reply(reply), m_calls(calls) {}
    int CountQuery(const QString &, const QString &, const QString &) override { return 0; }
    QString SingleQuery(const QString &, const QString &, const QString &, const QString &) override { return m_reply; }
    QString BatchQuery(const QString &, const QString &, const QString &, int, int) override
    {
        // A walk that does not end is the fault this target looks for.
        if (++*m_calls > 2)
            std::abort();
        return m_reply;
    }

private:
    QString m_reply;
    int *m_calls;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const HistoryReply reply = ReadHistoryReply(text);
    // Every row comes from an element of the text.
    if (reply.items.size() > text.count(u'<'))
        std::abort();

    int calls = 0;
    HistoryQuery query([&text, &calls] { return std::make_unique<SameReply>(text, &calls); });
    qsizetype rows = 0;
    const HistoryQuery::Result result = query.run(QStringLiteral("1"), [&rows](QList<HistoryItem> &&items) {
        rows += items.size();
    });
    if (rows > 2 * reply.items.size())
        std::abort();
    if (result.end == HistoryQuery::End::Failed && result.text.isEmpty())
        std::abort();
    return 0;
}
