/*
 * Builds the bytes the simulated host serves for GET under two bases, once from the fixture, and
 * answers lookups against them. load() reads the update base and the list name. It then takes the
 * update files either from the fixture (as text, base64 or seeded generated bytes) or from a
 * folder through loadUpdateDir, and builds any further lists and the holiday XML, each encoded as
 * GB18030 with CRLF line ends. find() normalises a request path and lowercases it, then matches it
 * against the update base first and the holiday base second. A result whose service stays empty
 * means neither base matched. find only reads the tables load filled, so load must finish before
 * the first lookup.
 */
#include "SimDownloads.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QStringEncoder>

using namespace Qt::StringLiterals;

// Only slashes change: backslashes become "/", then runs of "/" shrink one pass at a time until
// none remain. For example, "a///b" becomes "a//b", then "a/b". Case and ".." parts are left as
// they are.
QString normalisedPath(const QString &path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    while (p.contains(u"//"_s))
        p.replace(u"//"_s, u"/"_s);
    return p;
}

namespace {

// "update" -> "/update/".
QString folderPath(const QString &text, const QString &fallback)
{
    // The fallback applies only to empty text. Wrapping in "/" and normalising turns "update",
    // "/update" and "update/" all into "/update/". The result is lowercased because find()
    // compares it against lowercased paths.
    QString p = normalisedPath(u'/' + (text.isEmpty() ? fallback : text) + u'/').toLower();
    return p;
}

// Only whole path parts count: "a/../b" matches, while "a..b" and "..x" do not.
bool hasParentPart(const QString &path)
{
    for (const QString &part : path.split(u'/')) {
        if (part == u"..")
            return true;
    }
    return false;
}

// The last line also gets CRLF, so {"[a]","x=1"} becomes "[a]\r\nx=1\r\n" before encoding.
QByteArray crlfLines(const QStringList &lines)
{
    return toGbk(lines.join(u"\r\n"_s) + u"\r\n"_s);
}

// Bytes that look like a binary file, the same for the same name and size on every run.
QByteArray generatedBytes(const QString &name, qint64 size)
{
    // Seeding from the checksum of the name's UTF-8 makes the content depend only on name and
    // size, so a shorter size gives a prefix of a longer one.
    QRandomGenerator generator(qChecksum(name.toUtf8()));
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

QString escapedAttribute(const QString &value)
{
    QString text = value;
    // The ampersand is replaced first; otherwise the "&" of the later entities would be escaped
    // again.
    text.replace(u'&', u"&amp;"_s).replace(u'<', u"&lt;"_s).replace(u'"', u"&quot;"_s);
    return text;
}

} // namespace

QByteArray toGbk(const QString &text)
{
    // GB18030 contains GBK, so GBK characters keep their GBK bytes and characters outside GBK
    // still encode.
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

bool SimDownloads::load(const QJsonObject &fixture, const QString &updateDir, QString *error)
{
    // Each setting has a default when the fixture leaves it out, so even an empty fixture yields
    // an update base and a list name.
    const QJsonObject update = fixture.value(u"update"_s).toObject();
    m_updatePath = folderPath(update.value(u"path"_s).toString(), u"update"_s);
    m_subSys = update.value(u"subSys"_s).toString(u"Tallowmere"_s);
    const QString version = update.value(u"version"_s).toString(u"3.0.2.9"_s);
    const QString listTime = update.value(u"datetime"_s).toString(u"2024-05-20 10:00:00"_s);

    // A folder replaces the fixture's file entries entirely; per-file versions and times from the
    // fixture then play no part.
    if (!updateDir.isEmpty()) {
        if (!loadUpdateDir(updateDir, version, error))
            return false;
    } else {
        QStringList list;
        for (const QJsonValue &v : update.value(u"files"_s).toArray()) {
            const QJsonObject o = v.toObject();
            const QString name = o.value(u"name"_s).toString();
            // This key is what find() looks up, normalised and lowercased, so "Sub\A.exe" is
            // stored as "sub/a.exe" and matches a request in any case.
            const QString key = normalisedPath(name).toLower();
            // The first name that is empty, starts with "/" or has a ".." part aborts the whole
            // load.
            if (name.isEmpty() || key.startsWith(u'/') || hasParentPart(key)) {
                *error = u"update file name \"%1\" is empty or reaches outside the update base"_s.arg(name);
                return false;
            }
            SimBody body;
            // Bodies are chosen in this order: text as UTF-8, then base64, else generated bytes of
            // the given size clamped to 0..512 MiB. A missing size gives an empty body.
            if (o.contains(u"text"_s))
                body.bytes = o.value(u"text"_s).toString().toUtf8();
            else if (o.contains(u"base64"_s))
                body.bytes = QByteArray::fromBase64(o.value(u"base64"_s).toString().toLatin1());
            else
                body.bytes = generatedBytes(name, qBound(qint64(0), o.value(u"size"_s).toInteger(), qint64(512) << 20));
            // An entry with a key already seen replaces the earlier body, while the list still
            // names both entries.
            m_updateFiles.insert(key, body);
            // Each file becomes one INI section in the list, named as written rather than
            // lowercased. Its version and time fall back to the update-level values.
            list << u'[' + name + u']' << u"版本号="_s + o.value(u"version"_s).toString(version)
                 << u"datetime="_s + o.value(u"datetime"_s).toString(listTime);
        }
        m_updateList = crlfLines(list);
    }
    // listText overrides any list built here or read from the folder.
    if (update.contains(u"listText"_s))
        m_updateList = crlfLines(update.value(u"listText"_s).toString().split(u'\n'));
    const QJsonObject lists = update.value(u"lists"_s).toObject();
    for (auto it = lists.begin(); it != lists.end(); ++it)
        m_otherLists.insert(it.key().toLower() + u".html"_s, crlfLines(it.value().toString().split(u'\n')));

    const QJsonObject holidays = fixture.value(u"holidays"_s).toObject();
    m_holidayPath = folderPath(holidays.value(u"path"_s).toString(), u"feastday"_s);
    m_holidayFile = holidays.value(u"file"_s).toString(u"VostanFeastDay.xml"_s);
    QStringList lines{u"<?xml version=\"1.0\" encoding=\"GB2312\"?>"_s, u"<Feast><FeastList>"_s};
    // Each holiday is an array read by position (name, type, month, date); a missing position
    // yields an empty attribute.
    for (const QJsonValue &v : holidays.value(u"list"_s).toArray()) {
        const QJsonArray f = v.toArray();
        lines << u"<FeastField FeastName=\"%1\" FeastType=\"%2\" FeastMonth=\"%3\" FeastDate=\"%4\"/>"_s.arg(
            escapedAttribute(f.at(0).toString()), escapedAttribute(f.at(1).toString()),
            escapedAttribute(f.at(2).toString()), escapedAttribute(f.at(3).toString()));
    }
    lines << u"</FeastList></Feast>"_s;
    m_holidayList = crlfLines(lines);
    return true;
}

bool SimDownloads::loadUpdateDir(const QString &dir, const QString &version, QString *error)
{
    // Walks the folder recursively, including hidden files and skipping symlinks. Each file except
    // the list is registered by its lowercased relative path.
    const QDir root(dir);
    if (!root.exists()) {
        *error = u"update folder %1 does not exist"_s.arg(dir);
        return false;
    }
    const QString listName = m_subSys + u".html"_s;
    QStringList names;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        const QString relative = root.relativeFilePath(info.absoluteFilePath());
        // Only a list at the top of the folder matches, because the relative path must equal the
        // bare name; one in a sub-folder is served as an ordinary file.
        if (relative.compare(listName, Qt::CaseInsensitive) == 0) {
            QFile list(info.absoluteFilePath());
            if (!list.open(QIODevice::ReadOnly)) {
                *error = u"cannot read %1: %2"_s.arg(list.fileName(), list.errorString());
                return false;
            }
            m_updateList = list.readAll();
            continue;
        }
        SimBody body;
        // Only the path and size are kept here; the bytes are read from disk when the file is
        // sent.
        body.filePath = info.absoluteFilePath();
        body.fileSize = info.size();
        m_updateFiles.insert(relative.toLower(), body);
        names.append(relative);
    }
    // With no list file, one is generated from the names, sorted without case. Folders are written
    // with "\", so "sub/a.exe" becomes "[sub\a.exe]", and every file gets the same version.
    if (m_updateList.isEmpty()) {
        names.sort(Qt::CaseInsensitive);
        QStringList list;
        for (const QString &name : std::as_const(names)) {
            list << u'[' + QString(name).replace(u'/', u'\\') + u']' << u"版本号="_s + version;
        }
        m_updateList = crlfLines(list);
    }
    return true;
}

SimResource SimDownloads::find(const QString &path) const
{
    SimResource r;
    const QString p = normalisedPath(path);
    const QString lower = p.toLower();
    // The update base is checked before the holiday base.
    if (lower.startsWith(m_updatePath)) {
        r.service = u"Update"_s;
        const QString name = lower.mid(m_updatePath.size());
        // The main list is checked before further lists, so a further list with the same name is
        // never served.
        if (name == m_subSys.toLower() + u".html"_s) {
            r.operation = u"UpdateList"_s;
            r.contentType = "text/html";
            r.body.bytes = m_updateList;
            return r;
        }
        if (m_otherLists.contains(name)) {
            r.operation = u"UpdateList"_s;
            r.contentType = "text/html";
            r.body.bytes = m_otherLists.value(name);
            return r;
        }
        r.operation = u"UpdateFile"_s;
        // The logged name keeps the request's case, while the lookup uses the lowercased name.
        r.details.insert(u"file"_s, p.mid(m_updatePath.size()));
        r.contentType = "application/octet-stream";
        // A ".." part gives a 404 with a reason for the log; an unknown name gives a 404 without
        // one.
        if (hasParentPart(name) || !m_updateFiles.contains(name)) {
            r.status = 404;
            r.outcome = u"not found"_s;
            if (hasParentPart(name))
                r.problem = u"the name reaches outside the update base"_s;
            return r;
        }
        r.body = m_updateFiles.value(name);
        return r;
    }
    if (lower.startsWith(m_holidayPath)) {
        r.service = u"Holiday"_s;
        r.operation = u"FeastDay"_s;
        r.contentType = "text/xml";
        // Only the configured file name, compared without case, is served under this base; any
        // other name there is a 404 that still counts as the Holiday service.
        if (lower.mid(m_holidayPath.size()) != m_holidayFile.toLower()) {
            r.status = 404;
            r.outcome = u"not found"_s;
            return r;
        }
        r.body.bytes = m_holidayList;
        return r;
    }
    // Neither base matched, so service stays empty, found() is false, and the caller tries its
    // other sources.
    return r;
}
