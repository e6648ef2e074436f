#pragma once
// Reading an element's text, or past an element, with its nesting bounded. QXmlStreamReader's
// readElementText calls itself once for every level of child elements, so a document nested a
// hundred thousand deep overflows the stack; skipCurrentElement reads any depth and keeps every
// open element. These read the same as those two calls (IncludeChildElements) without
// recursion, and stop with raiseError(tooDeep) at a child nested deeper than maxNesting below
// the current element. They serve QXmlStreamReader and PlainXmlReader alike.

#include <QString>
#include <QXmlStreamReader>

namespace XmlNesting {

// At a start element: its text with that of every child element; at the end the reader stands
// on the element's end. On an error (the reader's or the nesting) the text read so far.
template <class Reader>
QString elementText(Reader &xml, int maxNesting, const QString &tooDeep)
{
    if (!xml.isStartElement())
        return QString();
    QString result;
    int nested = 0;
    for (;;) {
        switch (xml.readNext()) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            result.append(xml.text());
            break;
        case QXmlStreamReader::EndElement:
            if (nested == 0)
                return result;
            --nested;
            break;
        case QXmlStreamReader::StartElement:
            if (++nested > maxNesting) {
                xml.raiseError(tooDeep);
                return result;
            }
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            break;
        default:
            return result;  // Invalid: the reader's own error stands
        }
    }
}

// At a start element: reads up to and including its end element. False on an error.
template <class Reader>
bool skipElement(Reader &xml, int maxNesting, const QString &tooDeep)
{
    if (!xml.isStartElement())
        return true;
    int nested = 0;
    for (;;) {
        switch (xml.readNext()) {
        case QXmlStreamReader::EndElement:
            if (nested == 0)
                return true;
            --nested;
            break;
        case QXmlStreamReader::StartElement:
            if (++nested > maxNesting) {
                xml.raiseError(tooDeep);
                return false;
            }
            break;
        case QXmlStreamReader::Invalid:
        case QXmlStreamReader::EndDocument:
            return false;
        default:
            break;
        }
    }
}

} // namespace XmlNesting
