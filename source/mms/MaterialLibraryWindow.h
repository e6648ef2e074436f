#pragma once
// The material library "素材库": pictures, videos and ringtones kept in folders under the program
// folder, browsed, previewed or played, added to and deleted from, and one of them picked for the
// MMS editor's current slide. The editor opens it for one library at a time; the files on disk
// are handled by MaterialFolder.

#include "MaterialFolder.h"

#include <QDialog>
#include <QString>

namespace Ui { class MaterialLibraryWindow; }

class MediaPlayer;
class QTreeWidgetItem;

class MaterialLibraryWindow : public QDialog
{
    Q_OBJECT

public:
    explicit MaterialLibraryWindow(QWidget *parent = nullptr);
    ~MaterialLibraryWindow() override;

    // The opener: the window of the last use is freed, a new one shows the named library
    // modally. Returns the path of the file chosen with "确定", empty when none was.
    static QString choose(QWidget *owner, const QString &libraryName);
    // The window of the last use, while it lives.
    static MaterialLibraryWindow *current();

    void setLibraryName(const QString &libraryName);
    QString libraryName() const { return m_library.name; }
    // The folder whose files are listed, with a trailing separator.
    QString currentFolder() const { return m_currentFolder; }
    QString chosenPath() const { return m_chosenPath; }
    MediaPlayer *player() const { return m_player; }

public slots:
    // Shows the library afresh: the tree from its folder, the root selected and its files listed.
    void showLibrary();
    void listSelectedFolder();
    void previewSelectedFile();
    void chooseSelectedFile();
    void addFile();
    void importFolder();
    void deleteSelectedFile();
    void deleteSelectedFolder();
    void playSound();
    void stopSound();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    // Says what did not copy (each file or folder with the system's reason) under heading.
    void copyFailed(const QString &what, const QString &heading);
    QTreeWidgetItem *selectedFolderNode() const;
    QTreeWidgetItem *selectedFileRow() const;
    void addFolderNodes(QTreeWidgetItem *parent, const QList<MaterialFolder::FolderNode> &nodes);
    void appendRow(const MaterialFolder::Row &row);
    void listFolder(const QString &folder);
    void hidePreview();
    void setPlayerButtonsVisible(bool visible);
    void closePlayer();

    Ui::MaterialLibraryWindow *m_ui;
    MaterialFolder::Library m_library;
    QString m_currentFolder;
    QString m_chosenPath;
    MediaPlayer *m_player;
};
