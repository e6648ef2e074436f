#pragma once
// A Perl-compatible expression over PCRE's C API, in the manner of the TPerlRegEx component:
// set the expression and the subject, then Match / MatchAgain and read the groups.
// Compiled with any newline convention and locale character tables built at compile time;
// matched with NOTEMPTY, so an empty match never counts.

#include <QByteArray>
#include <QString>

#include <vector>

struct real_pcre;

class PerlRegex
{
public:
    explicit PerlRegex(const QString &expression = QString());
    ~PerlRegex();
    PerlRegex(const PerlRegex &) = delete;
    PerlRegex &operator=(const PerlRegex &) = delete;

    void setRegEx(const QString &expression);
    QString regEx() const { return m_expression; }

    void setSubject(const QString &subject);
    QString subject() const { return m_subject; }

    // Compiles now instead of at the first match; false with errorMessage() when it fails.
    bool compile();
    QString errorMessage() const { return m_error; }

    // First match in the subject; false when there is none or the expression does not compile.
    bool match();
    // Next match after the previous one.
    bool matchAgain();

    // Convenience for the common "does this whole text fit" question.
    bool matches(const QString &subject);

    QString matchedText() const { return group(0); }
    qsizetype matchedOffset() const { return groupOffset(0); }
    int groupCount() const { return m_groupCount; }
    // Text of a group of the last match; empty for a group that took no part.
    QString group(int index) const;
    // Character offset of a group in the subject, -1 when it took no part.
    qsizetype groupOffset(int index) const;

private:
    bool exec(int startByte);
    void release();

    QString m_expression;
    QString m_subject;
    QByteArray m_subjectUtf8;
    QString m_error;
    real_pcre *m_code = nullptr;
    const unsigned char *m_tables = nullptr;
    int m_groupCount = 0;
    int m_matchedGroups = 0;
    std::vector<int> m_offsets;
};
