/*
 * Test helpers that work through the data module's named connection. They run statements through
 * SqlCommand and read single values with QSqlQuery. They write rows straight into LinkMan and
 * LinkGrp, send text one character at a time, and find a group tree's node by the id each item
 * keeps in UserRole.
 */
#include "MemberFixture.h"

#include "DataModule.h"
#include "Dataset.h"

#include <QSqlQuery>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace MemberFixture {

QVariant nullText()
{
    // A value typed as a string but built with no content. The header uses it as the default
    // birthday.
    return QVariant(QMetaType::fromType<QString>());
}

QString connection()
{
    return QString::fromUtf16(ConnConnectionName);
}

bool exec(const QString &sql, const QVariantList &values)
{
    SqlCommand cmd(connection());
    const bool ok = cmd.exec(sql, values);
    // A failure is only logged with its statement; the caller gets false.
    if (!ok)
        qWarning("%s: %s", qPrintable(sql), qPrintable(cmd.lastError()));
    return ok;
}

QVariant scalar(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(QSqlDatabase::database(connection()));
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    // A failing statement and an empty result both give an invalid QVariant.
    if (!q.exec() || !q.next())
        return {};
    return q.value(0);
}

int addMember(const QString &name, const QVariant &mobile, int group, const QVariant &birthday)
{
    SqlCommand cmd(connection());
    if (!cmd.exec(u"INSERT INTO LinkMan (Lname, Mobile, GroupId, Birthday) VALUES (?, ?, ?, ?)"_s,
                  {name, mobile, group, birthday}))
        return -1;
    // The id the driver reports for the inserted row.
    return cmd.lastInsertId().toInt();
}

bool addMembers(int count, int group, const QString &prefix)
{
    // Every insert shares one transaction, and an early return skips the commit.
    SqlTransaction tx(QSqlDatabase::database(connection()));
    SqlCommand cmd(connection());
    if (!cmd.prepare(u"INSERT INTO LinkMan (Lname, Mobile, GroupId) VALUES (?, ?, ?)"_s))
        return false;
    // With count 3 and prefix "m", this writes m0, m1 and m2 with mobiles 13000000000 to
    // 13000000002. These values are past int range, hence the long long literal.
    for (int i = 0; i < count; ++i) {
        cmd.bind(0, QString(prefix + QString::number(i)));
        cmd.bind(1, QString::number(13000000000LL + i));
        cmd.bind(2, group);
        if (!cmd.exec())
            return false;
    }
    return tx.commit();
}

bool addGroup(int id, const QString &name, int parent)
{
    return exec(u"INSERT INTO LinkGrp (ID, GroupName, ParentID) VALUES (?, ?, ?)"_s, {id, name, parent});
}

void typeText(QWidget *w, const QString &text)
{
    // Each character is its own click with Qt::Key_unknown and the character as text, so
    // characters with no key code, such as Chinese ones, still arrive.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QTreeWidgetItem *groupItem(QTreeWidget *tree, int id)
{
    // "*" with MatchRecursive lists items at every depth. The first item whose column 0 UserRole
    // equals id is returned, or nullptr.
    const QList<QTreeWidgetItem *> items = tree->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive);
    for (QTreeWidgetItem *item : items) {
        if (item->data(0, Qt::UserRole).toInt() == id)
            return item;
    }
    return nullptr;
}

}
