#pragma once
// The MMS editor: an MMS built slide by slide (a duration, one picture or video, one ringtone and
// a text per slide, one subject for the whole), saved as a package in the draft box and handed to
// the compose window, or exported and imported as an ".ems" file.
//
// A new editor is made for each use and freed after (open()). It reaches the window that opened
// it only through MmsEditorHost.

#include "MmsEditorHost.h"
#include "MmsFileStore.h"
#include "MmsSlide.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace Ui { class MmsEditor; }
namespace MmsPackageFormat { class UnpackedFiles; }

class Filmstrip;
class QMenu;
class SheetTableModel;
class SlideList;

class MmsEditor : public QDialog
{
    Q_OBJECT

public:
    static QString newMode();   // "新建彩信": a save inserts a new draft
    static QString editMode();  // "编辑彩信": a save updates the row being edited

    explicit MmsEditor(MmsEditorHost *host, QWidget *parent = nullptr);
    ~MmsEditor() override;

    // The one opening routine: a new editor, prepared from the request, shown modally and freed.
    static int open(MmsEditorHost *host, const MmsEditorRequest &request, QWidget *owner = nullptr);
    // The editor that is open, if any (the material library writes into it).
    static MmsEditor *current();

    // Plug-ins of later windows; while one is missing its buttons stay disabled. The material
    // library answers the chosen file for the named library ("图片素材库", "视频素材库",
    // "铃声素材库"; empty: nothing chosen). The flag actions work on the open editor.
    static std::function<QString(QWidget *owner, const QString &libraryName)> materialLibrary;
    static std::function<void(MmsEditor *editor)> importFlags;
    static std::function<void(MmsEditor *editor)> insertFlag;

    void prepare(const MmsEditorRequest &request);
    // Replaces the slides and the subject with those of a stored package. A refused package is
    // reported (caption "提示") and leaves no slide.
    bool loadPackage(const QString &fileName, const QByteArray &text);

    SlideList *slides() const { return m_slides; }
    QString currentEditMode() const { return m_editMode; }
    qint64 editAutoId() const { return m_editAutoId; }
    QString packageProductId() const { return m_packageProductId; }
    bool personalMode() const { return m_personalMode; }

    // The material library's answers go here, as if picked.
    void setPicturePath(const QString &path);
    void setSoundPath(const QString &path);

    // Builds, checks the size, stores and hands over the message; the record number is the flag
    // row of personalised MMS (the editor passes 0). True when the message was handed over.
    // A personalised message is neither stored nor cleared: it goes to the host without AutoID.
    bool saveMms(int record = 0);

    // Personalised MMS: the sheet the flag wizard read (kept here for the hidden grid), the
    // name of its mobile column and the flags, replacing those of an earlier import.
    void setFlagSource(std::unique_ptr<SheetTableModel> source, const QString &mobileColumn,
                       const QStringList &flags);
    const SheetTableModel *flagSource() const { return m_flagSource.get(); }
    QString mobileColumn() const { return m_mobileColumn; }
    QStringList flagList() const { return m_flagList; }
    // The value of a flag in the 1-based row of the sheet (none outside its rows).
    std::optional<QString> flagValue(int record, const QString &flag) const;
    // The flag goes on the clipboard and, once the editor has control again, into the slide text
    // at its caret in place of the selection.
    void pasteFlag(const QString &flag);

public slots:
    void startNewMessage();
    void importPackage();
    void exportPackage();
    void deleteAllSlides();
    void showPreview();
    void addSlide();
    void deleteCurrentSlide();
    void confirm();
    void pickPicture();
    void pickSound();
    void pickText();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    enum class Built { Yes, NotForProduct, Failed };

    void showCurrentSlide();
    void refreshSlideView(int kind);
    void updateSizeLabel();
    void setEditingEnabled(bool enabled);
    void subjectChanged();
    void slideFieldChanged(int kind);
    // The checks a save and an export share: subject, empty slides, no slide, texts GBK holds.
    bool checkBeforeBuild(const QString &noSlideText);
    Built buildPackage(int record, QString *error);
    void loadSlides(const QList<MmsSlide> &slides, const QString &subject);
    QString slideTextOf(const QString &memoText) const;
    void openLibrary(const QString &libraryName, bool picture);

    Ui::MmsEditor *m_ui;
    MmsEditorHost *m_host;
    SlideList *m_slides;
    Filmstrip *m_filmstrip;
    QMenu *m_deleteMenu;
    QMenu *m_libraryMenu;
    bool m_inSubjectChange = false;

    QString m_editMode;
    qint64 m_editAutoId = 0;
    QString m_packageProductId;
    bool m_personalMode = false;
    // The last build, as it is stored.
    MmsFileContent m_package;
    // The temp files of the package loaded or imported, while its slides are edited.
    std::shared_ptr<MmsPackageFormat::UnpackedFiles> m_unpacked;

    std::unique_ptr<SheetTableModel> m_flagSource;
    QString m_mobileColumn;
    QStringList m_flagList;
};
