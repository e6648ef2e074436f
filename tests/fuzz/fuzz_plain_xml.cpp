// Any bytes as an answer, and as the text of a fragment inside a root element: whenever the
// quick reader reads a document to its end, QXmlStreamReader reads it too and hands out the
// same elements, names, nil marks and characters. The quick reader may give up on anything;
// it may never accept what QXmlStreamReader refuses, nor read it differently.

#include "PlainXmlReader.h"
#include "XmlLimits.h"
#include "XmlTokens.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

void compare(const QByteArray &bytes, const QString *text)
{
    bool quickComplete = false;
    bool streamComplete = false;
    QStringList quick;
    QStringList stream;
    if (text) {
        PlainXmlReader plain(*text);
        quick = XmlTokens::read(plain, &quickComplete);
        if (!quickComplete)
            return;
        QXmlStreamReader reader(*text);
        stream = XmlTokens::read(reader, &streamComplete);
    } else {
        const std::optional<QString> document = PlainXmlReader::documentText(bytes);
        if (!document)
            return;
        PlainXmlReader plain(*document);
        quick = XmlTokens::read(plain, &quickComplete);
        if (!quickComplete)
            return;
        QXmlStreamReader reader(bytes);
        stream = XmlTokens::read(reader, &streamComplete);
    }
    if (!streamComplete || quick != stream)
        std::abort();
}

// The markup check sees what the stream reader will parse: whatever pieces the bytes come in, it
// finds the same; and a document it passes never shows the stream reader a document type, an
// element past the attribute bound or a name or value past its length bound.
void checkMarkup(const QByteArray &bytes)
{
    using Problem = XmlLimits::MarkupCheck::Problem;
    XmlLimits::MarkupCheck whole;
    whole.feed(bytes);
    whole.feed(QByteArrayView());
    XmlLimits::MarkupCheck pieces;
    const qsizetype step = bytes.isEmpty() ? 1 : 1 + uchar(bytes.back()) % 7;
    for (qsizetype at = 0; at < bytes.size(); at += step)
        pieces.feed(QByteArrayView(bytes).sliced(at, std::min(step, bytes.size() - at)));
    pieces.feed(QByteArrayView());
    if (whole.problem() != pieces.problem())
        std::abort();
    if (whole.problem() != Problem::None)
        return;
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.tokenType() == QXmlStreamReader::DTD)
            std::abort();
        if (reader.isProcessingInstruction() && reader.processingInstructionTarget().size() > XmlLimits::MaxNameLength)
            std::abort();
        if (!reader.isStartElement())
            continue;
        if (reader.attributes().size() > XmlLimits::MaxAttributesPerElement
            || reader.qualifiedName().size() > XmlLimits::MaxNameLength)
            std::abort();
        for (const QXmlStreamAttribute &a : reader.attributes()) {
            if (a.qualifiedName().size() > XmlLimits::MaxNameLength || a.value().size() > XmlLimits::MaxAttributeValueLength)
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    compare(bytes, nullptr);
    checkMarkup(bytes);
    const QString fragment = u"<xmlPack>"_s + QString::fromUtf8(bytes) + u"</xmlPack>"_s;
    compare(QByteArray(), &fragment);
    return 0;
}
