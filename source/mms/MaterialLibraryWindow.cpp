/*
 * Lets the user browse one library's folder tree, preview or play a file and choose it, and add,
 * import or delete files and folders. Disk work goes through MaterialFolder; each tree node and
 * list row keeps its path under PathRole. choose makes a fresh window each time and keeps the last
 * one in a QPointer for current(). Tree and list rebuilds run with signals blocked, followed by an
 * explicit listSelectedFolder or preview, so the selection slots never see a half-built widget.
 */
#include "MaterialLibraryWindow.h"
#include "ui_MaterialLibraryWindow.h"

#include "Dialogs.h"
#include "Log.h"
#include "MediaPlayer.h"
#include "PickedFile.h"
#include "ProgramFolder.h"
#include "SaveFile.h"
#include "SlidePicture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPixmap>
#include <QPointer>
#include <QShowEvent>
#include <QStyle>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace {

const QString Hint = u"提示"_s;
const QSize PreviewBox(145, 113);
// The failures a box names one by one; past them it gives their number, so the box stays on
// the screen whatever a folder holds.
constexpr qsizetype ShownFailures = 10;
constexpr int PathRole = Qt::UserRole;

enum ListColumn { NumberColumn, NameColumn, FormatColumn, ThirdColumn, SizeColumn };

// The QPointer turns null if the window is destroyed elsewhere, such as together with its owner.
QPointer<MaterialLibraryWindow> &lastWindow()
{
    static QPointer<MaterialLibraryWindow> window;
    return window;
}

QString pathOf(const QTreeWidgetItem *item)
{
    return item ? item->data(0, PathRole).toString() : QString();
}

} // namespace

MaterialLibraryWindow::MaterialLibraryWindow(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::MaterialLibraryWindow)
    , m_player(MediaPlayer::create(this))
{
    m_ui->setupUi(this);
    // The library folders are there from the first use on.
    MaterialFolder::ensureLibraries(AppPath);
    // Pictures until choose sets the real library. The tree itself is only built on show.
    setLibraryName(u"图片素材库"_s);
    m_ui->materialList->header()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    m_ui->materialList->header()->setStretchLastSection(false);

    // A selection change that leaves nothing selected does not relist.
    connect(m_ui->folderTree, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (selectedFolderNode())
            listSelectedFolder();
    });
    connect(m_ui->materialList, &QTreeWidget::itemSelectionChanged, this, &MaterialLibraryWindow::previewSelectedFile);
    connect(m_ui->materialList, &QTreeWidget::itemDoubleClicked, this, &MaterialLibraryWindow::chooseSelectedFile);
    connect(m_ui->okButton, &QPushButton::clicked, this, &MaterialLibraryWindow::chooseSelectedFile);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->addButton, &QPushButton::clicked, this, &MaterialLibraryWindow::addFile);
    connect(m_ui->importFolderButton, &QPushButton::clicked, this, &MaterialLibraryWindow::importFolder);
    connect(m_ui->deleteFileButton, &QPushButton::clicked, this, &MaterialLibraryWindow::deleteSelectedFile);
    connect(m_ui->deleteFolderButton, &QPushButton::clicked, this, &MaterialLibraryWindow::deleteSelectedFolder);
    connect(m_ui->playButton, &QPushButton::clicked, this, &MaterialLibraryWindow::playSound);
    connect(m_ui->stopButton, &QPushButton::clicked, this, &MaterialLibraryWindow::stopSound);
}

MaterialLibraryWindow::~MaterialLibraryWindow()
{
    delete m_ui;
}

QString MaterialLibraryWindow::choose(QWidget *owner, const QString &libraryName)
{
    // The window of the last use lives until the next one is made.
    delete lastWindow().data();
    // Held in a QPointer because the window can be deleted during exec, for instance by a nested
    // choose. The check after exec relies on that.
    QPointer<MaterialLibraryWindow> window = new MaterialLibraryWindow(owner);
    lastWindow() = window;
    window->setLibraryName(libraryName);
    const int result = window->exec();
    if (!window || result != QDialog::Accepted)
        return QString();
    return window->chosenPath();
}

MaterialLibraryWindow *MaterialLibraryWindow::current()
{
    return lastWindow();
}

void MaterialLibraryWindow::setLibraryName(const QString &libraryName)
{
    m_library = MaterialFolder::library(libraryName);
    m_currentFolder = MaterialFolder::libraryFolder(AppPath, libraryName);
    setWindowTitle(libraryName);
}

void MaterialLibraryWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show from the program rebuilds the tree, so restoring a minimised window keeps the
    // selection.
    if (!event->spontaneous())
        showLibrary();
}

void MaterialLibraryWindow::showLibrary()
{
    m_currentFolder = MaterialFolder::libraryFolder(AppPath, m_library.name);
    setWindowTitle(m_library.name);

    QTreeWidget *tree = m_ui->folderTree;
    {
        // Without the blocker, clear and setCurrentItem would run listSelectedFolder on a
        // half-filled tree.
        const QSignalBlocker blocker(tree);
        tree->clear();
        auto *root = new QTreeWidgetItem(tree, {m_library.name});
        root->setData(0, PathRole, m_currentFolder);
        root->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
        addFolderNodes(root, MaterialFolder::subFolders(m_currentFolder));
        root->setExpanded(true);
        tree->setCurrentItem(root);
        root->setSelected(true);
    }

    m_ui->addButton->setText(m_library.addCaption);
    m_ui->materialList->headerItem()->setText(ThirdColumn, m_library.thirdColumn);
    listSelectedFolder();
    // OK stays off until previewSelectedFile sees a selected row.
    m_ui->okButton->setEnabled(false);
    setPlayerButtonsVisible(false);
    hidePreview();
}

void MaterialLibraryWindow::addFolderNodes(QTreeWidgetItem *parent, const QList<MaterialFolder::FolderNode> &nodes)
{
    for (const MaterialFolder::FolderNode &node : nodes) {
        auto *item = new QTreeWidgetItem(parent, {node.name});
        item->setData(0, PathRole, node.path);
        item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
        addFolderNodes(item, node.children);
    }
}

QTreeWidgetItem *MaterialLibraryWindow::selectedFolderNode() const
{
    // value(0) yields null when nothing is selected.
    return m_ui->folderTree->selectedItems().value(0);
}

QTreeWidgetItem *MaterialLibraryWindow::selectedFileRow() const
{
    return m_ui->materialList->selectedItems().value(0);
}

void MaterialLibraryWindow::listSelectedFolder()
{
    const QTreeWidgetItem *node = selectedFolderNode();
    if (!node)
        return;
    // The trailing separator lets addFile and importFolder append a name directly.
    m_currentFolder = MaterialFolder::withTrailingSeparator(pathOf(node));
    closePlayer();
    setPlayerButtonsVisible(false);
    listFolder(m_currentFolder);
    hidePreview();
}

void MaterialLibraryWindow::listFolder(const QString &folder)
{
    const QList<MaterialFolder::Row> rows = MaterialFolder::listFiles(folder, m_library);
    QTreeWidget *list = m_ui->materialList;
    // clear would otherwise emit a selection change and run the preview on a list being refilled.
    const QSignalBlocker blocker(list);
    list->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const MaterialFolder::Row &row : rows) {
        auto *item = new QTreeWidgetItem({QString::number(row.number), row.name, row.extension, row.third,
                                          QString::number(row.size)});
        item->setData(0, PathRole, row.path);
        items.append(item);
    }
    list->addTopLevelItems(items);
}

void MaterialLibraryWindow::appendRow(const MaterialFolder::Row &row)
{
    QTreeWidget *list = m_ui->materialList;
    // The number continues the listing's 1, 2, 3 sequence.
    auto *item = new QTreeWidgetItem({QString::number(list->topLevelItemCount() + 1), row.name, row.extension,
                                      row.third, QString::number(row.size)});
    item->setData(0, PathRole, row.path);
    list->addTopLevelItem(item);
}

void MaterialLibraryWindow::hidePreview()
{
    m_ui->previewLabel->clear();
    m_ui->previewLabel->hide();
}

void MaterialLibraryWindow::setPlayerButtonsVisible(bool visible)
{
    m_ui->playButton->setVisible(visible);
    m_ui->stopButton->setVisible(visible);
}

void MaterialLibraryWindow::closePlayer()
{
    QString error;
    // A close error is ignored. Closing is only meant to release the previous file.
    m_player->close(&error);
}

void MaterialLibraryWindow::previewSelectedFile()
{
    const QTreeWidgetItem *row = selectedFileRow();
    if (!row)
        return;
    // OK is enabled for any kind once a row is selected, even if the picture preview then fails.
    m_ui->okButton->setEnabled(true);
    const QString path = pathOf(row);
    switch (m_library.kind) {
    case MaterialFolder::Kind::Pictures: {
        QSize natural;
        QString error;
        QImage image;
        QByteArray bytes;
        // A file that cannot be read is said with its reason, not taken for a broken picture.
        if (!SlidePicture::readPicture(path, &bytes, &error)) {
            hidePreview();
            Dialogs::messageBox(this, u"异常的图象文件!"_s + u'\n' + error, Hint);
            return;
        }
        // The full picture is read once, decoded no larger than the box it is shown in.
        if (SlidePicture::naturalSizeOf(bytes, &natural, &error))
            image = SlidePicture::loadFrom(bytes, PreviewBox, &error);
        // A picture of 1×1 or smaller counts as broken, just like one that did not decode.
        if (image.isNull() || (natural.width() <= 1 && natural.height() <= 1)) {
            hidePreview();
            Dialogs::messageBox(this, u"异常的图象文件!"_s, Hint);
            return;
        }
        QPixmap pixmap = QPixmap::fromImage(image);
        // Only larger pictures are scaled, and then to exactly 145×113 regardless of aspect.
        // Example: 200×50 is stretched to 145×113, while 100×80 is shown as it is.
        if (natural.width() > PreviewBox.width() || natural.height() > PreviewBox.height())
            pixmap = pixmap.scaled(PreviewBox, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_ui->previewLabel->setPixmap(pixmap);
        m_ui->previewLabel->show();
        break;
    }
    case MaterialFolder::Kind::Ringtones:
        // The old sound is released before the player is pointed at the new file. Playing waits
        // for the play button.
        closePlayer();
        m_player->setFileName(path);
        setPlayerButtonsVisible(true);
        break;
    case MaterialFolder::Kind::Videos:
        break;
    }
}

void MaterialLibraryWindow::chooseSelectedFile()
{
    const QTreeWidgetItem *row = selectedFileRow();
    if (!row)
        return;
    m_chosenPath = pathOf(row);
    accept();
}

void MaterialLibraryWindow::addFile()
{
    const QString source = Dialogs::getOpenFileName(this, QString(), QString(), m_library.fileFilter);
    if (source.isEmpty())
        return;
    // The size and type are checked before the picture is decoded, so a device or an oversized
    // file is never read.
    if (const QString refused = PickedFile::refusal(source, MaterialFolder::MaxFileBytes); !refused.isEmpty()) {
        Dialogs::messageBox(this, refused, Hint, Dialogs::Ok, Dialogs::Warning);
        return;
    }
    if (m_library.kind == MaterialFolder::Kind::Pictures) {
        QString error;
        if (SlidePicture::load(source, PreviewBox, &error).isNull()) {
            LogError(u"Code:78401,执行[TFrm_SourceLibrary.Button1Click]时发生错误,"_s + error);
            Dialogs::messageBox(this, u"图片格式有误或文件已被破坏!"_s, Hint);
            return;
        }
    }
    // Without a folder to put it in, nothing is copied.
    if (!selectedFolderNode()) {
        Dialogs::messageBox(this, u"请选择保存的位置!"_s, Hint);
        return;
    }
    const QString target = m_currentFolder + QFileInfo(source).fileName();
    QString error;
    // A file of that name that cannot be looked at is not copied over unasked.
    const FileLook look = lookAtFile(target, &error);
    if (look == FileLook::Failed) {
        copyFailed(error, u"添加失败！"_s);
        return;
    }
    // A link of that name is also asked about, so it is never replaced silently.
    if (look == FileLook::Present || QFileInfo(target).isSymLink()) {
        // Cancel is the default. Any other answer copies. A replaced file adds no row and is not
        // followed by "添加完毕".
        if (Dialogs::messageBox(this, u"存在同名的文件,覆盖该文件吗？"_s, Hint, Dialogs::OkCancel, Dialogs::Question,
                                Dialogs::IdCancel) != Dialogs::IdCancel &&
            !MaterialFolder::copyFile(source, target, &error))
            copyFailed(error, u"添加失败！"_s);
        return;
    }
    // No row and no "done" for a file that is not there.
    if (!MaterialFolder::copyFile(source, target, &error)) {
        copyFailed(error, u"添加失败！"_s);
        return;
    }
    MaterialFolder::Row row;
    // If the copied picture's header cannot be read, the file stays but gets no row, and "添加完毕" is
    // still shown.
    if (MaterialFolder::rowFor(target, m_library, &row,
                               u"Code:78401,执行[TFrm_SourceLibrary.Button1Click]时发生错误,"_s))
        appendRow(row);
    Dialogs::messageBox(this, u"添加完毕"_s, Hint);
}

void MaterialLibraryWindow::importFolder()
{
    // Relisting first closes the player and resets m_currentFolder from the selected node.
    if (selectedFolderNode())
        listSelectedFolder();
    const QString chosen = Dialogs::getExistingDirectory(this, u"选择路径"_s);
    if (chosen.isEmpty())
        return;
    const QString normalized = QDir::fromNativeSeparators(chosen);
    // The new folder takes the last part of the chosen path. Example: "D:\pics\trip" becomes
    // ".../trip/" under the current folder. A chosen path ending in a separator gives an empty
    // name, and that folder already exists.
    const QString newFolder =
        MaterialFolder::withTrailingSeparator(m_currentFolder) + normalized.mid(normalized.lastIndexOf(u'/') + 1);
    // An existing folder of that name ends the import quietly; one that cannot be made says why.
    std::error_code made;
    // create_directory returns false without an error when the folder already exists. That is the
    // quiet return.
    if (!std::filesystem::create_directory(std::filesystem::path(QFile::encodeName(newFolder).toStdString()), made)) {
        if (made) {
            copyFailed(QDir::toNativeSeparators(newFolder) + u"："_s + QString::fromLocal8Bit(made.message()),
                       u"导入文件夹失败！"_s);
        }
        return;
    }
    m_currentFolder = MaterialFolder::withTrailingSeparator(newFolder);
    // copyDirectory leaves out the new folder, so choosing an ancestor of the library still ends.
    const MaterialFolder::CopyOutcome outcome = MaterialFolder::copyDirectory(chosen, m_currentFolder, true);
    // Rebuilt so the new folder appears. This also resets the selection and m_currentFolder to the
    // library root.
    showLibrary();
    if (!outcome.complete()) {
        // Example: 13 failures show the first 10 lines, then "……共 13 个失败".
        copyFailed(outcome.failures.mid(0, ShownFailures).join(u'\n') +
                       (outcome.failures.size() > ShownFailures ? u"\n……共 %1 个失败"_s.arg(outcome.failures.size())
                                                                : QString()),
                   u"导入文件夹未完成：已复制 %1 个文件，以下文件或文件夹未能复制："_s.arg(outcome.copied));
        return;
    }
    Dialogs::messageBox(this, u"导入文件夹成功"_s, Hint);
}

void MaterialLibraryWindow::copyFailed(const QString &what, const QString &heading)
{
    Dialogs::messageBox(this, heading + u'\n' + what, Hint, Dialogs::Ok, Dialogs::Warning);
}

void MaterialLibraryWindow::deleteSelectedFile()
{
    QTreeWidgetItem *row = selectedFileRow();
    if (!row) {
        Dialogs::messageBox(this, u"请先选择具体的素材文件！"_s, Hint);
        return;
    }
    // Cancel is the default, and only OK deletes.
    if (Dialogs::messageBox(this, u"确定删除当前素材吗?"_s, Hint, Dialogs::OkCancel, Dialogs::Warning,
                            Dialogs::IdCancel)
        != Dialogs::IdOk)
        return;
    const QString path = pathOf(row);
    MaterialFolder::deleteFile(path);
    // A file that could not be deleted keeps its row.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        delete row;
}

void MaterialLibraryWindow::deleteSelectedFolder()
{
    QTreeWidgetItem *node = selectedFolderNode();
    if (!node) {
        Dialogs::messageBox(this, u"请先选择具体的素材夹！"_s, Hint);
        return;
    }
    QTreeWidgetItem *parent = node->parent();
    if (!parent) {
        Dialogs::messageBox(this, u"不能删除最顶层的文件夹！"_s, Hint);
        return;
    }
    if (Dialogs::messageBox(this, u"确定删除当前素材夹吗?"_s, Hint, Dialogs::OkCancel, Dialogs::Warning,
                            Dialogs::IdCancel)
        != Dialogs::IdOk)
        return;
    // The parent becomes current before deleting, so the relisting below shows a folder that still
    // exists.
    m_currentFolder = MaterialFolder::withTrailingSeparator(pathOf(parent));
    const QString folder = pathOf(node);
    MaterialFolder::deleteDirectory(folder);
    {
        const QSignalBlocker blocker(m_ui->folderTree);
        if (QFileInfo::exists(folder)) {
            // What could not be deleted stays in the tree as it now is on disk.
            qDeleteAll(node->takeChildren());
            addFolderNodes(node, MaterialFolder::subFolders(folder));
        } else {
            delete node;
        }
        // Selection moves under the blocker, and the parent is then listed explicitly by the call
        // below.
        m_ui->folderTree->clearSelection();
        m_ui->folderTree->setCurrentItem(parent);
        parent->setSelected(true);
    }
    listSelectedFolder();
}

void MaterialLibraryWindow::playSound()
{
    QString error;
    // The file is reopened on each play. Errors are only logged.
    if (!m_player->open(&error) || !m_player->play(&error))
        LogError(u"Code:101201,执行[TFrm_SourceLibrary.BitBtn1Click]时发生错误,"_s + error);
}

void MaterialLibraryWindow::stopSound()
{
    QString error;
    if (!m_player->stop(&error))
        LogError(u"Code:102401,执行[TFrm_SourceLibrary.BitBtn2Click]时发生错误,"_s + error);
}

void MaterialLibraryWindow::done(int result)
{
    // OK, cancel and Esc all end here, so a ringtone never keeps playing after the window closes.
    if (m_library.kind == MaterialFolder::Kind::Ringtones)
        closePlayer();
    QDialog::done(result);
}
