/*
 * Checks an XML part's markup one block at a time. feed() passes each block to scan(), which
 * splits it at each '<' into text runs for text() and whole constructs, found by constructEnd(),
 * for tag(). A construct cut by the end of a block is kept in m_carry and joined to the next
 * block. tag() keeps the stack of open element names, the root flag and, when asked, the row
 * numbers; text() rejects non-blank bytes outside the root. Every check reports through fail(),
 * which keeps only the first message, and finish() must follow the last feed() to catch anything
 * still open or carried.
 */
#include "XmlPartScan.h"

#include <cstring>
#include <string_view>

using namespace Qt::StringLiterals;

namespace {

// A markup construct (tag, comment, processing instruction) held over a block end is kept whole
// until it ends; the parts checked hold tags of some hundred bytes, so one this long is damage.
constexpr size_t MaxConstructBytes = 1 << 20;
// Workbook parts nest a few levels deep; a deeper nesting is no part this program wrote.
constexpr size_t MaxDepth = 64;
// The rows a worksheet can hold.
constexpr long MaxRow = 1048576;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whole sets *past; Unfinished means later bytes may still complete the construct; Damaged means
// no later bytes can make it valid.
enum class Construct
{
    Whole,
    Unfinished,
    Damaged
};

// Where the construct starting at begin ('<') ends (past its last byte) in [begin, end).
Construct constructEnd(const char *begin, const char *end, const char **past)
{
    const std::string_view rest(begin, size_t(end - begin));
    const auto endsAt = [&](size_t from, std::string_view closing) {
        const size_t at = rest.find(closing, from);
        if (at == std::string_view::npos)
            return Construct::Unfinished;
        *past = begin + at + closing.size();
        return Construct::Whole;
    };
    // A lone "<" cannot yet tell a tag from a comment or an instruction.
    if (rest.size() < 2)
        return Construct::Unfinished;
    if (rest[1] == '?')
        return endsAt(2, "?>");
    if (rest[1] == '!') {
        static constexpr std::string_view Comment = "<!--";
        static constexpr std::string_view Section = "<![CDATA[";
        if (rest.starts_with(Comment))
            return endsAt(Comment.size(), "-->");
        if (rest.starts_with(Section))
            return endsAt(Section.size(), "]]>");
        // Only a prefix of one of them so far, or a declaration no workbook part holds.
        const size_t seen = rest.size();
        // "<!-" is a prefix of "<!--" and so stays unfinished, while "<!DOCTYPE" matches neither
        // opener and is damaged. A rest as long as an opener that does not match it can no longer
        // become one.
        if ((seen < Comment.size() && Comment.starts_with(rest)) ||
            (seen < Section.size() && Section.starts_with(rest)))
            return Construct::Unfinished;
        return Construct::Damaged;
    }
    for (const char *p = begin + 1; p < end; ++p) {
        switch (*p) {
        // A quoted attribute value is skipped whole, so a '>' or '<' inside it neither ends nor
        // breaks the tag; an unclosed quote waits for the next block.
        case '"':
        case '\'': {
            const void *quote = std::memchr(p + 1, *p, size_t(end - p - 1));
            if (!quote)
                return Construct::Unfinished;
            p = static_cast<const char *>(quote);
            break;
        }
        case '>':
            *past = p + 1;
            return Construct::Whole;
        // A second '<' before any '>' means the first tag never closed.
        case '<':
            return Construct::Damaged;
        default:
            break;
        }
    }
    return Construct::Unfinished;
}

// The value of attribute `name` in the tag text, when it has one.
bool attributeValue(std::string_view tag, std::string_view name, std::string_view *value)
{
    // Each occurrence of the name is tried in turn, and only one that has a blank before it and
    // '="' right after it counts. In `row r="5"` the 'r' at 0 is skipped and the one at 4 gives
    // "5"; single-quoted values or values with blanks around '=' are not found.
    for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
        const size_t open = at + name.size();
        if (at == 0 || !isBlank(tag[at - 1]) || open + 1 >= tag.size() || tag[open] != '=' || tag[open + 1] != '"')
            continue;
        const size_t close = tag.find('"', open + 2);
        if (close == std::string_view::npos)
            return false;
        *value = tag.substr(open + 2, close - open - 2);
        return true;
    }
    return false;
}

QString shown(std::string_view name)
{
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

} // namespace

XmlPartScan::XmlPartScan(Rows rows)
    : m_noteRows(rows == Rows::Note)
{ }

bool XmlPartScan::fail(const QString &text)
{
    // Only the first damage is reported; later failures cannot overwrite it.
    if (m_error.isEmpty())
        m_error = text;
    return false;
}

bool XmlPartScan::feed(const char *data, size_t size)
{
    // Once failed, the scan stays failed and later blocks are ignored.
    if (!m_error.isEmpty())
        return false;
    size_t used = 0;
    if (m_carry.empty()) {
        if (!scan(data, size, &used))
            return false;
        // Only an unfinished construct is kept. The text before it has already been checked, so
        // the carry always begins with '<'.
        m_carry.assign(data + used, size - used);
    } else {
        // The construct held over goes on in this block: scanned as one with it.
        std::string joined;
        joined.reserve(m_carry.size() + size);
        joined.append(m_carry).append(data, size);
        if (!scan(joined.data(), joined.size(), &used))
            return false;
        m_carry.assign(joined, used, std::string::npos);
    }
    // The limit is checked after the join, so a carry grows across blocks until it either ends or
    // passes MaxConstructBytes.
    if (m_carry.size() > MaxConstructBytes)
        return fail(u"标记过长（超过 %1 字节）"_s.arg(MaxConstructBytes));
    return true;
}

bool XmlPartScan::finish()
{
    if (!m_error.isEmpty())
        return false;
    if (!m_carry.empty())
        return fail(u"内容在标记中间结束"_s);
    // A part that is empty or holds only blanks has no root.
    if (!m_rootSeen)
        return fail(u"没有内容"_s);
    if (!m_open.empty())
        return fail(u"内容在 <%1> 结束前结束"_s.arg(shown(m_open.back())));
    return true;
}

bool XmlPartScan::scan(const char *data, size_t size, size_t *used)
{
    const char *p = data;
    const char *const end = data + size;
    while (p < end) {
        const auto *open = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
        // Text is checked before the construct that follows it, so damage is found in byte order.
        if (!text(p, open ? open : end))
            return false;
        if (!open)
            break;
        const char *past = nullptr;
        switch (constructEnd(open, end, &past)) {
        case Construct::Unfinished:
            *used = size_t(open - data);
            return true;
        case Construct::Damaged:
            // The message shows at most 32 bytes from the '<'.
            return fail(u"标记无效：%1"_s.arg(shown(std::string_view(open, std::min<size_t>(size_t(end - open), 32)))));
        case Construct::Whole:
            if (!tag(open, past))
                return false;
            p = past;
            break;
        }
    }
    *used = size;
    return true;
}

bool XmlPartScan::text(const char *begin, const char *end)
{
    // Inside the root any text goes; outside it only blanks.
    if (!m_open.empty())
        return true;
    for (const char *p = begin; p < end; ++p) {
        if (!isBlank(*p))
            return fail(u"根元素之外有内容"_s);
    }
    return true;
}

bool XmlPartScan::tag(const char *begin, const char *end)
{
    const std::string_view whole(begin, size_t(end - begin));
    // Processing instructions and comments are accepted anywhere, even outside the root.
    if (whole[1] == '?' || whole.starts_with("<!--"))
        return true;
    if (whole[1] == '!') // a CDATA section: text
        return !m_open.empty() || fail(u"根元素之外有内容"_s);
    const bool closing = whole[1] == '/';
    // The body drops '<' or '</' and the final '>': "</row>" gives "row", and `<c r="A1"/>` gives
    // `c r="A1"/`.
    const std::string_view body = whole.substr(closing ? 2 : 1, whole.size() - (closing ? 3 : 2));
    size_t nameEnd = 0;
    while (nameEnd < body.size() && !isBlank(body[nameEnd]) && body[nameEnd] != '/')
        ++nameEnd;
    const std::string_view name = body.substr(0, nameEnd);
    if (name.empty())
        return fail(u"标记无效：%1"_s.arg(shown(whole.substr(0, 32))));
    if (closing) {
        if (m_open.empty() || m_open.back() != name)
            return fail(m_open.empty() ? u"结束标记 </%1> 没有对应的开始标记"_s.arg(shown(name))
                                       : u"结束标记 </%1> 与 <%2> 不配对"_s.arg(shown(name), shown(m_open.back())));
        m_open.pop_back();
        return true;
    }
    // Once the root has closed, any further start tag would be a second root.
    if (m_open.empty() && m_rootSeen)
        return fail(u"根元素之后又有元素 <%1>"_s.arg(shown(name)));
    m_rootSeen = true;
    if (m_noteRows && name == "row") {
        std::string_view value;
        if (attributeValue(body, "r", &value)) {
            long row = 0;
            // Seven digits at most keeps row within long and covers MaxRow, which itself has
            // seven. A non-digit clears digits, so the sum built alongside it is then never used.
            bool digits = !value.empty() && value.size() <= 7;
            for (const char c : value) {
                digits = digits && c >= '0' && c <= '9';
                row = row * 10 + (c - '0');
            }
            // r="12" grows m_rows to 12 entries and sets index 11. Rows out of range or not
            // numeric are passed over without failing.
            if (digits && row >= 1 && row <= MaxRow) {
                if (size_t(row) > m_rows.size())
                    m_rows.resize(size_t(row), false);
                m_rows[size_t(row - 1)] = true;
            }
        }
    }
    // A self-closing element counts as the root and as a row but is never opened, so it needs no
    // end tag.
    if (body.ends_with('/'))
        return true;
    if (m_open.size() >= MaxDepth)
        return fail(u"元素嵌套超过 %1 层"_s.arg(MaxDepth));
    m_open.emplace_back(name);
    return true;
}
