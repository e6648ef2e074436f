#pragma once
// The tokens a pull reader hands out inside the root element, as text to compare: "S:name" (with
// " nil" when the element says xsi:nil), "E:name" and "T:characters", a run of characters joined
// (readers may split one differently). For QXmlStreamReader and the quick PlainXmlReader alike.

#include "PlainXmlReader.h"

#include <QStringList>
#include <QXmlStreamReader>

namespace XmlTokens {

inline bool nilOf(const QXmlStreamReader &reader)
{
    for (const QXmlStreamAttribute &a : reader.attributes()) {
        if (a.name() == u"nil")
            return a.value() == u"true" || a.value() == u"1";
    }
    return false;
}

inline bool nilOf(const PlainXmlReader &reader)
{
    return reader.isNil();
}

// Reads to the end; *complete says whether the reader got there without an error.
template <class Reader>
QStringList read(Reader &reader, bool *complete)
{
    QStringList out;
    QString characters;
    int depth = 0;
    const auto flush = [&] {
        if (!characters.isEmpty())
            out << QStringLiteral("T:") + characters;
        characters.clear();
    };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            flush();
            out << QStringLiteral("S:") + reader.name().toString() + (nilOf(reader) ? QStringLiteral(" nil") : QString());
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            flush();
            out << QStringLiteral("E:") + reader.name().toString();
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (depth > 0)
                characters += reader.text();
            break;
        default:
            break;
        }
    }
    flush();
    *complete = !reader.hasError();
    return out;
}

}
