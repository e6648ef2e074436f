#pragma once
// What every reader of XML from outside (workbooks, service answers, holiday files, MMS packages,
// the menu file) refuses before a parser spends its time on it. None of these formats carries a
// document type: one could declare entities, and Qt's stream reader bounds the size of one
// entity but not how often it is used, so a few kilobytes expand to gigabytes. And both XML
// readers compare each new attribute of an element with all earlier ones, so the work on one
// start tag grows with the square of its attributes.
//
// MarkupCheck is a linear pass over the raw document, fed in the pieces the parser gets, that
// finds both before the parser has been given the piece that holds them.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

#include <optional>

namespace XmlLimits {

// Real files carry a handful of attributes on an element (a workbook's <sheet> four, a cell
// three, a holiday four); a few hundred is generous for any writer and still keeps the pairwise
// comparison of one tag cheap.
constexpr int MaxAttributesPerElement = 256;

// An XML declaration names a version, an encoding and standalone: well under a hundred bytes.
// A longer one is no declaration a writer made, and a reader looking for its end must not read
// the whole document to find it.
constexpr qsizetype MaxDeclarationBytes = 512;

QString doctypeText(); // the document declares a document type
QString tooManyAttributesText(); // an element has more than MaxAttributesPerElement attributes
QString declarationTooLongText(); // the XML declaration runs past MaxDeclarationBytes

class MarkupCheck
{
public:
    enum class Problem
    {
        None,
        Doctype,
        TooManyAttributes,
        DeclarationTooLong
    };

    // The next piece of the document as bytes, in the encoding the document declares (or
    // UTF-8/UTF-16 by its start, as the stream reader tells). Returns the first problem met, also
    // on every later call.
    Problem feed(QByteArrayView bytes);
    // The next piece of a document already turned into text.
    Problem feed(QStringView text);

    Problem problem() const { return m_problem; }
    // Empty without a problem.
    QString problemText() const;
    // Units (bytes or UTF-16 units) looked at so far; each is looked at once.
    qint64 scanned() const { return m_scanned; }

private:
    enum class State
    {
        Start, // nothing read yet: an XML declaration may follow
        Declaration, // inside the XML declaration
        Text,
        Open, // just after '<'
        Bang, // after "<!": a comment, CDATA section, document type or other declaration
        Tag, // a start tag
        Skip, // an end tag or other markup, up to '>'
        Comment,
        Cdata,
        Instruction,
    };

    template <class Unit> Problem scan(const Unit *units, qsizetype size);
    template <class Unit>
    qsizetype skipPast(const Unit *units, qsizetype from, qsizetype size, char16_t unit, State then);
    bool decodeFirst(QByteArrayView bytes);

    State m_state = State::Start;
    Problem m_problem = Problem::None;
    qint64 m_scanned = 0;
    qsizetype m_declarationBytes = 0;
    int m_attributes = 0;
    char16_t m_quote = 0;
    int m_run = 0; // closing characters of a comment, CDATA section or instruction seen
    char m_bang[8] = {}; // the characters after "<!" up to the kind of markup
    int m_bangSize = 0;
    bool m_bomChecked = false;
    bool m_encodingKnown = false;
    QByteArray m_head; // the bytes before the declaration ends, while the encoding is open
    std::optional<QStringDecoder> m_decoder;
    qsizetype m_undecoded = 0; // bytes of the declaration read before the decoder takes over
};

// The whole document at once: empty when it may be parsed, else the reason it may not.
QString documentProblem(QByteArrayView document);
QString documentProblem(QStringView document);

} // namespace XmlLimits
