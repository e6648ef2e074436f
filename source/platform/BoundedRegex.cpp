#include "BoundedRegex.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

using namespace Qt::StringLiterals;

namespace {

// A number rule is a line or two; a longer pattern is refused before it is compiled.
constexpr qsizetype MaxPatternLength = 4096;

// The machine stack the JIT code may grow to; past it the match gives up like at the step
// limit.
constexpr size_t JitStackStart = 32 * 1024;
constexpr size_t JitStackMax = 512 * 1024;

// What a match needs besides the compiled code. Each thread has its own, so that matches on
// several threads never share a scratch area; the limits are the same for every expression.
struct MatchScratch
{
    pcre2_match_context *context = nullptr;
    pcre2_jit_stack *jitStack = nullptr;
    pcre2_match_data *data = nullptr;

    MatchScratch()
    {
        context = pcre2_match_context_create(nullptr);
        if (context) {
            pcre2_set_match_limit(context, BoundedRegex::MatchLimit);
            pcre2_set_depth_limit(context, BoundedRegex::DepthLimit);
            pcre2_set_heap_limit(context, BoundedRegex::HeapLimitKiB);
            jitStack = pcre2_jit_stack_create(JitStackStart, JitStackMax, nullptr);
            if (jitStack)
                pcre2_jit_stack_assign(context, nullptr, jitStack);
        }
        // Only whether there is a match is asked: one pair of offsets is enough.
        data = pcre2_match_data_create(1, nullptr);
    }
    ~MatchScratch()
    {
        pcre2_match_data_free(data);
        pcre2_jit_stack_free(jitStack);
        pcre2_match_context_free(context);
    }
    MatchScratch(const MatchScratch &) = delete;
    MatchScratch &operator=(const MatchScratch &) = delete;
};

MatchScratch &scratch()
{
    thread_local MatchScratch s;
    return s;
}

QString errorText(int code)
{
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer / sizeof buffer[0]);
    if (length < 0)
        return u"error %1"_s.arg(code);
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), length);
}

} // namespace

struct BoundedRegex::Compiled
{
    pcre2_code *code = nullptr;
    ~Compiled() { pcre2_code_free(code); }
};

BoundedRegex::BoundedRegex() = default;

BoundedRegex::BoundedRegex(const QString &pattern)
{
    setPattern(pattern);
}

BoundedRegex::~BoundedRegex() = default;

void BoundedRegex::setPattern(const QString &pattern)
{
    m_pattern = pattern;
    m_error.clear();
    m_errorOffset = -1;
    m_compiled.reset();
    if (pattern.size() > MaxPatternLength) {
        m_error = u"the expression has %1 characters, more than %2"_s.arg(pattern.size()).arg(MaxPatternLength);
        m_errorOffset = MaxPatternLength;
        return;
    }

    int code = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code *compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                                         PCRE2_UTF, &code, &offset, nullptr);
    if (!compiled) {
        m_error = errorText(code);
        m_errorOffset = qsizetype(offset);
        return;
    }
    // Without JIT code the interpreter runs, bounded by the same limits.
    pcre2_jit_compile(compiled, PCRE2_JIT_COMPLETE);
    m_compiled = std::make_unique<Compiled>();
    m_compiled->code = compiled;
}

bool BoundedRegex::isValid() const
{
    return m_compiled != nullptr;
}

BoundedRegex::Outcome BoundedRegex::match(QStringView text) const
{
    if (!m_compiled)
        return Outcome::NoMatch;
    MatchScratch &s = scratch();
    if (!s.context || !s.data)
        return Outcome::LimitReached;
    // An empty view may have no storage at all, which this PCRE2 refuses as a subject.
    static const char16_t nothing[] = u"";
    const char16_t *subject = text.isEmpty() ? nothing : text.utf16();
    const int rc = pcre2_match(m_compiled->code, reinterpret_cast<PCRE2_SPTR>(subject), PCRE2_SIZE(text.size()), 0,
                               0, s.data, s.context);
    // 0 says the offsets did not fit the one pair: there was a match all the same.
    if (rc >= 0)
        return Outcome::Match;
    switch (rc) {
    case PCRE2_ERROR_MATCHLIMIT:
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
    case PCRE2_ERROR_JIT_STACKLIMIT:
    case PCRE2_ERROR_NOMEMORY:
        return Outcome::LimitReached;
    default:
        return Outcome::NoMatch;
    }
}
