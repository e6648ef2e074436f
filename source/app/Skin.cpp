#include "Skin.h"

#include <QApplication>
#include <QFile>
#include <QPixmapCache>
#include <QStyle>
#include <QWidget>

using namespace Qt::StringLiterals;

static void initSkinResources()
{
    // The resources live in a static library: nothing would pull them in without this.
    Q_INIT_RESOURCE(brisvane_app);
}

namespace Skin {

int count()
{
    return 4;
}

QString name(int index)
{
    static const QString names[] = {u"水晶蓝"_s, u"天际蓝"_s, u"苹果绿"_s, u"冬季恋歌"_s};
    return index >= 0 && index < count() ? names[index] : QString();
}

QString styleSheet(int index)
{
    if (index < 0 || index >= count())
        return {};
    initSkinResources();
    QFile file(u":/skins/skin%1.qss"_s.arg(index));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace Skin

TSkinData::TSkinData(QObject *parent)
    : QObject(parent)
{
    initSkinResources();
}

void TSkinData::loadSkin(int index)
{
    if (index < 0 || index >= Skin::count())
        return;
    m_loaded = index;
    if (m_active)
        apply();
}

void TSkinData::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    apply();
}

void TSkinData::addNestedForm(QWidget *form)
{
    if (!form || isRegistered(form))
        return;
    m_nestedForms.append(form);
    // A form that was polished before it became a child of a skinned window takes the
    // sheet again now.
    if (m_active && qApp) {
        form->style()->unpolish(form);
        form->style()->polish(form);
    }
}

bool TSkinData::isRegistered(const QWidget *form) const
{
    for (const auto &f : m_nestedForms) {
        if (f == form)
            return true;
    }
    return false;
}

void TSkinData::apply()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    // Under a skin every paint of a combo box, spin box or date field hands the style a palette
    // of its own, so each paint files its pixmaps under a new name that no later paint asks for:
    // the cache fills to its limit, and the names of the pixmaps it drops stay behind for the
    // whole session. A day of sending grew by kilobytes a submission that way. With a skin on,
    // the style draws without keeping anything; without one the toolkit's own limit holds.
    static const int toolkitLimit = QPixmapCache::cacheLimit();
    QPixmapCache::clear();
    QPixmapCache::setCacheLimit(m_active ? 0 : toolkitLimit);
    app->setStyleSheet(m_active ? Skin::styleSheet(m_loaded) : QString());
}
