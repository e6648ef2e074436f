/*
 * Splits a UTF-16 document into tokens in one pass. readNext looks at the last token and the stack
 * of open elements to choose what comes next: the declaration, a start tag, an end tag, the
 * pending end of an empty element, text, or the end of the document. Names are views into the
 * document, and text is a view into the document or into m_textBuffer. Any construct the reader
 * does not take goes through fail(), and readNext then keeps returning Invalid.
 * readNextStartElement, skipCurrentElement and readElementText are loops over readNext, and
 * documentText prepares the text the reader is built on.
 */
#include "PlainXmlReader.h"

#include "XmlChar.h"
#include "XmlLimits.h"

#include <QStringDecoder>

#include <QtAlgorithms>

#include <algorithm>
#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// XML's blanks without the carriage return; used inside tags, in the declaration and outside the
// root element.
bool isSpace(char16_t c)
{
    // A carriage return would be a line end to normalise: left to QXmlStreamReader.
    return c == u' ' || c == u'\t' || c == u'\n';
}

// ASCII letters and underscore only, so a name beginning with any other letter makes the reader
// fail; the colon is handled by readName.
bool isNameStart(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

// After the first character: digits, hyphen and dot as well, still ASCII only.
bool isNameChar(char16_t c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

// Characters below 128 that text takes as they stand: not '<', '&' or ']' (which may start
// "]]>"), not a control character other than tab and line feed.
constexpr auto PlainAscii = [] {
    // Indexed by UTF-16 unit; units 0x00 to 0x1F stay false apart from tab and line feed, so a
    // carriage return reaches readCharacters' failing branch.
    std::array<bool, 128> plain{};
    for (int c = 0x20; c < 128; ++c)
        plain[c] = c != '<' && c != '&' && c != ']';
    plain['\t'] = plain['\n'] = true;
    return plain;
}();

// The position of the first character from pos on that is not certainly plain text (a character
// from U+0020 to U+D7FF other than '<', '&' and ']'), looked at eight at a time; the few last
// characters, and whatever this stops at, are left to the caller's character-by-character test.
qsizetype skipPlainText(const char16_t *doc, qsizetype pos, qsizetype size)
{
#if defined(__SSE2__)
    // Unsigned order through signed compares: every unit with its top bit flipped.
    const __m128i flip = _mm_set1_epi16(short(0x8000));
    // A flipped unit greater than this is at least U+0020.
    const __m128i belowSpace = _mm_set1_epi16(short(0x801F));    // 0x001F, flipped
    // A flipped unit less than this is below the surrogates. U+E000 to U+FFFD is excluded here as
    // well, and readCharacters then takes those characters one at a time.
    const __m128i surrogates = _mm_set1_epi16(short(0x5800));    // 0xD800, flipped
    const __m128i amp = _mm_set1_epi16(short(u'&'));
    const __m128i lt = _mm_set1_epi16(short(u'<'));
    const __m128i bracket = _mm_set1_epi16(short(u']'));
    // Only whole groups of eight that lie before size are loaded, so the load never reaches past
    // the document's end.
    while (pos + 8 <= size) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(doc + pos));
        const __m128i flipped = _mm_xor_si128(units, flip);
        // Each 16-bit lane is all ones when its unit lies from U+0020 to U+D7FF.
        const __m128i inRange = _mm_and_si128(_mm_cmpgt_epi16(flipped, belowSpace), _mm_cmplt_epi16(flipped, surrogates));
        const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, amp), _mm_cmpeq_epi16(units, lt)),
                                             _mm_cmpeq_epi16(units, bracket));
        // movemask gives two bits per 16-bit lane, so 0xFFFF means all eight units are plain.
        const unsigned plain = unsigned(_mm_movemask_epi8(_mm_andnot_si128(special, inRange)));
        if (plain != 0xFFFF)
            return pos + qCountTrailingZeroBits(~plain) / 2;
        pos += 8;
    }
#else
    // Without SSE2, pos comes back unchanged and every character goes through the caller's own
    // test.
    Q_UNUSED(doc);
    Q_UNUSED(size);
#endif
    return pos;
}

// The declaration's pseudo-attribute `name = "value"` after at least one blank.
bool readPseudoAttribute(QStringView doc, qsizetype *pos, QStringView name, QStringView *value)
{
    // Works on a copy of the position, so *pos moves only on success; a missing optional attribute
    // leaves the caller where it was for the next one.
    qsizetype p = *pos;
    const qsizetype start = p;
    while (p < doc.size() && isSpace(doc[p].unicode()))
        ++p;
    // p == start means no blank came before the name, and at least one is required.
    if (p == start || !doc.sliced(p).startsWith(name))
        return false;
    p += name.size();
    while (p < doc.size() && isSpace(doc[p].unicode()))
        ++p;
    if (p >= doc.size() || doc[p] != u'=')
        return false;
    ++p;
    while (p < doc.size() && isSpace(doc[p].unicode()))
        ++p;
    if (p >= doc.size() || (doc[p] != u'"' && doc[p] != u'\''))
        return false;
    const QChar quote = doc[p++];
    // The value runs to the next matching quote; the declaration offers no escape inside it.
    const qsizetype end = doc.indexOf(quote, p);
    if (end < 0)
        return false;
    *value = doc.sliced(p, end - p);
    *pos = end + 1;
    return true;
}

// Checks form only: an ASCII letter first, then name characters, so "UTF-8" passes and an empty
// name fails.
bool isEncodingName(QStringView name)
{
    if (name.isEmpty() || !((name[0] >= u'a' && name[0] <= u'z') || (name[0] >= u'A' && name[0] <= u'Z')))
        return false;
    for (QChar c : name) {
        if (!isNameChar(c.unicode()))
            return false;
    }
    return true;
}

} // namespace

// Any byte order mark (UTF-8, UTF-16 big- or little-endian) yields nullopt. The declaration is
// read as Latin-1 only to find its encoding; version must be present, and its value is checked
// later by readDeclaration.
std::optional<QString> PlainXmlReader::documentText(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xFF\xFE"))
        return std::nullopt;
    if (bytes.startsWith("<?xml")) {
        // Searches the whole buffer; bytes with no "?>" at all give nullopt.
        const qsizetype end = bytes.indexOf("?>");
        if (end < 0)
            return std::nullopt;
        const QString declaration = QString::fromLatin1(bytes.first(end + 2));
        qsizetype pos = 5;
        QStringView version, encoding;
        if (!readPseudoAttribute(declaration, &pos, u"version", &version))
            return std::nullopt;
        // A missing encoding counts as UTF-8. Any other name, such as "ISO-8859-1", gives nullopt;
        // the comparison ignores case, so "UTF-8" passes.
        if (readPseudoAttribute(declaration, &pos, u"encoding", &encoding)
            && encoding.compare(u"utf-8", Qt::CaseInsensitive) != 0)
            return std::nullopt;
    }
    // Decodes the whole buffer at once; hasError reports malformed UTF-8, so such bytes give
    // nullopt rather than text with replacement characters.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Name and text are cleared so no stale view is read after an error; m_pos stays where the error
// was found.
PlainXmlReader::TokenType PlainXmlReader::fail()
{
    m_type = QXmlStreamReader::Invalid;
    m_name = QStringView();
    m_text = QStringView();
    return m_type;
}

// Returns whether anything was skipped; readStartTag uses this to demand a blank before each
// attribute.
bool PlainXmlReader::skipSpace()
{
    const qsizetype start = m_pos;
    while (m_pos < m_doc.size() && isSpace(m_doc[m_pos].unicode()))
        ++m_pos;
    return m_pos > start;
}

bool PlainXmlReader::readDeclaration()
{
    // A document not starting with "<?xml" has no declaration, and nothing is consumed.
    if (!m_doc.startsWith(u"<?xml"))
        return true;
    // Continues after the five characters of "<?xml".
    m_pos = 5;
    QStringView version, encoding, standalone;
    // version is required and must be exactly "1.0"; encoding and standalone are optional but only
    // accepted in that order.
    if (!readPseudoAttribute(m_doc, &m_pos, u"version", &version) || version != u"1.0")
        return false;
    if (readPseudoAttribute(m_doc, &m_pos, u"encoding", &encoding) && !isEncodingName(encoding))
        return false;
    if (readPseudoAttribute(m_doc, &m_pos, u"standalone", &standalone) && standalone != u"yes"
        && standalone != u"no")
        return false;
    skipSpace();
    if (!m_doc.sliced(m_pos).startsWith(u"?>"))
        return false;
    m_pos += 2;
    return true;
}

// Takes one colon at most, and only when a name-start character follows it. For "soap:Body" the
// prefix is "soap" and the local name is "Body"; for "Body" the prefix is a null view, which
// callers test with isNull.
bool PlainXmlReader::readName(QStringView *qualified, QStringView *prefix, QStringView *local)
{
    const qsizetype start = m_pos;
    qsizetype colon = -1;
    if (m_pos >= m_doc.size() || !isNameStart(m_doc[m_pos].unicode()))
        return false;
    ++m_pos;
    for (;;) {
        while (m_pos < m_doc.size() && isNameChar(m_doc[m_pos].unicode()))
            ++m_pos;
        // A second colon is not taken here, so the check on the following character fails the
        // name.
        if (m_pos < m_doc.size() && m_doc[m_pos] == u':' && colon < 0 && m_pos + 1 < m_doc.size()
            && isNameStart(m_doc[m_pos + 1].unicode())) {
            colon = m_pos;
            m_pos += 2;
            continue;
        }
        break;
    }
    // A name going on with any other character (a second colon, a letter outside ASCII) is
    // left to QXmlStreamReader.
    if (m_pos < m_doc.size()) {
        const char16_t next = m_doc[m_pos].unicode();
        // A name must end at a blank, '>', '/', '=' or the document's end.
        if (!isSpace(next) && next != u'>' && next != u'/' && next != u'=')
            return false;
    }
    // The outputs are written only after the length check passes.
    if (m_pos - start > XmlLimits::MaxNameLength)
        return false;
    *qualified = m_doc.sliced(start, m_pos - start);
    *prefix = colon < 0 ? QStringView() : m_doc.sliced(start, colon - start);
    *local = colon < 0 ? *qualified : m_doc.sliced(colon + 1, m_pos - colon - 1);
    return true;
}

bool PlainXmlReader::prefixDeclared(QStringView prefix) const
{
    if (prefix == u"xml")
        return true;  // bound by XML itself
    // Looks the prefix up among the declarations now in scope in m_namespaces.
    return m_namespaces.find(std::u16string_view(prefix.utf16(), size_t(prefix.size()))) != nullptr;
}

PlainXmlReader::TokenType PlainXmlReader::readStartTag()
{
    // Checked before the tag is read; m_tooDeep lets the caller tell this stop from other
    // failures.
    if (m_open.size() >= MaxDepth) {
        m_tooDeep = true;
        return fail();
    }
    const qsizetype tagStart = m_pos;
    ++m_pos;  // '<'
    QStringView qualified, prefix, local;
    if (!readName(&qualified, &prefix, &local))
        return fail();
    // Only prefix and local name are kept. A prefix may be declared by an attribute that follows
    // its use in the same tag, so prefixes are checked after the whole tag is read.
    struct Attribute
    {
        QStringView prefix;
        QStringView local;
    };
    QVarLengthArray<Attribute, 8> attributes;
    QVarLengthArray<std::pair<QStringView, QStringView>, 4> declared;  // prefix (empty for the default) and URI
    bool nil = false;
    bool empty = false;
    int attributeCount = 0;
    for (;;) {
        // spaced records whether a blank came first, so an attribute glued to the previous value's
        // quote fails.
        const bool spaced = skipSpace();
        if (m_pos >= m_doc.size())
            return fail();
        // Checked on every pass, so an overlong tag stops before more of it is read.
        if (m_pos - tagStart > XmlLimits::MaxTagLength)
            return fail();
        if (m_doc[m_pos] == u'>') {
            ++m_pos;
            break;
        }
        if (m_doc[m_pos] == u'/') {
            if (m_pos + 1 >= m_doc.size() || m_doc[m_pos + 1] != u'>')
                return fail();
            m_pos += 2;
            empty = true;
            break;
        }
        // Each attribute is compared with the earlier ones: past the bound the reader stops, and
        // the caller's check of the document refuses it.
        if (++attributeCount > XmlLimits::MaxAttributesPerElement)
            return fail();
        QStringView aQualified, aPrefix, aLocal;
        if (!spaced || !readName(&aQualified, &aPrefix, &aLocal))
            return fail();
        skipSpace();
        if (m_pos >= m_doc.size() || m_doc[m_pos] != u'=')
            return fail();
        ++m_pos;
        skipSpace();
        if (m_pos >= m_doc.size() || (m_doc[m_pos] != u'"' && m_doc[m_pos] != u'\''))
            return fail();
        const QChar quote = m_doc[m_pos++];
        const qsizetype valueStart = m_pos;
        for (;;) {
            if (m_pos >= m_doc.size())
                return fail();
            const char16_t c = m_doc[m_pos].unicode();
            if (c == quote.unicode())
                break;
            // Checked before the unit is accepted, so a value holds at most
            // MaxAttributeValueLength units.
            if (m_pos - valueStart >= XmlLimits::MaxAttributeValueLength)
                return fail();
            // Entities and blanks other than a space change the value on the way (normalisation).
            if (c < 0x20 || c == u'<' || c == u'&' || (c >= 0xD800 && c <= 0xDFFF) || c >= 0xFFFE)
                return fail();
            ++m_pos;
        }
        const QStringView value = m_doc.sliced(valueStart, m_pos - valueStart);
        ++m_pos;
        // The names XML keeps for itself are checked by QXmlStreamReader.
        if ((aQualified == u"xmlns" || aPrefix == u"xmlns")
            && (value == u"http://www.w3.org/XML/1998/namespace" || value == u"http://www.w3.org/2000/xmlns/"))
            return fail();
        // A default declaration may be empty, which is why only the prefixed form checks for an
        // empty value.
        if (aQualified == u"xmlns") {
            declared.append({QStringView(u""), value});
            continue;
        }
        if (aPrefix == u"xmlns") {
            // Binding xml or xmlns as a prefix, binding a prefix to an empty URI, or declaring the
            // same prefix twice in one tag all fail.
            if (aLocal == u"xml" || aLocal == u"xmlns" || value.isEmpty())
                return fail();
            for (const auto &d : declared) {
                if (d.first == aLocal)
                    return fail();
            }
            declared.append({aLocal, value});
            continue;
        }
        // Duplicates are compared by local name only, so a:id next to b:id also stops the reader
        // and leaves the document to QXmlStreamReader.
        for (const Attribute &a : attributes) {
            if (a.local == aLocal)
                return fail();
        }
        attributes.append({aPrefix, aLocal});
        if (aLocal == u"nil")
            nil = value == u"true" || value == u"1";
    }
    // The '>' or "/>" that ends the tag is consumed after the last check inside the loop, so the
    // length is checked once more here.
    if (m_pos - tagStart > XmlLimits::MaxTagLength)
        return fail();
    // Declarations are recorded at the element's depth before it is pushed; closeElement passes
    // m_namespaces.close the same count once the element is popped.
    const qsizetype depth = m_open.size();
    for (const auto &[declaredPrefix, uri] : declared) {
        // A refused declaration stops the reader.
        if (!m_namespaces.declare(std::u16string_view(declaredPrefix.utf16(), size_t(declaredPrefix.size())),
                                  std::u16string_view(uri.utf16(), size_t(uri.size())), depth))
            return fail();
    }
    // Prefixes are checked only now, so <a:x xmlns:a="u"> passes.
    if (!prefix.isNull() && !prefixDeclared(prefix))
        return fail();
    for (const Attribute &a : attributes) {
        if (!a.prefix.isNull() && !prefixDeclared(a.prefix))
            return fail();
    }
    m_open.append({qualified, local});
    m_name = local;
    m_text = QStringView();
    m_nil = nil;
    // An empty-element tag still produces its EndElement on the next readNext.
    m_closeEmpty = empty;
    return m_type = QXmlStreamReader::StartElement;
}

PlainXmlReader::TokenType PlainXmlReader::readEndTag()
{
    // Reached only from readNext's branch for a non-empty element stack, so last() exists.
    m_pos += 2;  // "</"
    QStringView qualified, prefix, local;
    // The end tag must repeat the start tag's qualified name exactly, prefix included.
    if (!readName(&qualified, &prefix, &local) || qualified != m_open.last().qualifiedName)
        return fail();
    skipSpace();
    if (m_pos >= m_doc.size() || m_doc[m_pos] != u'>')
        return fail();
    ++m_pos;
    return closeElement();
}

PlainXmlReader::TokenType PlainXmlReader::closeElement()
{
    // The name is taken before the pop; it is a view into m_doc, so it remains valid afterwards.
    m_name = m_open.last().localName;
    m_text = QStringView();
    m_open.removeLast();
    m_namespaces.close(m_open.size());
    // Once the last open element closes, readNext allows only blanks up to the end.
    m_rootDone = m_open.isEmpty();
    return m_type = QXmlStreamReader::EndElement;
}

PlainXmlReader::TokenType PlainXmlReader::readCharacters()
{
    const qsizetype start = m_pos;
    const char16_t *const doc = m_doc.utf16();
    const qsizetype size = m_doc.size();
    // Text with entities is written into the buffer as it is read (an escaped fragment is one
    // long run of them); the decoded text is never longer than what it is read from.
    char16_t *out = nullptr;
    char16_t *outBegin = nullptr;
    qsizetype plainFrom = start;  // characters not yet copied into the buffer
    qsizetype pos = start;
    for (;;) {
        pos = skipPlainText(doc, pos, size);
        if (pos >= size) {
            m_pos = pos;
            return fail();  // the document ends inside an element
        }
        const char16_t c = doc[pos];
        // Below 128 the table decides; above it, every unit passes except surrogates, U+FFFE and
        // U+FFFF.
        if (c < 128 ? PlainAscii[c] : (c < 0xD800 || (c >= 0xE000 && c < 0xFFFE))) {
            ++pos;
        } else if (c == u'<') {
            break;
        } else if (c == u']') {
            // Only "]]>" is refused; a lone ']' or a "]]" not followed by '>' is ordinary text.
            if (pos + 2 < size && doc[pos + 1] == u']' && doc[pos + 2] == u'>') {
                m_pos = pos;
                return fail();
            }
            ++pos;
        } else if (QChar::isHighSurrogate(c)) {
            // A high surrogate needs a low one right after it; a lone low surrogate falls to the
            // last branch and fails.
            if (pos + 1 >= size || !QChar::isLowSurrogate(doc[pos + 1])) {
                m_pos = pos;
                return fail();
            }
            pos += 2;
        } else if (c == u'&') {
            // Sized once, from start to the document's end, which bounds any decoded run. The
            // buffer is reused by later text tokens, so an earlier token's view into it is
            // overwritten.
            if (!out) {
                m_textBuffer.resize(size - start);
                outBegin = out = reinterpret_cast<char16_t *>(m_textBuffer.data());
            }
            // The plain run since the last entity is copied before the entity's character is
            // written.
            std::copy(doc + plainFrom, doc + pos, out);
            out += pos - plainFrom;
            // "&lt;" and "&gt;", of which an escaped fragment is mostly made, are taken at once.
            if (pos + 3 < size && doc[pos + 3] == u';' && doc[pos + 2] == u't'
                && (doc[pos + 1] == u'l' || doc[pos + 1] == u'g')) {
                *out++ = doc[pos + 1] == u'l' ? u'<' : u'>';
                // Example: "&lt;" consumes four units and writes one '<'.
                pos = plainFrom = pos + 4;
                continue;
            }
            qsizetype semicolon = pos + 1;
            // The search stops thirteen units past '&', so an entity of more than twelve
            // characters fails.
            while (semicolon < size && semicolon - pos <= 12 && doc[semicolon] != u';')
                ++semicolon;
            if (semicolon >= size || doc[semicolon] != u';'
                || !decodeEntity(QStringView(doc + pos + 1, semicolon - pos - 1), &out)) {
                m_pos = pos;
                return fail();
            }
            pos = plainFrom = semicolon + 1;
        } else {
            m_pos = pos;
            return fail();  // a control character, a carriage return, half a pair, U+FFFE, U+FFFF
        }
    }
    m_pos = pos;
    // Without entities the token is a view straight into the document and nothing is copied.
    if (out) {
        std::copy(doc + plainFrom, doc + pos, out);
        out += pos - plainFrom;
        m_text = QStringView(outBegin, out - outBegin);
    } else {
        m_text = m_doc.sliced(start, pos - start);
    }
    m_name = QStringView();
    return m_type = QXmlStreamReader::Characters;
}

// Writes the decoded character or surrogate pair through *out and advances it; false for an
// unknown name or a bad reference, and the caller then fails.
bool PlainXmlReader::decodeEntity(QStringView entity, char16_t **out)
{
    char16_t *&o = *out;
    // The two an escaped fragment is made of, told apart without a string comparison each.
    if (entity.size() == 2 && entity[1] == u't' && (entity[0] == u'l' || entity[0] == u'g')) {
        *o++ = entity[0] == u'l' ? u'<' : u'>';
    } else if (entity == u"amp") {
        *o++ = u'&';
    } else if (entity == u"quot") {
        *o++ = u'"';
    } else if (entity == u"apos") {
        *o++ = u'\'';
    } else {
        // A character reference, by its decimal or hexadecimal code.
        if (entity.size() < 2 || entity[0] != u'#')
            return false;
        // Only a lowercase 'x' marks hexadecimal; in "#X41" the 'X' is no decimal digit, so it
        // fails.
        const bool hex = entity[1] == u'x';
        const QStringView digits = entity.sliced(hex ? 2 : 1);
        if (digits.isEmpty())
            return false;
        char32_t code = 0;
        for (QChar d : digits) {
            const char16_t u = d.unicode();
            int v = -1;
            if (u >= u'0' && u <= u'9')
                v = u - u'0';
            else if (hex && u >= u'a' && u <= u'f')
                v = u - u'a' + 10;
            else if (hex && u >= u'A' && u <= u'F')
                v = u - u'A' + 10;
            if (v < 0)
                return false;
            code = code * (hex ? 16 : 10) + char32_t(v);
            // Checked after every digit, so code stays at most 0x10FFFF before the next multiply
            // and cannot overflow. Example: "#x41" gives 0x41, 'A'.
            if (code > 0x10FFFF)
                return false;
        }
        // Codes that isXmlChar refuses fail the reference.
        if (!isXmlChar(code))
            return false;
        // A reference takes at least four characters ("&#9;"), its character at most two.
        if (QChar::requiresSurrogates(code)) {
            *o++ = QChar::highSurrogate(code);
            *o++ = QChar::lowSurrogate(code);
        } else {
            *o++ = char16_t(code);
        }
    }
    return true;
}

PlainXmlReader::TokenType PlainXmlReader::readNext()
{
    // Keyed on the last token: Invalid is kept, reading past EndDocument fails, and the first call
    // reads the declaration and returns StartDocument.
    switch (m_type) {
    case QXmlStreamReader::Invalid:
        return m_type;
    case QXmlStreamReader::EndDocument:
        return fail();
    case QXmlStreamReader::NoToken:
        if (!readDeclaration())
            return fail();
        m_name = m_text = QStringView();
        return m_type = QXmlStreamReader::StartDocument;
    default:
        break;
    }
    if (m_closeEmpty) {
        m_closeEmpty = false;
        return closeElement();
    }
    if (m_open.isEmpty()) {
        // Outside the root only blanks; before it, the root's start tag.
        skipSpace();
        if (m_rootDone) {
            // After the root only blanks may follow, so any other trailing content fails.
            if (m_pos != m_doc.size())
                return fail();
            m_name = m_text = QStringView();
            return m_type = QXmlStreamReader::EndDocument;
        }
        // Before the root the first non-blank must be '<' followed by a name-start character, so a
        // comment, processing instruction or document type fails here.
        if (m_pos >= m_doc.size() || m_doc[m_pos] != u'<' || m_pos + 1 >= m_doc.size()
            || !isNameStart(m_doc[m_pos + 1].unicode()))
            return fail();
        return readStartTag();
    }
    if (m_pos >= m_doc.size())
        return fail();
    // Any other character inside an element begins text, which runs up to the next '<'.
    if (m_doc[m_pos] != u'<')
        return readCharacters();
    if (m_pos + 1 >= m_doc.size())
        return fail();
    const char16_t next = m_doc[m_pos + 1].unicode();
    if (next == u'/')
        return readEndTag();
    if (!isNameStart(next))
        return fail();  // a comment, CDATA, a processing instruction or no tag at all
    return readStartTag();
}

bool PlainXmlReader::readNextStartElement()
{
    // False at the current element's end, at the document's end or on error; text between elements
    // is passed over.
    while (readNext() != QXmlStreamReader::Invalid) {
        if (isEndElement() || isEndDocument())
            return false;
        if (isStartElement())
            return true;
    }
    return false;
}

void PlainXmlReader::skipCurrentElement()
{
    // Meant for a StartElement; depth counts that element, so the loop ends at its matching
    // EndElement or on error.
    int depth = 1;
    while (depth && readNext() != QXmlStreamReader::Invalid) {
        if (isEndElement())
            --depth;
        else if (isStartElement())
            ++depth;
    }
}

QString PlainXmlReader::readElementText(QXmlStreamReader::ReadElementTextBehaviour behaviour)
{
    // Outside a start element this returns an empty string without reading anything.
    if (!isStartElement())
        return QString();
    QString result;
    int nested = 0;  // child elements open within the element
    for (;;) {
        switch (readNext()) {
        case QXmlStreamReader::Characters:
            // Text inside child elements is dropped unless the behaviour is IncludeChildElements.
            if (nested > 0 && behaviour != QXmlStreamReader::IncludeChildElements)
                break;
            // Most elements hold one run of text: a string of its size, not one grown for more.
            if (result.isEmpty())
                result = m_text.toString();
            else
                result.append(m_text);
            break;
        case QXmlStreamReader::EndElement:
            if (nested == 0)
                return result;
            --nested;
            break;
        case QXmlStreamReader::StartElement:
            if (behaviour == QXmlStreamReader::ErrorOnUnexpectedElement) {
                // raiseError sets Invalid, so a caller that checks hasError reads the document
                // again.
                raiseError();
                return result;
            }
            ++nested;
            break;
        default:
            return result;  // an error: the caller reads again with QXmlStreamReader
        }
    }
}
