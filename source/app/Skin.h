#pragma once
// The four skins of the skin menu, as application style sheets, and the skin component that
// applies one of them to every window of the program.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace Skin {
// The skins in menu order: 0 "水晶蓝", 1 "天际蓝", 2 "苹果绿", 3 "冬季恋歌".
int count();
QString name(int index);
// The style sheet of a skin; empty for an index outside the store.
QString styleSheet(int index);
}

// The skin component of the main window. While it is active, the loaded skin is the look of
// every window; windows docked into another window register here before they are shown.
class TSkinData : public QObject
{
    Q_OBJECT
public:
    explicit TSkinData(QObject *parent = nullptr);

    // Loads skin index of the store; an index outside the store keeps the loaded skin.
    void loadSkin(int index);
    int loadedSkin() const { return m_loaded; }
    void setActive(bool active);
    bool isActive() const { return m_active; }
    void addNestedForm(QWidget *form);
    bool isRegistered(const QWidget *form) const;

private:
    void apply();

    int m_loaded = -1;
    bool m_active = false;
    QList<QPointer<QWidget>> m_nestedForms;
};
