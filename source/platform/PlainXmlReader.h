#pragma once
// A pull reader for the plain XML the services answer with: elements with attributes and
// namespace prefixes, text with the five named entities and character references, an XML
// declaration. It reads such a document several times faster than QXmlStreamReader and hands
// out the same tokens through the same calls, so one template reads with either.
//
// Anything beyond that (comments, CDATA sections, processing instructions, a document type,
// a raw carriage return, an entity in an attribute value, a name outside ASCII) and every
// well-formedness error make it stop with hasError(): the caller then reads the document again
// with QXmlStreamReader, which reads the rest of XML and words the error. It never accepts a
// document QXmlStreamReader refuses.
//
// Nothing here calls itself per level of the document, and elements nested deeper than MaxDepth
// stop it as well (isTooDeep()). So do a name, an attribute value or a tag longer, and more
// namespace declarations in scope, than XmlLimits allows: the caller's check of the document
// then refuses it with the same words on either path.

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>
#include <QXmlStreamReader>

#include "XmlLimits.h"

#include <optional>

class PlainXmlReader
{
public:
    using TokenType = QXmlStreamReader::TokenType;

    // The answers nest a handful of levels; a document nested far deeper is no answer of a
    // service, and every open element costs memory while it is read.
    static constexpr int MaxDepth = 256;

    explicit PlainXmlReader(QStringView document) : m_doc(document) {}

    // The text of an answer's bytes when this reader can take it: UTF-8 without a byte order
    // mark, its declaration (if any) naming UTF-8; nullopt otherwise, also for bytes that are
    // no UTF-8.
    static std::optional<QString> documentText(QByteArrayView bytes);

    TokenType readNext();
    TokenType tokenType() const { return m_type; }
    bool isStartElement() const { return m_type == QXmlStreamReader::StartElement; }
    bool isEndElement() const { return m_type == QXmlStreamReader::EndElement; }
    bool isEndDocument() const { return m_type == QXmlStreamReader::EndDocument; }
    bool atEnd() const { return m_type == QXmlStreamReader::EndDocument || m_type == QXmlStreamReader::Invalid; }
    bool hasError() const { return m_type == QXmlStreamReader::Invalid; }
    void raiseError(const QString & = QString()) { m_type = QXmlStreamReader::Invalid; }
    // The reader stopped at an element nested deeper than MaxDepth.
    bool isTooDeep() const { return m_tooDeep; }

    // The local name of the element started or ended; the characters read (entities resolved).
    QStringView name() const { return m_name; }
    QStringView text() const { return m_text; }
    // The start element carries an attribute named "nil" (any namespace) that says "true" or "1".
    bool isNil() const { return m_nil; }

    // As QXmlStreamReader's functions of the same names.
    bool readNextStartElement();
    void skipCurrentElement();
    QString readElementText(QXmlStreamReader::ReadElementTextBehaviour behaviour);

private:
    struct Open
    {
        QStringView qualifiedName;
        QStringView localName;
    };

    TokenType fail();
    bool readDeclaration();
    TokenType readStartTag();
    TokenType readEndTag();
    TokenType closeElement();
    TokenType readCharacters();
    static bool decodeEntity(QStringView entity, char16_t **out);
    bool readName(QStringView *qualified, QStringView *prefix, QStringView *local);
    bool skipSpace();
    bool prefixDeclared(QStringView prefix) const;

    QStringView m_doc;
    qsizetype m_pos = 0;
    TokenType m_type = QXmlStreamReader::NoToken;
    QStringView m_name;
    QStringView m_text;
    QString m_textBuffer;
    bool m_nil = false;
    bool m_rootDone = false;
    bool m_closeEmpty = false;  // the start tag ended "/>": its end element comes next
    bool m_tooDeep = false;
    QVarLengthArray<Open, 16> m_open;
    XmlLimits::NamespaceScope<char16_t> m_namespaces;
};
