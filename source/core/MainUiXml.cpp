#include "MainUiXml.h"

#include "SaveFile.h"
#include "ShownText.h"
#include "XmlLimits.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace {

// The one root element the program's file has.
const QString RootName = u"MainUI"_s;
// The shipped file nests four levels (root, bar, group, item); deeper nesting is read by
// nothing, and a reader that followed it would spend its time on a file that is not one.
constexpr int MaxDepth = 16;
// The shipped file has a few kilobytes; a reseller's, with any captions, stays far below this.
constexpr qint64 MaxFileBytes = 1024 * 1024;

struct BuildError
{
    QString text;
};

// One element as the stream reader met it: its name and its attributes (looked up by name; a
// missing one reads as the empty text).
struct Element
{
    QString name;
    QXmlStreamAttributes attributes;

    QString attr(const QString &attribute) const { return attributes.value(attribute).toString(); }
};

bool isFalse(const QString &value)
{
    return value.toLower() == u"false"_s;
}

bool isTrue(const QString &value)
{
    return value.toLower() == u"true"_s;
}

// A required decimal integer; blanks around it are allowed, anything else fails the build.
int requiredInteger(const Element &e, const QString &name)
{
    const QString text = e.attr(name);
    const QString trimmed = text.trimmed();
    static const QRegularExpression decimal(u"^[+-]?[0-9]+$"_s);
    bool ok = false;
    const int value = decimal.match(trimmed).hasMatch() ? trimmed.toInt(&ok, 10) : 0;
    if (!ok)
        throw BuildError{u"'%1' is not a valid integer value (%2 of %3)"_s.arg(text, name, e.name)};
    return value;
}

// Files that declare GB2312 or GBK are read as GB18030, which holds both.
QString declaredEncoding(const QByteArray &bytes)
{
    static const QRegularExpression decl(uR"(^\s*<\?xml[^>]*encoding\s*=\s*["']([^"']+)["'])"_s);
    const auto m = decl.match(QString::fromLatin1(bytes.left(200)));
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

MainUiReadResult loadFailed(const QString &text)
{
    return {MainUiReadResult::LoadFailed, text};
}

MainUiReadResult buildFailed(const QString &text)
{
    return {MainUiReadResult::BuildFailed, text};
}

MainUiMenu readMenu(const Element &m)
{
    MainUiMenu menu;
    menu.title = m.attr(u"title"_s);
    menu.enabled = !isFalse(m.attr(u"enabled"_s));
    return menu;
}

MainUiMenuItem readMenuItem(const Element &i)
{
    MainUiMenuItem item;
    item.title = i.attr(u"title"_s);
    item.enabled = !isFalse(i.attr(u"enabled"_s));
    item.checked = isTrue(i.attr(u"checked"_s));
    item.eventValue = requiredInteger(i, u"eventid"_s);
    item.eventId = i.attr(u"eventid"_s);
    return item;
}

MainUiToolButton readToolButton(const Element &b)
{
    MainUiToolButton button;
    button.title = b.attr(u"title"_s);
    button.enabled = !isFalse(b.attr(u"enabled"_s));
    button.eventValue = requiredInteger(b, u"eventid"_s);
    button.eventId = b.attr(u"eventid"_s);
    button.popupMenu = b.attr(u"popupmenu"_s);
    if (!b.attr(u"imageindex"_s).isEmpty())
        button.imageIndex = requiredInteger(b, u"imageindex"_s);
    const QString type = b.attr(u"type"_s);
    if (type == u"tbsbutton"_s)
        button.kind = MainUiToolButton::Button;
    else if (type == u"tbsdropdown"_s)
        button.kind = MainUiToolButton::DropDown;
    else
        button.kind = MainUiToolButton::Separator;
    return button;
}

MainUiGroup readGroup(const Element &g)
{
    MainUiGroup group;
    group.title = g.attr(u"title"_s);
    group.captionImageIndex = requiredInteger(g, u"CaptionImageIndex"_s);
    return group;
}

MainUiGroupItem readGroupItem(const Element &i)
{
    MainUiGroupItem item;
    item.title = i.attr(u"title"_s);
    item.imageIndex = requiredInteger(i, u"imageindex"_s);
    item.eventValue = requiredInteger(i, u"eventid"_s);
    item.eventId = i.attr(u"eventid"_s);
    return item;
}

// The vocabulary, read as the elements stream past. Only the first MainMenu, ToolBar and
// NavigationBar of the root count, and in each only the children and grandchildren named
// below; everything else is skipped. The first rule the file breaks is kept; the reading goes
// on to the end all the same, since a file that is not well-formed is a load failure first.
class VocabularyReader
{
public:
    explicit VocabularyReader(MainUiDocument *doc) : m_doc(doc) {}

    // The element at depth (root = 1) opens; path holds the names of its ancestors from the
    // root's child on.
    void start(const Element &e, int depth)
    {
        if (!m_error.isEmpty())
            return;
        try {
            startElement(e, depth);
        } catch (const BuildError &error) {
            m_error = error.text;
        }
    }

    void end(int depth)
    {
        if (depth == 2)
            m_section = Section::None;
        if (depth <= 3)
            m_inSectionChild = false;
    }

    QString error() const { return m_error; }

private:
    enum class Section { None, Menu, ToolBar, Navigation };

    void startElement(const Element &e, int depth)
    {
        if (depth == 2) {
            m_section = Section::None;
            if (e.name == u"MainMenu"_s && !m_seenMenu) {
                m_seenMenu = true;
                m_section = Section::Menu;
            } else if (e.name == u"ToolBar"_s && !m_seenToolBar) {
                m_seenToolBar = true;
                m_section = Section::ToolBar;
                m_doc->toolBarImages = e.attr(u"images"_s);
            } else if (e.name == u"NavigationBar"_s && !m_seenNavigation) {
                m_seenNavigation = true;
                m_section = Section::Navigation;
                m_doc->largeImages = e.attr(u"largeimages"_s);
                m_doc->smallImages = e.attr(u"smallimages"_s);
                m_doc->navigationStyle = e.attr(u"style"_s);
            }
            return;
        }
        if (depth == 3) {
            m_inSectionChild = false;
            switch (m_section) {
            case Section::Menu:
                if (e.name == u"Menu"_s) {
                    m_doc->menus.append(readMenu(e));
                    m_inSectionChild = true;
                }
                break;
            case Section::ToolBar:
                if (e.name == u"ToolButton"_s)
                    m_doc->toolButtons.append(readToolButton(e));
                break;
            case Section::Navigation:
                if (e.name == u"Group"_s) {
                    m_doc->groups.append(readGroup(e));
                    m_inSectionChild = true;
                }
                break;
            case Section::None:
                break;
            }
            return;
        }
        if (depth == 4 && m_inSectionChild) {
            if (m_section == Section::Menu && e.name == u"MenuItem"_s)
                m_doc->menus.last().items.append(readMenuItem(e));
            else if (m_section == Section::Navigation && e.name == u"GroupItem"_s)
                m_doc->groups.last().items.append(readGroupItem(e));
        }
    }

    MainUiDocument *m_doc;
    Section m_section = Section::None;
    bool m_inSectionChild = false;
    bool m_seenMenu = false;
    bool m_seenToolBar = false;
    bool m_seenNavigation = false;
    QString m_error;
};

QString readerProblem(const QXmlStreamReader &reader)
{
    return u"%1 (line %2, column %3)"_s.arg(reader.errorString()).arg(reader.lineNumber()).arg(reader.columnNumber());
}

} // namespace

MainUiReadResult ReadMainUiFile(const QString &fileName, MainUiDocument *document)
{
    *document = MainUiDocument();
    // Read whole before it is parsed: a read that failed part way is no shorter document.
    QByteArray bytes;
    QString error;
    switch (readFileWhole(fileName, MaxFileBytes, &bytes, &error)) {
    case FileRead::Missing:
        return loadFailed(u"The file \"%1\" does not exist."_s.arg(fileName));
    case FileRead::Failed:
        return loadFailed(u"The file \"%1\" cannot be read: %2"_s.arg(fileName, error));
    case FileRead::Read:
        break;
    }
    return ReadMainUiBytes(bytes, document);
}

MainUiReadResult ReadMainUiBytes(const QByteArray &bytes, MainUiDocument *document)
{
    *document = MainUiDocument();
    if (bytes.size() > MaxFileBytes)
        return loadFailed(u"The file has %1 bytes, more than the %2 a menu file can have."_s.arg(bytes.size())
                              .arg(MaxFileBytes));

    const QString encoding = declaredEncoding(bytes);
    QString text;
    const bool wide = encoding == u"gb2312"_s || encoding == u"gbk"_s;
    if (wide) {
        QStringDecoder decoder("GB18030");
        text = decoder.decode(bytes);
        if (decoder.hasError())
            return loadFailed(u"The file is not valid %1 text."_s.arg(encoding));
    }

    // Before the stream reader: a document type breaks the file's rules as a comment before the
    // root does (and its entities could expand to gigabytes); an element of countless attributes
    // would take the reader hours.
    XmlLimits::MarkupCheck check;
    if (wide) {
        check.feed(QStringView(text));
    } else {
        check.feed(bytes);
        check.feed(QByteArrayView());
    }
    if (check.problem() == XmlLimits::MarkupCheck::Problem::Doctype)
        return buildFailed(check.problemText());
    if (check.problem() != XmlLimits::MarkupCheck::Problem::None)
        return loadFailed(check.problemText());

    QXmlStreamReader reader;
    // Names are taken as written, prefixes and all.
    reader.setNamespaceProcessing(false);
    if (wide)
        reader.addData(text);
    else
        reader.addData(bytes);

    // The declaration comes first and the root element directly after it; a rule of the file
    // that is broken is kept until the end, since a file that is not well-formed is a load
    // failure whatever else it breaks.
    MainUiDocument read;
    VocabularyReader vocabulary(&read);
    QString ruleBroken;
    bool declared = false;
    bool rootFound = false;
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (!rootFound) {
            switch (token) {
            case QXmlStreamReader::StartDocument:
                declared = !reader.documentVersion().isEmpty();
                continue;
            case QXmlStreamReader::Characters:
                if (!reader.isWhitespace())
                    return loadFailed(u"Text stands before the root element."_s);
                continue;
            case QXmlStreamReader::StartElement:
                if (!declared)
                    return buildFailed(u"The XML declaration is missing."_s);
                rootFound = true;
                break;
            case QXmlStreamReader::Invalid:
                continue;
            default:
                if (!declared)
                    return buildFailed(u"The XML declaration is missing."_s);
                return buildFailed(u"The root element does not follow the XML declaration."_s);
            }
        }
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth > MaxDepth)
                return loadFailed(u"Elements are nested more than %1 levels deep (line %2)."_s.arg(MaxDepth)
                                      .arg(reader.lineNumber()));
            const Element e{reader.qualifiedName().toString(), reader.attributes()};
            if (depth == 1) {
                if (e.name != RootName && ruleBroken.isEmpty())
                    ruleBroken = u"The root element is <%1>, not <%2>."_s.arg(ShownText::cut(e.name), RootName);
            } else if (ruleBroken.isEmpty()) {
                vocabulary.start(e, depth);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            vocabulary.end(depth);
            --depth;
        }
    }
    if (reader.hasError())
        return loadFailed(readerProblem(reader));
    if (!rootFound)
        return buildFailed(u"The root element is missing."_s);
    if (ruleBroken.isEmpty())
        ruleBroken = vocabulary.error();
    if (!ruleBroken.isEmpty())
        return buildFailed(ruleBroken);
    *document = read;
    return {};
}
