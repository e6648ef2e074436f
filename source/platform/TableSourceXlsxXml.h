#pragma once
// The XML parts of an .xlsx read straight from the zip. ZipXml hands out QXmlStreamReader tokens
// and serves the small parts (relationships, workbook, styles). XlsxPartReader serves the big
// ones (sheets, shared strings): a byte scanner over the inflated stream that keeps one block
// and the open elements in memory, with the well-formedness checks of the stream reader. What
// it does not take on (a DTD, another encoding, anything odd before the root element) it hands
// to ZipXml from the start of the part, so such files read exactly as before.

#include "XmlLimits.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QXmlStreamReader>

#include <cstring>
#include <memory>
#include <vector>

struct zip;
struct zip_file;

namespace TableSourceDetail {

// Excel keeps at most this many characters in a cell; a longer run in a damaged or hostile file
// is cut so that one cell cannot take all memory.
constexpr qsizetype MaxCellText = 32767;

// What one part of a workbook may inflate to. A zip stores a gigabyte of repeated text in a
// megabyte, so a part past these is refused as damaged, by the size its entry claims before
// anything is inflated, and by the bytes really inflated if the entry understates it.
// The small parts (relationships, workbook, styles): thousands of sheets and styles fit in a few MB.
constexpr qint64 MaxSmallPartBytes = 64LL << 20;
// The shared strings, which are kept whole: MaxSharedStringChars of text with rich-text markup.
constexpr qint64 MaxSharedStringsPartBytes = 512LL << 20;
// A sheet, which is streamed: a full sheet of a million rows by 40 columns stays below this.
constexpr qint64 MaxSheetPartBytes = 2LL << 30;
// The shared-string table kept in memory: strings (8 bytes of index each) and their characters
// (128 MiB as UTF-16): a million rows of eight distinct texts of eight characters.
constexpr qsizetype MaxSharedStrings = 8 * 1024 * 1024;
constexpr qsizetype MaxSharedStringChars = 64 * 1024 * 1024;

// The bytes every part has handed out since the program started: how far into a part a reader
// went before it stopped, counted for the tests.
qint64 partBytesRead();

// One entry of the zip, read in blocks.
class ZipPart
{
public:
    enum class OpenResult { Ok, Missing, Failed };

    ZipPart();
    ZipPart(const ZipPart &) = delete;
    ZipPart &operator=(const ZipPart &) = delete;
    ~ZipPart();

    // An entry that claims more than maxBytes fails to open; one that inflates to more fails
    // to read once past it. So does one that inflates to more than its directory entry says,
    // and one that ends short of it or whose checksum does not match, at its end: its data is
    // damaged, and the reader must not go on inflating what the directory never promised.
    OpenResult open(zip *archive, const QString &entry, qint64 maxBytes);
    bool encrypted() const { return m_encrypted; }
    // Up to size bytes; 0 at the end, -1 on a read failure.
    qint64 read(char *data, qint64 size);

    // From now on the entry is inflated on a thread of its own, a few blocks ahead of read(), so
    // that inflating and checking overlap with the parsing. Nothing else may use the archive
    // until this part is destroyed, which stops and joins that thread.
    void readAhead();

private:
    struct Ahead;

    zip_file *m_file = nullptr;
    bool m_encrypted = false;
    qint64 m_maxBytes = 0;
    qint64 m_statedBytes = -1;  // the size the zip's directory gives the entry, when it gives one
    qint64 m_readBytes = 0;
    std::unique_ptr<Ahead> m_ahead;

    qint64 counted(qint64 n);
};

// One part as a stream of QXmlStreamReader tokens. The stream reader pulls the part through a
// device rather than being handed blocks: handed a block that ends inside a comment, a CDATA
// section or an instruction, it gives the token up and reads it again from its start with the
// next block, so one such token of n bytes cost n * n / block. Pulling, it reads on into the next
// block and looks at every byte once. Every block passes the markup check before it gets it.
class ZipXml
{
public:
    ZipXml();
    ~ZipXml();
    ZipXml(const ZipXml &) = delete;
    ZipXml &operator=(const ZipXml &) = delete;

    ZipPart::OpenResult open(zip *archive, const QString &entry, qint64 maxBytes = MaxSmallPartBytes);
    bool encrypted() const { return m_part.encrypted(); }
    bool failed() const { return m_failed; }
    QXmlStreamReader &xml() { return m_xml; }

    // The next token; Invalid on a failure (failed() is then true) and EndDocument at the end.
    QXmlStreamReader::TokenType next();

private:
    class Device;

    ZipPart m_part;
    XmlLimits::MarkupCheck m_check;
    std::unique_ptr<Device> m_device;
    QXmlStreamReader m_xml;
    bool m_done = false;
    bool m_failed = false;
};

class FastXml;

// Byte views compared inline: the scanner compares names and values millions of times.
inline bool sameBytes(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && (a.isEmpty() || std::memcmp(a.data(), b.data(), size_t(a.size())) == 0);
}

// A big part as elements and text in UTF-8, without comments, processing instructions and
// declarations. Views stay valid up to the next call of next().
class XlsxPartReader
{
public:
    enum class Token { StartElement, EndElement, Characters, EndDocument, Invalid };

    XlsxPartReader();
    ~XlsxPartReader();
    XlsxPartReader(const XlsxPartReader &) = delete;
    XlsxPartReader &operator=(const XlsxPartReader &) = delete;

    ZipPart::OpenResult open(zip *archive, const QString &entry, qint64 maxBytes = MaxSheetPartBytes);
    bool encrypted() const;
    bool failed() const { return m_failed; }

    Token next();
    // The local name of the element just started or ended.
    QByteArrayView name() const { return m_name; }
    // The value of an attribute of the element just started, by qualified name; empty if absent.
    QByteArrayView attribute(QByteArrayView qualifiedName) const;
    // The characters just read (one piece of a text; a text may come in several).
    QByteArrayView text() const { return m_text; }

    // Appends the text of the element just started, up to its end, to `to`; nested elements
    // add their text. `to` stops growing at a size that holds MaxCellText characters (see
    // cellText()).
    void elementText(QByteArray &to);
    // Appends the string of a shared-string item or an inline string: the text of its <t>
    // elements, leaving out the phonetic guides (<rPh>), which are not part of the value.
    void richText(QByteArray &to);
    void skipElement();

    // Text collected by elementText() or richText() as the characters it stands for.
    static QString cellText(QByteArrayView utf8);

    struct Attribute
    {
        QByteArrayView name;   // qualified
        QByteArrayView value;
    };
    // Every attribute of the element just started, in the order written.
    const std::vector<Attribute> &attributes() const { return m_attributes; }

private:
    friend class FastXml;

    Token fallbackNext();
    void appendCapped(QByteArray &to, QByteArrayView piece);

    zip *m_archive = nullptr;
    QString m_entry;
    qint64 m_maxBytes = 0;
    std::unique_ptr<FastXml> m_fast;
    std::unique_ptr<ZipXml> m_fallback;
    bool m_failed = false;
    bool m_done = false;

    QByteArrayView m_name;
    QByteArrayView m_text;
    std::vector<Attribute> m_attributes;
    // Storage of the token's texts when they come from the fallback.
    QByteArray m_fallbackName;
    QByteArray m_fallbackText;
    std::vector<QByteArray> m_fallbackAttributes;
};

} // namespace TableSourceDetail
