// Any bytes as a service answer: the reader either returns an answer or raises SoapError;
// it never crashes, hangs or throws anything else, also when the fields are read. Read as a
// submission answer, it is accepted only with a State and, when accepted, a usable id; every
// text it hands on is cut for showing.

#include "ShownText.h"
#include "SmsSubmitService.h"
#include "SoapClient.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

void readFields(const SoapNode &node, int depth)
{
    if (depth > 100)
        std::abort();
    for (const SoapNode &child : node.children) {
        try {
            node.childInt(child.name);
        } catch (const SoapError &) {
        }
        try {
            node.childByte(child.name);
        } catch (const SoapError &) {
        }
        try {
            node.childDateTime(child.name);
        } catch (const SoapError &) {
        }
        (void)node.childText(child.name);
        readFields(child, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (int status : {200, 500}) {
        try {
            const SoapNode answer = SoapClient::parseAnswer(bytes, status, u"Login"_s);
            if (answer.name != u"LoginResponse")
                std::abort();
            readFields(answer, 0);
        } catch (const SoapError &e) {
            if (e.message().isEmpty())
                std::abort();
        }
    }
    try {
        const SoapNode answer = SoapClient::parseAnswer(bytes, 200, u"g_Submit"_s);
        if (const SoapNode *result = soapResult(answer, u"g_Submit"_s)) {
            const CSubmitState state = readSubmitState(*result);
            if (!result->child(u"State"))
                std::abort();
            if (state.State == 0
                && (state.MsgID.isEmpty() || state.MsgID.size() > MaxMsgIdLength || state.MsgID.contains(u' ')))
                std::abort();
            if (state.MsgState.size() > ShownText::MaxLength)
                std::abort();
        }
    } catch (const SoapError &e) {
        if (e.message().isEmpty() || e.message().size() > ShownText::MaxLength)
            std::abort();
    }
    return 0;
}
