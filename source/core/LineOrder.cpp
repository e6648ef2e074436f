#include "LineOrder.h"

#include <QCollatorSortKey>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>
#include <vector>

namespace {

// A digit line of up to KeyDigits digits becomes an integer key that orders as its text does: the
// digits padded with zeros on the right to KeyDigits ("2" after "13"), then the length in the low
// bits ("1" before "10"). 10^17 shifted by five bits still fits in 63 bits.
constexpr int KeyDigits = 17;
constexpr int LengthBits = 5;
constexpr quint64 LengthMask = (quint64(1) << LengthBits) - 1;

constexpr std::array<quint64, KeyDigits + 1> powersOfTen()
{
    std::array<quint64, KeyDigits + 1> p{};
    p[0] = 1;
    for (int i = 1; i <= KeyDigits; ++i)
        p[size_t(i)] = p[size_t(i - 1)] * 10;
    return p;
}
constexpr std::array<quint64, KeyDigits + 1> Pow10 = powersOfTen();

inline bool digitKey(QStringView line, quint64 &key)
{
    const qsizetype n = line.size();
    if (n == 0 || n > KeyDigits)
        return false;
    quint64 value = 0;
    for (const QChar c : line) {
        const unsigned digit = unsigned(c.unicode()) - unsigned(u'0');
        if (digit > 9)
            return false;
        value = value * 10 + digit;
    }
    key = (value * Pow10[size_t(KeyDigits - n)]) << LengthBits | quint64(n);
    return true;
}

inline int keyLength(quint64 key)
{
    return int(key & LengthMask);
}

// Writes the digits of a key and returns their number.
inline int writeDigits(quint64 key, QChar *out)
{
    const int n = keyLength(key);
    quint64 value = (key >> LengthBits) / Pow10[size_t(KeyDigits - n)];
    for (int i = n - 1; i >= 0; --i) {
        out[i] = QChar(char16_t(u'0' + value % 10));
        value /= 10;
    }
    return n;
}

int workerCount()
{
    return std::clamp(QThread::idealThreadCount(), 1, 8);
}

// Runs fn(0) .. fn(parts - 1), on the worker threads when there is more than one.
template <typename Fn>
void inParallel(int parts, Fn fn)
{
    if (parts <= 1) {
        fn(0);
        return;
    }
    std::vector<int> ids(static_cast<size_t>(parts));
    std::iota(ids.begin(), ids.end(), 0);
    QtConcurrent::blockingMap(ids, [&fn](int &id) { fn(id); });
}

constexpr int DigitBits = 11;
constexpr size_t Buckets = size_t(1) << DigitBits;
constexpr quint64 DigitMask = Buckets - 1;

// Least significant digit first, eleven bits a pass. A pass over a digit that every key shares
// (the padding zeros, the length of numbers that are all 11 long) is skipped.
void radixSort(quint64 *keys, size_t n)
{
    if (n < 2048) {
        std::sort(keys, keys + n);
        return;
    }
    constexpr int Passes = (64 + DigitBits - 1) / DigitBits;
    std::vector<size_t> counts(Passes * Buckets, 0);
    for (size_t i = 0; i < n; ++i) {
        const quint64 k = keys[i];
        for (int p = 0; p < Passes; ++p)
            ++counts[size_t(p) * Buckets + ((k >> (p * DigitBits)) & DigitMask)];
    }
    std::vector<quint64> spare(n);
    quint64 *from = keys;
    quint64 *to = spare.data();
    for (int p = 0; p < Passes; ++p) {
        size_t *count = &counts[size_t(p) * Buckets];
        const int shift = p * DigitBits;
        if (count[(from[0] >> shift) & DigitMask] == n)
            continue;
        size_t sum = 0;
        for (size_t b = 0; b < Buckets; ++b) {
            const size_t c = count[b];
            count[b] = sum;
            sum += c;
        }
        for (size_t i = 0; i < n; ++i) {
            const quint64 k = from[i];
            to[count[(k >> shift) & DigitMask]++] = k;
        }
        std::swap(from, to);
    }
    if (from != keys)
        std::copy_n(from, n, keys);
}

// Below this many keys one thread sorts them as quickly as several.
constexpr size_t ParallelSortKeys = 200000;

// All keys share the bits above the highest one in which the smallest and the largest differ.
// The eleven bits from there down spread the keys over buckets, each part of the keys by a
// thread of its own; then the buckets are sorted side by side.
void sortKeys(std::vector<quint64> &keys)
{
    const size_t n = keys.size();
    if (n < ParallelSortKeys) {
        radixSort(keys.data(), n);
        return;
    }
    const int parts = workerCount();
    auto from = [n, parts](int p) { return n * size_t(p) / size_t(parts); };
    std::vector<quint64> lows(size_t(parts), ~quint64(0));
    std::vector<quint64> highs(size_t(parts), 0);
    inParallel(parts, [&](int p) {
        const auto [low, high] = std::minmax_element(keys.begin() + ptrdiff_t(from(p)), keys.begin() + ptrdiff_t(from(p + 1)));
        lows[size_t(p)] = *low;
        highs[size_t(p)] = *high;
    });
    const quint64 low = *std::min_element(lows.begin(), lows.end());
    const quint64 high = *std::max_element(highs.begin(), highs.end());
    if (low == high)
        return;
    const int top = 63 - std::countl_zero(low ^ high);
    const int shift = std::max(0, top + 1 - DigitBits);
    auto bucketOf = [shift](quint64 k) { return size_t((k >> shift) & DigitMask); };

    std::vector<size_t> counts(size_t(parts) * Buckets, 0);
    inParallel(parts, [&](int p) {
        size_t *count = &counts[size_t(p) * Buckets];
        for (size_t i = from(p); i < from(p + 1); ++i)
            ++count[bucketOf(keys[i])];
    });
    // Bucket by bucket, and within a bucket part by part, so each part writes places of its own.
    std::vector<size_t> bucketStart(Buckets + 1);
    size_t sum = 0;
    for (size_t b = 0; b < Buckets; ++b) {
        bucketStart[b] = sum;
        for (int p = 0; p < parts; ++p) {
            size_t &c = counts[size_t(p) * Buckets + b];
            const size_t here = c;
            c = sum;
            sum += here;
        }
    }
    bucketStart[Buckets] = n;
    std::vector<quint64> spread(n);
    inParallel(parts, [&](int p) {
        size_t *at = &counts[size_t(p) * Buckets];
        for (size_t i = from(p); i < from(p + 1); ++i) {
            const quint64 k = keys[i];
            spread[at[bucketOf(k)]++] = k;
        }
    });
    keys = std::vector<quint64>();

    // Each thread takes a run of buckets holding about its share of the keys.
    std::vector<size_t> firstBucket(size_t(parts) + 1, Buckets);
    firstBucket[0] = 0;
    for (size_t b = 0, p = 1; b < Buckets; ++b) {
        while (p < size_t(parts) && bucketStart[b] >= n * p / size_t(parts))
            firstBucket[p++] = b;
    }
    inParallel(parts, [&](int p) {
        for (size_t b = firstBucket[size_t(p)]; b < firstBucket[size_t(p) + 1]; ++b)
            radixSort(spread.data() + bucketStart[b], bucketStart[b + 1] - bucketStart[b]);
    });
    keys = std::move(spread);
}

// A line that is not a digit line: its place in the text (or its index in a list) and length.
// The place also orders lines that are the same, so the first of them is kept.
struct Other
{
    qsizetype pos = 0;
    qsizetype length = 0;
};

struct Collected
{
    std::vector<quint64> keys;
    std::vector<Other> others;
    qsizetype blanks = 0;
};

bool isBlank(QStringView line)
{
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c.isSpace(); });
}

// Below this many characters one thread collects a text as quickly as several.
constexpr qsizetype ParallelCollectChars = 2000000;
// Below this many other lines one thread makes their collation keys.
constexpr size_t ParallelKeyLines = 20000;

// One stretch of a text, whole lines only.
struct TextPart
{
    qsizetype begin = 0;
    qsizetype end = 0;
    Collected found;
};

void collectPart(QStringView text, TextPart &part, LineOrder::BlankLines blanks)
{
    // An upper bound that is only address space: pages are touched as keys are written.
    part.found.keys.reserve(size_t((part.end - part.begin) / 2 + 1));
    quint64 key = 0;
    for (qsizetype start = part.begin;;) {
        // The part ends at a line feed or at the end of the text, so no search runs past it.
        qsizetype stop = text.indexOf(u'\n', start);
        if (stop < 0 || stop > part.end)
            stop = part.end;
        const QStringView line = text.sliced(start, stop - start);
        if (digitKey(line, key))
            part.found.keys.push_back(key);
        else if (blanks == LineOrder::BlankLines::Drop && isBlank(line))
            ++part.found.blanks;
        else
            part.found.others.push_back(Other{start, line.size()});
        if (stop >= part.end)
            break;
        start = stop + 1;
    }
}

Collected collectText(QStringView text, LineOrder::BlankLines blanks)
{
    std::vector<TextPart> parts;
    const int count = text.size() < ParallelCollectChars ? 1 : workerCount();
    qsizetype start = 0;
    for (int i = 0; i < count && start <= text.size(); ++i) {
        qsizetype end = text.size();
        if (i < count - 1) {
            end = text.indexOf(u'\n', std::max(start, text.size() * (i + 1) / count));
            if (end < 0)
                end = text.size();
        }
        parts.push_back(TextPart{start, end, {}});
        start = end + 1;
    }
    inParallel(int(parts.size()), [&](int p) { collectPart(text, parts[size_t(p)], blanks); });

    if (parts.size() == 1)
        return std::move(parts.front().found);
    Collected all;
    size_t keys = 0;
    size_t others = 0;
    for (const TextPart &part : parts) {
        keys += part.found.keys.size();
        others += part.found.others.size();
    }
    all.keys.reserve(keys);
    all.others.reserve(others);
    for (TextPart &part : parts) {
        all.keys.insert(all.keys.end(), part.found.keys.begin(), part.found.keys.end());
        all.others.insert(all.others.end(), part.found.others.begin(), part.found.others.end());
        all.blanks += part.found.blanks;
        part.found = Collected();
    }
    return all;
}

// Sorts the digit keys and the other lines, drops repeats, and tells for each other line how
// many digit lines come before it.
template <typename ViewOf>
std::vector<size_t> sortAndPlace(Collected &found, const ViewOf &viewOf, const QCollator &collator, bool codeUnits)
{
    sortKeys(found.keys);
    found.keys.erase(std::unique(found.keys.begin(), found.keys.end()), found.keys.end());
    std::vector<Other> &others = found.others;
    if (others.empty())
        return {};

    auto foldedOrder = [&](const Other &a, const Other &b) {
        return viewOf(a).compare(viewOf(b), Qt::CaseInsensitive);
    };
    std::vector<Other> sorted;
    sorted.reserve(others.size());
    if (codeUnits) {
        std::sort(others.begin(), others.end(), [&](const Other &a, const Other &b) {
            const int c = foldedOrder(a, b);
            return c < 0 || (c == 0 && a.pos < b.pos);
        });
        for (const Other &o : others) {
            if (sorted.empty() || foldedOrder(sorted.back(), o) != 0)
                sorted.push_back(o);
        }
    } else {
        // Collation keys, each stretch of lines with a collator of its own.
        const size_t n = others.size();
        const size_t stretches = n < ParallelKeyLines ? 1 : size_t(workerCount());
        std::vector<std::vector<QCollatorSortKey>> stretchKeys(stretches);
        const QLocale locale = collator.locale();
        inParallel(int(stretches), [&](int id) {
            QCollator own(locale);
            own.setCaseSensitivity(Qt::CaseInsensitive);
            std::vector<QCollatorSortKey> &out = stretchKeys[size_t(id)];
            const size_t from = n * size_t(id) / stretches;
            const size_t to = n * size_t(id + 1) / stretches;
            out.reserve(to - from);
            for (size_t i = from; i < to; ++i)
                out.push_back(own.sortKey(viewOf(others[i]).toString()));
        });
        std::vector<const QCollatorSortKey *> keys;
        keys.reserve(n);
        for (const std::vector<QCollatorSortKey> &stretch : stretchKeys) {
            for (const QCollatorSortKey &k : stretch)
                keys.push_back(&k);
        }
        auto compareAt = [&](size_t i, size_t j) {
            int c = keys[i]->compare(*keys[j]);
            if (c == 0)
                c = foldedOrder(others[i], others[j]);
            return c;
        };
        std::vector<size_t> order(n);
        std::iota(order.begin(), order.end(), size_t(0));
        std::sort(order.begin(), order.end(), [&](size_t i, size_t j) {
            const int c = compareAt(i, j);
            return c < 0 || (c == 0 && others[i].pos < others[j].pos);
        });
        size_t kept = n;
        for (const size_t i : order) {
            if (kept == n || compareAt(kept, i) != 0) {
                sorted.push_back(others[i]);
                kept = i;
            }
        }
    }
    others = std::move(sorted);

    // Each other line goes after the digit lines that come before it; the other lines are in
    // order, so each search starts where the last one ended.
    std::vector<size_t> before(others.size());
    auto numberFirst = [&](quint64 key, QStringView line) {
        QChar digits[KeyDigits];
        const QStringView number(digits, writeDigits(key, digits));
        int c = codeUnits ? number.compare(line, Qt::CaseInsensitive) : collator.compare(number, line);
        if (c == 0)
            c = number.compare(line, Qt::CaseInsensitive);
        return c < 0;
    };
    auto from = found.keys.begin();
    for (size_t j = 0; j < others.size(); ++j) {
        const QStringView line = viewOf(others[j]);
        from = std::partition_point(from, found.keys.end(), [&](quint64 key) { return numberFirst(key, line); });
        before[j] = size_t(from - found.keys.begin());
    }
    return before;
}

// Calls number(key) and other(line) for every line in order.
template <typename NumberFn, typename OtherFn>
void visitInOrder(const Collected &found, const std::vector<size_t> &before, NumberFn number, OtherFn other)
{
    size_t j = 0;
    for (size_t i = 0; i < found.keys.size(); ++i) {
        while (j < found.others.size() && before[j] == i)
            other(found.others[j++]);
        number(found.keys[i]);
    }
    while (j < found.others.size())
        other(found.others[j++]);
}

// Below this many lines one thread writes them as quickly as several.
constexpr size_t ParallelWriteLines = 200000;

// The lines in order as one text, each stretch of digit lines (with the other lines that go
// among them) written by a thread of its own.
QString writeText(const Collected &found, const std::vector<size_t> &before, QStringView text)
{
    const size_t numbers = found.keys.size();
    const size_t others = found.others.size();
    const int parts = numbers + others < ParallelWriteLines ? 1 : workerCount();
    // Part p writes the digit lines numberFrom[p] .. numberFrom[p + 1] - 1 and the other lines
    // placed before them; the last part also the other lines after the last digit line.
    std::vector<size_t> numberFrom(size_t(parts) + 1);
    std::vector<size_t> otherFrom(size_t(parts) + 1);
    for (int p = 0; p <= parts; ++p) {
        numberFrom[size_t(p)] = numbers * size_t(p) / size_t(parts);
        otherFrom[size_t(p)] = p == parts ? others
                                          : size_t(std::lower_bound(before.begin(), before.end(), numberFrom[size_t(p)])
                                                   - before.begin());
    }
    std::vector<qsizetype> offsets(size_t(parts) + 1, 0);
    inParallel(parts, [&](int p) {
        qsizetype length = 0;
        for (size_t i = numberFrom[size_t(p)]; i < numberFrom[size_t(p) + 1]; ++i)
            length += keyLength(found.keys[i]) + 1;
        for (size_t j = otherFrom[size_t(p)]; j < otherFrom[size_t(p) + 1]; ++j)
            length += found.others[j].length + 1;
        offsets[size_t(p) + 1] = length;
    });
    std::partial_sum(offsets.begin(), offsets.end(), offsets.begin());

    QString result(offsets.back(), Qt::Uninitialized);
    QChar *base = result.data();
    inParallel(parts, [&](int p) {
        QChar *out = base + offsets[size_t(p)];
        auto writeOther = [&](const Other &o) {
            std::copy_n(text.data() + o.pos, o.length, out);
            out += o.length;
            *out++ = u'\n';
        };
        size_t j = otherFrom[size_t(p)];
        const size_t lastOther = otherFrom[size_t(p) + 1];
        for (size_t i = numberFrom[size_t(p)]; i < numberFrom[size_t(p) + 1]; ++i) {
            while (j < lastOther && before[j] == i)
                writeOther(found.others[j++]);
            out += writeDigits(found.keys[i], out);
            *out++ = u'\n';
        }
        while (j < lastOther)
            writeOther(found.others[j++]);
    });
    result.chop(1);
    return result;
}

} // namespace

LineOrder::LineOrder(const QLocale &locale)
    : m_collator(locale), m_codeUnits(locale.language() == QLocale::C)
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Built now, so that sorting on another thread only reads it.
    m_collator.compare(u"a", u"b");
}

void LineOrder::betweenSteps() const
{
    if (m_betweenSteps)
        m_betweenSteps();
}

int LineOrder::compare(QStringView a, QStringView b) const
{
    quint64 ka = 0;
    quint64 kb = 0;
    if (digitKey(a, ka) && digitKey(b, kb))
        return ka < kb ? -1 : (ka > kb ? 1 : 0);
    int c = m_codeUnits ? a.compare(b, Qt::CaseInsensitive) : m_collator.compare(a, b);
    if (c == 0)
        c = a.compare(b, Qt::CaseInsensitive);
    return c;
}

QStringList LineOrder::sortDistinct(const QStringList &lines) const
{
    Collected found;
    quint64 key = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (digitKey(lines.at(i), key))
            found.keys.push_back(key);
        else
            found.others.push_back(Other{i, lines.at(i).size()});
    }
    betweenSteps();
    auto viewOf = [&lines](const Other &o) { return QStringView(lines.at(o.pos)); };
    const std::vector<size_t> before = sortAndPlace(found, viewOf, m_collator, m_codeUnits);
    betweenSteps();

    QStringList result;
    result.reserve(qsizetype(found.keys.size() + found.others.size()));
    visitInOrder(
        found, before,
        [&result](quint64 k) {
            QChar digits[KeyDigits];
            result.append(QString(digits, writeDigits(k, digits)));
        },
        [&](const Other &o) { result.append(lines.at(o.pos)); });
    return result;
}

LineText LineOrder::sortDistinct(QString text, BlankLines blanks, qsizetype *dropped) const
{
    if (dropped)
        *dropped = 0;
    if (text.isEmpty())
        return {};
    // A final line feed ends the last line; it starts no empty one.
    if (text.endsWith(u'\n'))
        text.chop(1);

    Collected found = collectText(text, blanks);
    if (dropped)
        *dropped = found.blanks;
    // Digit lines are written from their keys: without other lines the text is let go at once.
    if (found.others.empty())
        text = QString();
    betweenSteps();
    auto viewOf = [&text](const Other &o) { return QStringView(text).sliced(o.pos, o.length); };
    const std::vector<size_t> before = sortAndPlace(found, viewOf, m_collator, m_codeUnits);
    betweenSteps();

    LineText result;
    result.count = qsizetype(found.keys.size() + found.others.size());
    if (result.count > 0)
        result.text = writeText(found, before, text);
    return result;
}
