/*
 * Keeps pictures at one size for use as icons, and builds a vertical bar of groups that can be
 * opened and closed. Each group is a bold header button above a hidden body of checkable item
 * buttons, and a click on the header opens or closes the body. The bar keeps a stretch as the last
 * item of its layout and inserts each new group just above it, so groups stack from the top in the
 * order they were added. Groups start closed, and openGroup opens one by index.
 */
#include "NavigationBar.h"

#include <QToolButton>
#include <QVBoxLayout>

TImageList::TImageList(const QString &name, const QSize &size, QObject *parent)
    : QObject(parent)
    , m_size(size)
{
    setObjectName(name);
}

void TImageList::add(const QPixmap &picture)
{
    // A picture already of the list's size is kept as it is. Any other is scaled to fit inside the
    // size with its aspect ratio kept, so 64x32 into 32x32 becomes 32x16, and a stored picture can
    // be smaller than size() in one dimension.
    m_images.append(picture.size() == m_size
                        ? picture
                        : picture.scaled(m_size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QIcon TImageList::icon(int index) const
{
    if (index < 0 || index >= m_images.size())
        return {};
    return QIcon(m_images.at(index));
}

TGroupBarGroup::TGroupBarGroup(const QString &caption, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new QToolButton(this);
    m_header->setText(caption);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont bold = m_header->font();
    bold.setBold(true);
    m_header->setFont(bold);
    layout->addWidget(m_header);
    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(m_body);
    // The body starts hidden, in step with m_opened's false default, so a new group stays closed
    // until setOpened(true) or a header click.
    m_body->setVisible(false);
    // The toggle goes through setOpened so that m_opened and the body's visibility never disagree.
    connect(m_header, &QToolButton::clicked, this, [this] { setOpened(!m_opened); });
}

QString TGroupBarGroup::caption() const
{
    return m_header->text();
}

void TGroupBarGroup::setCaptionIcon(const QIcon &icon, const QSize &size)
{
    m_header->setIcon(icon);
    m_header->setIconSize(size);
}

QToolButton *TGroupBarGroup::addItem(const QString &caption, const QIcon &icon, const QSize &iconSize)
{
    auto *item = new QToolButton(m_body);
    item->setText(caption);
    item->setIcon(icon);
    item->setIconSize(iconSize);
    item->setCheckable(true);
    item->setAutoRaise(true);
    item->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_bodyLayout->addWidget(item);
    m_items.append(item);
    return item;
}

void TGroupBarGroup::setOpened(bool opened)
{
    m_opened = opened;
    m_body->setVisible(opened);
}

TGroupBar::TGroupBar(QWidget *parent)
    : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // This stretch must stay the layout's last item: it takes the spare height so that the groups
    // sit at the top.
    m_layout->addStretch(1);
}

TGroupBarGroup *TGroupBar::addGroup(const QString &caption)
{
    auto *group = new TGroupBarGroup(caption, this);
    // count() - 1 is the stretch's position, so inserting there keeps the stretch last; with two
    // groups count() is 3 and the third group goes in at index 2.
    m_layout->insertWidget(m_layout->count() - 1, group);
    m_groups.append(group);
    return group;
}

void TGroupBar::openGroup(int index)
{
    // An index outside the list is ignored, and an opened group is never closed here.
    if (index >= 0 && index < m_groups.size())
        m_groups.at(index)->setOpened(true);
}
