#pragma once
// A regular expression whose every match is bounded: the expressions come from outside (the
// service's number rules), and one written carelessly, such as ^(\d+)+$, would otherwise take
// ever longer with every character of a line that does not fit. PCRE2 on UTF-16, compiled
// with the options QRegularExpression uses, so a rule means exactly what it meant before; a
// match that reaches the bound gives up and says so. Safe to match from several threads.

#include <QString>
#include <QStringView>

#include <memory>

class BoundedRegex
{
public:
    // Steps of the matcher for one text. A phone number checked by a sensible rule takes a few
    // hundred at most; a runaway expression gives up within some tens of microseconds.
    static constexpr unsigned MatchLimit = 10000;
    // Nesting of backtracking, when the JIT compiler is unavailable: a number has a dozen
    // characters, so a sound rule never comes near it.
    static constexpr unsigned DepthLimit = 1000;
    // Memory the matcher may take for its backtracking, in KiB (interpreter only).
    static constexpr unsigned HeapLimitKiB = 4096;

    enum class Outcome { NoMatch, Match, LimitReached };

    BoundedRegex();
    explicit BoundedRegex(const QString &pattern);
    ~BoundedRegex();
    BoundedRegex(const BoundedRegex &) = delete;
    BoundedRegex &operator=(const BoundedRegex &) = delete;

    void setPattern(const QString &pattern);
    QString pattern() const { return m_pattern; }
    // False when the pattern does not compile; errorString() and errorOffset() then say why.
    bool isValid() const;
    QString errorString() const { return m_error; }
    qsizetype errorOffset() const { return m_errorOffset; }

    // A match anywhere in the text. An invalid pattern or a text that is no valid UTF-16 finds
    // nothing.
    Outcome match(QStringView text) const;

private:
    struct Compiled;
    QString m_pattern;
    QString m_error;
    qsizetype m_errorOffset = -1;
    std::unique_ptr<Compiled> m_compiled;
};
