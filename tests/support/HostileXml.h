#pragma once
// XML every reader of outside files and answers must refuse before it parses: a document type
// whose one entity, used over and over, expands to far more than the document holds, and an
// element with more attributes than any writer gives one.

#include "XmlLimits.h"

#include <QByteArray>
#include <QByteArrayView>

namespace HostileXml {

// "<!DOCTYPE root [<!ENTITY e "xxx…">]>", the entity 4,000 characters long.
inline QByteArray doctype(QByteArrayView root)
{
    return "<!DOCTYPE " + root.toByteArray() + " [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]>";
}

// That entity used `uses` times: a thousand uses stand for four million characters.
inline QByteArray entityUses(int uses = 1000)
{
    return QByteArray("&e;").repeated(uses);
}

// ` a0="1" a1="1" …`: `count` distinct attributes.
inline QByteArray attributes(int count)
{
    QByteArray out;
    out.reserve(count * 10);
    for (int i = 0; i < count; ++i)
        out += " a" + QByteArray::number(i) + "=\"1\"";
    return out;
}

// One more than an element may carry.
inline QByteArray tooManyAttributes()
{
    return attributes(XmlLimits::MaxAttributesPerElement + 1);
}

} // namespace HostileXml
