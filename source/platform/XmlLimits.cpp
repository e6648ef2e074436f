#include "XmlLimits.h"

#include <cstring>

using namespace Qt::StringLiterals;

namespace XmlLimits {

QString doctypeText()
{
    return u"文件声明了文档类型（DTD），这类文件不应有此声明。"_s;
}

QString tooManyAttributesText()
{
    return u"有元素的属性超过 %1 个。"_s.arg(MaxAttributesPerElement);
}

QString declarationTooLongText()
{
    return u"XML声明超过 %1 字节。"_s.arg(MaxDeclarationBytes);
}

QString nameTooLongText()
{
    return u"有名称超过 %1 个字符。"_s.arg(MaxNameLength);
}

QString valueTooLongText()
{
    return u"有属性值超过 %1 个字符。"_s.arg(MaxAttributeValueLength);
}

QString tagTooLongText()
{
    return u"有标记超过 %1 个字符。"_s.arg(MaxTagLength);
}

QString tooManyNamespacesText()
{
    return u"同时有效的命名空间声明超过 %1 个。"_s.arg(MaxNamespacesInScope);
}

qsizetype utf16Length(QByteArrayView utf8)
{
    qsizetype units = 0;
    for (const char c : utf8) {
        const uchar u = uchar(c);
        if ((u & 0xC0) != 0x80)
            units += u >= 0xF0 ? 2 : 1;
    }
    return units;
}

QString MarkupCheck::problemText() const
{
    switch (m_problem) {
    case Problem::None:
        break;
    case Problem::Doctype:
        return doctypeText();
    case Problem::TooManyAttributes:
        return tooManyAttributesText();
    case Problem::DeclarationTooLong:
        return declarationTooLongText();
    case Problem::NameTooLong:
        return nameTooLongText();
    case Problem::ValueTooLong:
        return valueTooLongText();
    case Problem::TagTooLong:
        return tagTooLongText();
    case Problem::TooManyNamespaces:
        return tooManyNamespacesText();
    }
    return QString();
}

namespace {

// The value of the declaration's encoding pseudo-attribute, or empty.
QByteArray declaredEncoding(QByteArrayView declaration)
{
    const qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return QByteArray();
    qsizetype i = at + 8;
    while (i < declaration.size() &&
           (declaration[i] == ' ' || declaration[i] == '\t' || declaration[i] == '\r' || declaration[i] == '\n' ||
            declaration[i] == '='))
        ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
        return QByteArray();
    const qsizetype close = declaration.indexOf(declaration[i], i + 1);
    if (close < 0)
        return QByteArray();
    return declaration.sliced(i + 1, close - i - 1).toByteArray().toLower();
}

// Encodings in which '<', '>', '!' and the quotes are always the ASCII bytes, never part of
// another character: the markup is found in the bytes themselves.
bool asciiMarkup(const QByteArray &encoding)
{
    return encoding.isEmpty() || encoding == "utf-8" || encoding == "utf8" || encoding == "us-ascii" ||
        encoding == "ascii" || encoding == "gb2312" || encoding == "gbk" || encoding == "gb18030" ||
        encoding == "latin1" || encoding.startsWith("iso-8859-");
}

template <class Unit> qsizetype findUnit(const Unit *s, qsizetype from, qsizetype size, char16_t unit)
{
    if constexpr (sizeof(Unit) == 1) {
        const void *found = std::memchr(s + from, int(unit), size_t(size - from));
        return found ? static_cast<const Unit *>(found) - s : -1;
    } else {
        const qsizetype found = QStringView(s + from, size - from).indexOf(QChar(unit));
        return found < 0 ? -1 : from + found;
    }
}

// The UTF-16 units a unit of the document adds to a length: in UTF-8 a continuation byte none,
// the first byte of a four-byte character two. In another encoding read as bytes (GBK, Latin-1)
// every byte counts, which never counts a character as less than it is.
template <class Unit> int unitsOf(Unit c, bool utf8)
{
    if constexpr (sizeof(Unit) == 1)
        return !utf8 ? 1 : (c & 0xC0) == 0x80 ? 0 : c >= 0xF0 ? 2 : 1;
    else
        return 1;
}

bool isUtf8(const QByteArray &encoding)
{
    return encoding.isEmpty() || encoding == "utf-8" || encoding == "utf8" || encoding == "us-ascii" ||
        encoding == "ascii";
}

inline bool isBlank(char16_t c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

// Until the encoding is known (the document's first bytes, and its declaration when it has one)
// the bytes are held back. True once it is known; false while more is needed or on a problem.
bool MarkupCheck::decodeFirst(QByteArrayView bytes)
{
    m_head.append(bytes);
    const QByteArrayView head(m_head);
    if (head.size() < 6 && !bytes.isEmpty())
        return false;
    const bool wide = head.startsWith("\xFE\xFF") || head.startsWith("\xFF\xFE") ||
        (head.size() >= 2 && (head[0] == 0 || head[1] == 0));
    if (wide) {
        if (const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(head, u'<'))
            m_decoder.emplace(*encoding);
    } else if (head.startsWith("<?xml") && head.size() >= 6 &&
               (head[5] == ' ' || head[5] == '\t' || head[5] == '\r' || head[5] == '\n')) {
        const qsizetype end = head.indexOf("?>");
        if (end < 0) {
            if (head.size() > MaxDeclarationBytes) {
                m_problem = Problem::DeclarationTooLong;
            } else if (!bytes.isEmpty()) {
                return false;
            }
        } else {
            const QByteArray encoding = declaredEncoding(head.first(end));
            m_utf8 = isUtf8(encoding);
            if (!asciiMarkup(encoding)) {
                // As the stream reader does: the declaration is read as it stands, what follows it
                // in the encoding it names (one that hides markup in other bytes, like UTF-7).
                QStringDecoder decoder(encoding.constData());
                if (decoder.isValid()) {
                    m_decoder.emplace(std::move(decoder));
                    m_undecoded = end + 2;
                }
            }
        }
    }
    m_encodingKnown = true;
    return m_problem == Problem::None;
}

MarkupCheck::Problem MarkupCheck::feed(QByteArrayView bytes)
{
    if (m_problem != Problem::None)
        return m_problem;
    QByteArray head;
    if (!m_encodingKnown) {
        if (!decodeFirst(bytes))
            return m_problem;
        head = std::move(m_head);
        m_head = QByteArray();
        bytes = head;
        if (m_undecoded > 0) {
            scan(reinterpret_cast<const uchar *>(bytes.data()), m_undecoded);
            if (m_problem != Problem::None)
                return m_problem;
            bytes = bytes.sliced(m_undecoded);
        }
    }
    if (m_decoder) {
        const QString text = m_decoder->decode(bytes);
        return scan(text.utf16(), text.size());
    }
    return scan(reinterpret_cast<const uchar *>(bytes.data()), bytes.size());
}

MarkupCheck::Problem MarkupCheck::feed(QStringView text)
{
    if (m_problem != Problem::None)
        return m_problem;
    m_encodingKnown = true;
    return scan(text.utf16(), text.size());
}

// Past the next `unit` from `from` on, which starts state `then`; the end when there is none.
template <class Unit>
qsizetype MarkupCheck::skipPast(const Unit *s, qsizetype from, qsizetype size, char16_t unit, State then)
{
    const qsizetype found = findUnit(s, from, size, unit);
    if (found < 0)
        return size;
    m_state = then;
    return found + 1;
}

template <class Unit> MarkupCheck::Problem MarkupCheck::scan(const Unit *s, qsizetype size)
{
    qsizetype i = 0;
    // Where the scan stopped: every unit before it was looked at once.
    const auto stop = [&](Problem problem) {
        m_scanned += i + 1;
        return m_problem = problem;
    };
    while (i < size) {
        switch (m_state) {
        case State::Start: {
            // A byte order mark, as bytes or as a character, stands before the declaration.
            if (!m_bomChecked) {
                m_bomChecked = true;
                if constexpr (sizeof(Unit) == 1) {
                    if (size - i >= 3 && s[i] == 0xEF && s[i + 1] == 0xBB && s[i + 2] == 0xBF)
                        i += 3;
                } else {
                    if (s[i] == 0xFEFF)
                        ++i;
                }
                if (i == size)
                    break;
            }
            // "<?xml" and a blank, matched a unit at a time, start the declaration.
            static constexpr char Declaration[] = "<?xml";
            const char16_t c = s[i];
            if (m_run < 5 && c == char16_t(Declaration[m_run])) {
                ++m_run;
                ++i;
            } else if (m_run == 5 && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
                m_state = State::Declaration;
                m_declarationBytes = 6;
                m_run = 0;
                ++i;
            } else {
                // Not the declaration: this unit is read again as what the units before it began.
                m_state = m_run == 0 ? State::Text : m_run == 1 ? State::Open : State::Instruction;
                // The units of "xml" already read belong to the instruction's target.
                m_wordUnits = std::max(m_run - 2, 0);
                m_inTarget = m_state == State::Instruction;
                m_run = 0;
            }
            break;
        }
        case State::Declaration:
            for (; i < size; ++i) {
                if (++m_declarationBytes > MaxDeclarationBytes)
                    return stop(Problem::DeclarationTooLong);
                if (s[i] == '>' && m_run) {
                    ++i;
                    m_state = State::Text;
                    break;
                }
                m_run = s[i] == '?';
            }
            break;
        case State::Text:
            i = skipPast(s, i, size, u'<', State::Open);
            break;
        case State::Open:
            m_run = 0;
            if (s[i] == '!') {
                m_state = State::Bang;
                m_bangSize = 0;
                ++i;
            } else if (s[i] == '?') {
                m_state = State::Instruction;
                m_wordUnits = 0;
                m_inTarget = true;
                ++i;
            } else if (s[i] == '/') {
                m_state = State::EndTag;
                m_tagUnits = 2;
                ++i;
            } else {
                // The name is read as part of the tag: it holds no quote.
                m_state = State::Tag;
                m_attributes = 0;
                m_quote = 0;
                m_tagUnits = 1;
                m_wordUnits = 0;
                m_words = 0;
                m_lastTagUnit = 0;
                m_tagDeclarations = 0;
            }
            break;
        case State::Bang: {
            static constexpr QByteArrayView Comment("--"), Cdata("[CDATA["), Doctype("DOCTYPE");
            m_bang[m_bangSize] = s[i] < 0x80 ? char(s[i]) : '\x01';
            const QByteArrayView seen(m_bang, m_bangSize + 1);
            if (seen == Doctype)
                return stop(Problem::Doctype);
            if (seen == Comment || seen == Cdata) {
                m_state = seen == Comment ? State::Comment : State::Cdata;
                ++i;
            } else if (Comment.startsWith(seen) || Cdata.startsWith(seen) || Doctype.startsWith(seen)) {
                ++m_bangSize;
                ++i;
            } else {
                // Some other declaration, which only a document type may hold: the parser refuses it.
                m_state = State::Skip;
            }
            break;
        }
        case State::Tag:
            for (; i < size; ++i) {
                const Problem problem = tagUnit(s[i], unitsOf(s[i], m_utf8));
                if (problem != Problem::None)
                    return stop(problem);
                if (m_state != State::Tag) {
                    ++i;
                    break;
                }
            }
            break;
        case State::EndTag: {
            const qsizetype found = findUnit(s, i, size, u'>');
            const qsizetype end = found < 0 ? size : found;
            m_tagUnits += end - i;
            if (m_tagUnits > MaxTagLength) {
                i = std::min(end, i + MaxTagLength);
                return stop(Problem::TagTooLong);
            }
            i = end;
            if (found >= 0) {
                ++i;
                endEndTag();
            }
            break;
        }
        case State::Skip:
            i = skipPast(s, i, size, u'>', State::Text);
            break;
        case State::Comment:
        case State::Cdata:
        case State::Instruction: {
            // "-->", "]]>" and "?>": the run of closing characters before the '>'.
            const char16_t closing = m_state == State::Comment ? u'-' : m_state == State::Cdata ? u']' : u'?';
            const int needed = m_state == State::Instruction ? 1 : 2;
            for (; i < size; ++i) {
                const char16_t c = s[i];
                // An instruction's target is a name, bounded as every other.
                if (m_inTarget) {
                    if (isBlank(c) || c == '?')
                        m_inTarget = false;
                    else if ((m_wordUnits += unitsOf(s[i], m_utf8)) > MaxNameLength)
                        return stop(Problem::NameTooLong);
                }
                if (c == '>' && m_run >= needed) {
                    ++i;
                    m_state = State::Text;
                    break;
                }
                m_run = c == closing ? std::min(m_run + 1, 2) : 0;
            }
            break;
        }
        }
    }
    m_scanned += size;
    return Problem::None;
}

// One unit of a start tag, which adds `units` to its length.
template <class Unit> MarkupCheck::Problem MarkupCheck::tagUnit(Unit unit, int units)
{
    const char16_t c = unit;
    if ((m_tagUnits += units) > MaxTagLength)
        return Problem::TagTooLong;
    if (m_quote) {
        if (c == m_quote) {
            m_quote = 0;
            m_wordUnits = 0;
        } else if ((m_wordUnits += units) > MaxAttributeValueLength) {
            return Problem::ValueTooLong;
        }
        return Problem::None;
    }
    const bool wordUnit = !isBlank(c) && c != '=' && c != '/' && c != '>' && c != '"' && c != '\'';
    if (wordUnit) {
        if (m_wordUnits < qsizetype(sizeof m_wordHead))
            m_wordHead[m_wordUnits] = c < 0x80 ? char(c) : '\x01';
        if ((m_wordUnits += units) > MaxNameLength)
            return Problem::NameTooLong;
        m_lastTagUnit = c;
        return Problem::None;
    }
    if (m_wordUnits > 0) {
        if (const Problem problem = endWord(); problem != Problem::None)
            return problem;
    }
    if (c == '"' || c == '\'') {
        m_quote = c;
        if (++m_attributes > MaxAttributesPerElement)
            return Problem::TooManyAttributes;
    } else if (c == '>') {
        endStartTag();
    }
    if (!isBlank(c))
        m_lastTagUnit = c;
    return Problem::None;
}

// A name in a start tag has ended: an attribute that declares a namespace brings one more into scope.
MarkupCheck::Problem MarkupCheck::endWord()
{
    const QByteArrayView head(m_wordHead, std::min<qsizetype>(m_wordUnits, sizeof m_wordHead));
    const bool declaration = m_words > 0 &&
        ((m_wordUnits == 5 && head == "xmlns") || (m_wordUnits > 6 && head == "xmlns:"));
    ++m_words;
    m_wordUnits = 0;
    if (declaration) {
        ++m_tagDeclarations;
        if (++m_inScope > MaxNamespacesInScope)
            return Problem::TooManyNamespaces;
    }
    return Problem::None;
}

void MarkupCheck::endStartTag()
{
    m_state = State::Text;
    m_wordUnits = 0;
    if (m_lastTagUnit == '/') {
        // An empty element: its declarations end with it.
        m_inScope -= m_tagDeclarations;
        return;
    }
    ++m_depth;
    if (m_tagDeclarations > 0)
        m_declaringElements.emplace_back(m_depth, m_tagDeclarations);
}

void MarkupCheck::endEndTag()
{
    m_state = State::Text;
    if (!m_declaringElements.empty() && m_declaringElements.back().first == m_depth) {
        m_inScope -= m_declaringElements.back().second;
        m_declaringElements.pop_back();
    }
    if (m_depth > 0)
        --m_depth;
}

QString documentProblem(QByteArrayView document)
{
    MarkupCheck check;
    check.feed(document);
    check.feed(QByteArrayView());
    return check.problemText();
}

QString documentProblem(QStringView document)
{
    MarkupCheck check;
    check.feed(document);
    return check.problemText();
}

} // namespace XmlLimits
