#include "MainUiXml.h"

#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace {

struct BuildError
{
    QString text;
};

// Every attribute is looked up by name; a missing one reads as the empty text.
QString attr(const QDomElement &e, const QString &name)
{
    return e.attribute(name);
}

bool isFalse(const QString &value)
{
    return value.toLower() == u"false"_s;
}

bool isTrue(const QString &value)
{
    return value.toLower() == u"true"_s;
}

// A required decimal integer; blanks around it are allowed, anything else fails the build.
int requiredInteger(const QDomElement &e, const QString &name)
{
    const QString text = attr(e, name);
    const QString trimmed = text.trimmed();
    static const QRegularExpression decimal(u"^[+-]?[0-9]+$"_s);
    bool ok = false;
    const int value = decimal.match(trimmed).hasMatch() ? trimmed.toInt(&ok, 10) : 0;
    if (!ok)
        throw BuildError{u"'%1' is not a valid integer value (%2 of %3)"_s.arg(text, name, e.tagName())};
    return value;
}

QDomElement firstChildNamed(const QDomElement &root, const QString &name)
{
    return root.firstChildElement(name);
}

QList<QDomElement> childrenNamed(const QDomElement &parent, const QString &name)
{
    QList<QDomElement> list;
    for (QDomNode n = parent.firstChild(); !n.isNull(); n = n.nextSibling()) {
        const QDomElement e = n.toElement();
        if (!e.isNull() && e.tagName() == name)
            list.append(e);
    }
    return list;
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

void readMenus(const QDomElement &section, MainUiDocument *doc)
{
    for (const QDomElement &m : childrenNamed(section, u"Menu"_s)) {
        MainUiMenu menu;
        menu.title = attr(m, u"title"_s);
        menu.enabled = !isFalse(attr(m, u"enabled"_s));
        for (const QDomElement &i : childrenNamed(m, u"MenuItem"_s)) {
            MainUiMenuItem item;
            item.title = attr(i, u"title"_s);
            item.enabled = !isFalse(attr(i, u"enabled"_s));
            item.checked = isTrue(attr(i, u"checked"_s));
            item.eventValue = requiredInteger(i, u"eventid"_s);
            item.eventId = attr(i, u"eventid"_s);
            menu.items.append(item);
        }
        doc->menus.append(menu);
    }
}

void readToolBar(const QDomElement &section, MainUiDocument *doc)
{
    doc->toolBarImages = attr(section, u"images"_s);
    for (const QDomElement &b : childrenNamed(section, u"ToolButton"_s)) {
        MainUiToolButton button;
        button.title = attr(b, u"title"_s);
        button.enabled = !isFalse(attr(b, u"enabled"_s));
        button.eventValue = requiredInteger(b, u"eventid"_s);
        button.eventId = attr(b, u"eventid"_s);
        button.popupMenu = attr(b, u"popupmenu"_s);
        if (!attr(b, u"imageindex"_s).isEmpty())
            button.imageIndex = requiredInteger(b, u"imageindex"_s);
        const QString type = attr(b, u"type"_s);
        if (type == u"tbsbutton"_s)
            button.kind = MainUiToolButton::Button;
        else if (type == u"tbsdropdown"_s)
            button.kind = MainUiToolButton::DropDown;
        else
            button.kind = MainUiToolButton::Separator;
        doc->toolButtons.append(button);
    }
}

void readNavigationBar(const QDomElement &section, MainUiDocument *doc)
{
    doc->largeImages = attr(section, u"largeimages"_s);
    doc->smallImages = attr(section, u"smallimages"_s);
    doc->navigationStyle = attr(section, u"style"_s);
    for (const QDomElement &g : childrenNamed(section, u"Group"_s)) {
        MainUiGroup group;
        group.title = attr(g, u"title"_s);
        group.captionImageIndex = requiredInteger(g, u"CaptionImageIndex"_s);
        for (const QDomElement &i : childrenNamed(g, u"GroupItem"_s)) {
            MainUiGroupItem item;
            item.title = attr(i, u"title"_s);
            item.imageIndex = requiredInteger(i, u"imageindex"_s);
            item.eventValue = requiredInteger(i, u"eventid"_s);
            item.eventId = attr(i, u"eventid"_s);
            group.items.append(item);
        }
        doc->groups.append(group);
    }
}

} // namespace

MainUiReadResult ReadMainUiFile(const QString &fileName, MainUiDocument *document)
{
    QFile file(fileName);
    if (!file.exists())
        return loadFailed(u"The file \"%1\" does not exist."_s.arg(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return loadFailed(u"The file \"%1\" cannot be read: %2"_s.arg(fileName, file.errorString()));
    return ReadMainUiBytes(file.readAll(), document);
}

MainUiReadResult ReadMainUiBytes(const QByteArray &bytes, MainUiDocument *document)
{
    *document = MainUiDocument();

    const QString encoding = declaredEncoding(bytes);
    QString text;
    const bool wide = encoding == u"gb2312"_s || encoding == u"gbk"_s;
    if (wide) {
        QStringDecoder decoder("GB18030");
        text = decoder.decode(bytes);
        if (decoder.hasError())
            return loadFailed(u"The file is not valid %1 text."_s.arg(encoding));
    }

    // The declaration comes first and the root element directly after it.
    QXmlStreamReader reader;
    if (wide)
        reader.addData(text);
    else
        reader.addData(bytes);
    bool declared = false;
    bool rootFound = false;
    while (!reader.atEnd() && !rootFound) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            declared = !reader.documentVersion().isEmpty();
            break;
        case QXmlStreamReader::Characters:
            if (!reader.isWhitespace())
                return loadFailed(u"Text stands before the root element."_s);
            break;
        case QXmlStreamReader::StartElement:
            if (!declared)
                return {MainUiReadResult::BuildFailed, u"The XML declaration is missing."_s};
            rootFound = true;
            break;
        case QXmlStreamReader::Invalid:
            break;
        default:
            if (!declared)
                return {MainUiReadResult::BuildFailed, u"The XML declaration is missing."_s};
            return {MainUiReadResult::BuildFailed,
                    u"The root element does not follow the XML declaration."_s};
        }
    }
    if (reader.hasError())
        return loadFailed(u"%1 (line %2, column %3)"_s.arg(reader.errorString())
                              .arg(reader.lineNumber()).arg(reader.columnNumber()));

    QDomDocument dom;
    QString error;
    int line = 0;
    int column = 0;
    const bool parsed = wide ? dom.setContent(text, &error, &line, &column)
                             : dom.setContent(bytes, &error, &line, &column);
    if (!parsed)
        return loadFailed(u"%1 (line %2, column %3)"_s.arg(error).arg(line).arg(column));
    if (!rootFound)
        return {MainUiReadResult::BuildFailed, u"The root element is missing."_s};

    const QDomElement root = dom.documentElement();
    try {
        readMenus(firstChildNamed(root, u"MainMenu"_s), document);
        readToolBar(firstChildNamed(root, u"ToolBar"_s), document);
        readNavigationBar(firstChildNamed(root, u"NavigationBar"_s), document);
    } catch (const BuildError &e) {
        *document = MainUiDocument();
        return {MainUiReadResult::BuildFailed, e.text};
    }
    return {};
}
