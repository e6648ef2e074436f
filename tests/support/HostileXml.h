#pragma once
// XML every reader of outside files and answers must refuse before it parses: a document type
// whose one entity, used over and over, expands to far more than the document holds, an
// element with more attributes than any writer gives one, and more namespace declarations in
// scope than any writer makes.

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

// ` xmlns:p0="urn:0" xmlns:p1="urn:1" …`: `count` namespace declarations.
inline QByteArray declarations(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += " xmlns:p" + QByteArray::number(i) + "=\"urn:" + QByteArray::number(i) + '"';
    return out;
}

// Elements e nested `levels` deep, each declaring `each` prefixes (p0, p1, … again on every
// level), the innermost holding `inner`.
inline QByteArray nestedDeclarations(int levels, int each, const QByteArray &inner = QByteArray())
{
    return QByteArray("<e" + declarations(each) + '>').repeated(levels) + inner + QByteArray("</e>").repeated(levels);
}

} // namespace HostileXml
