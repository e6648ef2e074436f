#pragma once
// The image lists that Main_UI.xml names, and the navigation bar of groups of items.

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QWidget>

class QLabel;
class QToolButton;
class QVBoxLayout;

// A list of pictures of one size, found by its component name.
class TImageList : public QObject
{
    Q_OBJECT
public:
    TImageList(const QString &name, const QSize &size, QObject *parent);

    QSize size() const { return m_size; }
    int count() const { return int(m_images.size()); }
    void add(const QPixmap &picture);
    // Empty for an index outside the list.
    QIcon icon(int index) const;

private:
    QSize m_size;
    QList<QPixmap> m_images;
};

class TGroupBarGroup : public QWidget
{
    Q_OBJECT
public:
    explicit TGroupBarGroup(const QString &caption, QWidget *parent = nullptr);

    QString caption() const;
    void setCaptionIcon(const QIcon &icon, const QSize &size);
    // Items carry a selection mark (their checked state) while they run their command.
    QToolButton *addItem(const QString &caption, const QIcon &icon, const QSize &iconSize);
    QList<QToolButton *> items() const { return m_items; }
    bool isOpened() const { return m_opened; }
    void setOpened(bool opened);

private:
    QToolButton *m_header;
    QWidget *m_body;
    QVBoxLayout *m_bodyLayout;
    QList<QToolButton *> m_items;
    bool m_opened = false;
};

class TGroupBar : public QWidget
{
    Q_OBJECT
public:
    enum Style { OutlookStyle, CategoryView, TaskList };

    explicit TGroupBar(QWidget *parent = nullptr);

    TGroupBarGroup *addGroup(const QString &caption);
    QList<TGroupBarGroup *> groups() const { return m_groups; }
    void openGroup(int index);
    void setStyle(Style style) { m_style = style; }
    Style style() const { return m_style; }
    void setLargeImages(TImageList *images) { m_largeImages = images; }
    void setSmallImages(TImageList *images) { m_smallImages = images; }
    TImageList *largeImages() const { return m_largeImages; }
    TImageList *smallImages() const { return m_smallImages; }

private:
    QVBoxLayout *m_layout;
    QList<TGroupBarGroup *> m_groups;
    Style m_style = OutlookStyle;
    TImageList *m_largeImages = nullptr;
    TImageList *m_smallImages = nullptr;
};
