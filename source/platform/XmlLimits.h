#pragma once
// What every reader of XML from outside (workbooks, service answers, holiday files, MMS packages,
// the menu file) refuses before a parser spends its time on it. None of these formats carries a
// document type: one could declare entities, and Qt's stream reader bounds the size of one
// entity but not how often it is used, so a few kilobytes expand to gigabytes. And both XML
// readers compare each new attribute of an element with all earlier ones, so the work on one
// start tag grows with the square of its attributes.
//
// Counts alone do not bound a reader: one name, one attribute value or one start tag can be as
// long as the whole part, and a reader holds each whole while it reads it. Every prefixed name is
// looked up among the namespace declarations in scope, so thousands of declarations make every
// element cost thousands of comparisons.
//
// MarkupCheck is a linear pass over the raw document, fed in the pieces the parser gets, that
// finds all of these before the parser has been given the piece that holds them.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace XmlLimits {

// Real files carry a handful of attributes on an element (a workbook's <sheet> four, a cell
// three, a holiday four); a few hundred is generous for any writer and still keeps the pairwise
// comparison of one tag cheap.
constexpr int MaxAttributesPerElement = 256;

// An XML declaration names a version, an encoding and standalone: well under a hundred bytes.
// A longer one is no declaration a writer made, and a reader looking for its end must not read
// the whole document to find it.
constexpr qsizetype MaxDeclarationBytes = 512;

// Lengths are counted in UTF-16 units, as both readers hold text, so that a document reads the
// same on either; in UTF-8 a character of four bytes counts two.

// Names in these formats are a word or two ("sheetData", "soap:Envelope"). Qt's stream reader
// refuses a name past 4,096 characters; both readers refuse one past this, well below it, so an
// answer is never good on one path and damaged on the other.
constexpr qsizetype MaxNameLength = 1024;

// An attribute holds a reference, a style index, a namespace URI, a number format (at most 255
// characters in a spreadsheet) or a caption: a few hundred characters at most.
constexpr qsizetype MaxAttributeValueLength = 8 * 1024;

// A whole start tag, from '<' to '>'. The real ones are well under a kilobyte; the bound keeps a
// reader from holding a tag that runs for the rest of the part.
constexpr qsizetype MaxTagLength = 64 * 1024;

// Namespace declarations in scope at one point of the document. A workbook part declares a dozen,
// an answer three or four; past this the document is refused, so that resolving a prefix stays cheap.
constexpr int MaxNamespacesInScope = 256;

// The UTF-16 units that UTF-8 text stands for, whole characters assumed.
qsizetype utf16Length(QByteArrayView utf8);
// UTF-8 text stands for more than maxUnits UTF-16 units; counted only when its bytes could.
inline bool longerThan(QByteArrayView utf8, qsizetype maxUnits)
{
    // A unit takes at most three bytes: beyond that the count is certain without counting.
    return utf8.size() > maxUnits && (utf8.size() > 3 * maxUnits || utf16Length(utf8) > maxUnits);
}

QString doctypeText(); // the document declares a document type
QString tooManyAttributesText(); // an element has more than MaxAttributesPerElement attributes
QString declarationTooLongText(); // the XML declaration runs past MaxDeclarationBytes
QString nameTooLongText(); // a name runs past MaxNameLength
QString valueTooLongText(); // an attribute value runs past MaxAttributeValueLength
QString tagTooLongText(); // a tag runs past MaxTagLength
QString tooManyNamespacesText(); // more than MaxNamespacesInScope declarations in scope

class MarkupCheck
{
public:
    enum class Problem
    {
        None,
        Doctype,
        TooManyAttributes,
        DeclarationTooLong,
        NameTooLong,
        ValueTooLong,
        TagTooLong,
        TooManyNamespaces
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
        EndTag,
        Skip, // other markup, up to '>'
        Comment,
        Cdata,
        Instruction,
    };

    template <class Unit> Problem scan(const Unit *units, qsizetype size);
    template <class Unit>
    qsizetype skipPast(const Unit *units, qsizetype from, qsizetype size, char16_t unit, State then);
    template <class Unit> Problem tagUnit(Unit unit, int units);
    Problem endWord();
    void endStartTag();
    void endEndTag();
    bool decodeFirst(QByteArrayView bytes);

    State m_state = State::Start;
    Problem m_problem = Problem::None;
    qint64 m_scanned = 0;
    qsizetype m_declarationBytes = 0;
    int m_attributes = 0;
    char16_t m_quote = 0;
    // The tag being read: its length, the name or value in it, the declarations it makes.
    qsizetype m_tagUnits = 0;
    qsizetype m_wordUnits = 0; // of the name being read, or of the value inside quotes
    int m_words = 0; // names ended in this tag: the first is the element's own
    char m_wordHead[6] = {}; // the first units of the name, enough to tell "xmlns:"
    char16_t m_lastTagUnit = 0;
    bool m_inTarget = false; // in the target of a processing instruction, a name
    int m_tagDeclarations = 0;
    // Nesting, and the declarations each open element made (only those that made some).
    qint64 m_depth = 0;
    int m_inScope = 0;
    std::vector<std::pair<qint64, int>> m_declaringElements;
    int m_run = 0; // closing characters of a comment, CDATA section or instruction seen
    char m_bang[8] = {}; // the characters after "<!" up to the kind of markup
    int m_bangSize = 0;
    bool m_bomChecked = false;
    bool m_encodingKnown = false;
    bool m_utf8 = true; // the bytes scanned are UTF-8 (else a legacy encoding, a unit a byte)
    QByteArray m_head; // the bytes before the declaration ends, while the encoding is open
    std::optional<QStringDecoder> m_decoder;
    qsizetype m_undecoded = 0; // bytes of the declaration read before the decoder takes over
};

// The namespace prefixes declared by the open elements of a document, resolved in constant time
// however many are in scope, and bounded by MaxNamespacesInScope. Char is the unit of the text
// the reader holds (char for UTF-8, char16_t for UTF-16). A default declaration ("xmlns") counts
// toward the bound under the empty prefix.
template <class Char> class NamespaceScope
{
public:
    using View = std::basic_string_view<Char>;

    NamespaceScope() = default;
    // The map's keys view into the bindings' own strings: a copy would view the original's.
    NamespaceScope(const NamespaceScope &) = delete;
    NamespaceScope &operator=(const NamespaceScope &) = delete;
    NamespaceScope(NamespaceScope &&) = default;
    NamespaceScope &operator=(NamespaceScope &&) = default;

    // A declaration by the element open at `depth`; false past the bound (nothing declared).
    bool declare(View prefix, View uri, qsizetype depth)
    {
        if (int(m_bindings.size()) >= MaxNamespacesInScope)
            return false;
        if (m_bindings.capacity() == 0)
            m_bindings.reserve(MaxNamespacesInScope); // never moves: the map's keys view into it
        m_bindings.push_back({std::basic_string<Char>(prefix), std::basic_string<Char>(uri), depth, -1});
        Binding &b = m_bindings.back();
        const auto [at, added] = m_innermost.try_emplace(View(b.prefix), int(m_bindings.size()) - 1);
        if (!added) {
            b.shadowed = at->second;
            at->second = int(m_bindings.size()) - 1;
        }
        return true;
    }

    // The element open at `depth` has ended: its declarations go out of scope.
    void close(qsizetype depth)
    {
        while (!m_bindings.empty() && m_bindings.back().depth >= depth) {
            const Binding &b = m_bindings.back();
            if (b.shadowed >= 0)
                m_innermost[View(b.prefix)] = b.shadowed;
            else
                m_innermost.erase(View(b.prefix));
            m_bindings.pop_back();
        }
    }

    // The URI bound to the prefix, or nullptr.
    const std::basic_string<Char> *find(View prefix) const
    {
        // A handful in scope, as in every real document, are compared one by one.
        if (m_bindings.size() <= 8) {
            for (auto it = m_bindings.rbegin(); it != m_bindings.rend(); ++it) {
                if (View(it->prefix) == prefix)
                    return &it->uri;
            }
            return nullptr;
        }
        const auto it = m_innermost.find(prefix);
        return it == m_innermost.end() ? nullptr : &m_bindings[size_t(it->second)].uri;
    }

    int size() const { return int(m_bindings.size()); }

private:
    struct Binding
    {
        std::basic_string<Char> prefix;
        std::basic_string<Char> uri;
        qsizetype depth;
        int shadowed; // the binding of the same prefix this one hides, or -1
    };
    std::vector<Binding> m_bindings;
    std::unordered_map<View, int> m_innermost;
};

// The whole document at once: empty when it may be parsed, else the reason it may not.
QString documentProblem(QByteArrayView document);
QString documentProblem(QStringView document);

} // namespace XmlLimits
