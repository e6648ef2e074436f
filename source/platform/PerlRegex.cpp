/*
 * Wraps one compiled PCRE pattern and one subject. The first match or compile call compiles the
 * pattern, and the result is kept until setRegEx changes it or the object is destroyed. The
 * subject is held as UTF-8, so PCRE's offsets are in bytes; group and groupOffset turn them back
 * into QString text and character offsets. Each match or matchAgain overwrites the offsets of the
 * last match.
 */
#include "PerlRegex.h"

#include <pcre.h>

namespace {
// The offset vector PCRE fills: room for 100 groups (a third of it is its own workspace).
constexpr int kOffsetCount = 300;
}

PerlRegex::PerlRegex(const QString &expression)
    : m_expression(expression)
    , m_offsets(kOffsetCount, -1)
{
}

PerlRegex::~PerlRegex()
{
    release();
}

void PerlRegex::release()
{
    if (m_code)
        pcre_free(m_code);
    m_code = nullptr;
    if (m_tables)
        pcre_free(const_cast<unsigned char *>(m_tables));
    m_tables = nullptr;
    m_groupCount = 0;
    m_matchedGroups = 0;
}

void PerlRegex::setRegEx(const QString &expression)
{
    // The same expression keeps its compiled code; any other frees it, so the next match compiles
    // afresh.
    if (expression == m_expression && m_code)
        return;
    release();
    m_expression = expression;
    m_error.clear();
}

void PerlRegex::setSubject(const QString &subject)
{
    m_subject = subject;
    // Subjects go to PCRE as UTF-8, so a character is never matched by halves.
    m_subjectUtf8 = subject.toUtf8();
    m_matchedGroups = 0;
}

bool PerlRegex::compile()
{
    if (m_code)
        return true;
    m_error.clear();
    // Character tables are built from the current locale at each compile and are freed along with
    // the code.
    m_tables = pcre_maketables();
    const char *error = nullptr;
    int errorOffset = 0;
    const QByteArray pattern = m_expression.toUtf8();
    m_code = pcre_compile(pattern.constData(), PCRE_UTF8 | PCRE_NEWLINE_ANY, &error, &errorOffset, m_tables);
    if (!m_code) {
        // The message is PCRE's text followed by the byte offset in the pattern where compiling
        // stopped.
        m_error = QString::fromUtf8(error ? error : "") + QStringLiteral(" (offset %1)").arg(errorOffset);
        if (m_tables)
            pcre_free(const_cast<unsigned char *>(m_tables));
        m_tables = nullptr;
        return false;
    }
    int count = 0;
    pcre_fullinfo(m_code, nullptr, PCRE_INFO_CAPTURECOUNT, &count);
    m_groupCount = count;
    return true;
}

bool PerlRegex::exec(int startByte)
{
    m_matchedGroups = 0;
    if (!compile())
        return false;
    // A start exactly at the end is still tried; beyond the end no search is made.
    if (startByte > m_subjectUtf8.size())
        return false;
    const int rc = pcre_exec(m_code, nullptr, m_subjectUtf8.constData(), int(m_subjectUtf8.size()), startByte,
                             PCRE_NOTEMPTY | PCRE_NO_UTF8_CHECK, m_offsets.data(), kOffsetCount);
    if (rc < 0)
        return false;
    // rc == 0: more groups than the vector holds; those beyond it read as not taking part.
    m_matchedGroups = rc == 0 ? kOffsetCount / 3 : rc;
    return true;
}

bool PerlRegex::match()
{
    return exec(0);
}

bool PerlRegex::matchAgain()
{
    if (m_matchedGroups <= 0)
        return false;
    // The search resumes at the byte where the last whole match ended.
    int start = m_offsets[1];
    // An empty match cannot happen under NOTEMPTY, but never loop on the same place.
    if (start == m_offsets[0])
        ++start;
    return exec(start);
}

bool PerlRegex::matches(const QString &subject)
{
    setSubject(subject);
    return match();
}

QString PerlRegex::group(int index) const
{
    if (index < 0 || index >= m_matchedGroups)
        return QString();
    const int begin = m_offsets[2 * index];
    const int end = m_offsets[2 * index + 1];
    if (begin < 0 || end < begin)
        return QString();
    return QString::fromUtf8(m_subjectUtf8.constData() + begin, end - begin);
}

qsizetype PerlRegex::groupOffset(int index) const
{
    if (index < 0 || index >= m_matchedGroups)
        return -1;
    const int begin = m_offsets[2 * index];
    if (begin < 0)
        return -1;
    // The byte offset is decoded into a character offset: in the subject "éa" the group "a" starts
    // at byte 2, and those two bytes decode to one UTF-16 unit, so 1 is returned.
    return QString::fromUtf8(m_subjectUtf8.constData(), begin).size();
}
