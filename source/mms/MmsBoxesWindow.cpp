/*
 * Shows one MMS box in a modal table and acts on its current row. Each action takes the row's
 * AutoID from MmsBoxModel and calls MmsFileStore for the stored record or the change. It then
 * reloads the box with openBox, which keeps the current position where it can. Sending, editing
 * and refreshing go through the compose window, by direct calls or by posted events, and only
 * while that window still exists. The trash box turns Send into Restore and shows Empty in place
 * of Edit, Export and Preview.
 */
#include "MmsBoxesWindow.h"
#include "ui_MmsBoxesWindow.h"

#include "BuildInfo.h"
#include "Clock.h"
#include "ComposeMmsEditing.h"
#include "ComposeWindow.h"
#include "Dialogs.h"
#include "Log.h"
#include "MmsBoxModel.h"
#include "MmsEditor.h"
#include "MmsFileStore.h"
#include "MmsPackageFormat.h"
#include "MmsPreviewDialog.h"
#include "StoredPackage.h"
#include "WheelToArrow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>

using namespace Qt::StringLiterals;

namespace {

// A guarded pointer: it turns null if the window is deleted elsewhere, so open and current never
// touch a freed window.
QPointer<MmsBoxesWindow> s_current;
const QString Hint = u"提示"_s;

bool ask(QWidget *owner, const QString &question, const QString &note)
{
    // Cancel is the default button, so pressing Enter on a delete question keeps the data.
    return Dialogs::messageBox(owner, question + u'\n' + note, Hint, Dialogs::OkCancel, Dialogs::Warning,
                               Dialogs::IdCancel)
           == Dialogs::IdOk;
}

} // namespace

MmsBoxesWindow::MmsBoxesWindow(ComposeWindow *compose, const QString &boxName, QWidget *parent)
    : QDialog(parent), m_ui(new Ui::MmsBoxesWindow), m_compose(compose), m_box(boxName),
      m_model(new MmsBoxModel(this))
{
    m_ui->setupUi(this);
    setWindowTitle(m_box);
    m_ui->boxTable->setModel(m_model);
    m_ui->boxTable->setColumnHidden(MmsBoxModel::AutoIdColumn, true);
    m_ui->boxTable->setColumnHidden(MmsBoxModel::StateTypeColumn, true);
    m_ui->boxTable->verticalHeader()->setVisible(false);
    m_ui->boxTable->horizontalHeader()->setStretchLastSection(true);
    WheelToArrow::install(m_ui->boxTable);

    // Labels and visibility are set once, because the box name does not change after construction.
    const bool trash = m_box == MmsFileStore::trashBox();
    m_ui->sendButton->setText(trash ? u"还原"_s : m_box == MmsFileStore::sentBox() ? u"转发"_s : u"发送"_s);
    m_ui->editButton->setVisible(!trash);
    m_ui->exportButton->setVisible(!trash);
    m_ui->previewButton->setVisible(!trash);
    m_ui->emptyButton->setVisible(trash);

    // Clamping makes Prior on the first row and Next on the last do nothing: with 5 rows, Next
    // from row 4 asks for row 5 and stays on row 4. The current index goes on the title column, a
    // visible one, because the AutoID and state-type columns are hidden.
    const auto move = [this](int row) {
        if (m_model->rowCount() == 0)
            return;
        row = std::clamp(row, 0, m_model->rowCount() - 1);
        m_ui->boxTable->selectRow(row);
        m_ui->boxTable->setCurrentIndex(m_model->index(row, MmsBoxModel::TitleColumn));
    };
    connect(m_ui->firstButton, &QToolButton::clicked, this, [move] { move(0); });
    connect(m_ui->priorButton, &QToolButton::clicked, this, [this, move] { move(currentRow() - 1); });
    connect(m_ui->nextButton, &QToolButton::clicked, this, [this, move] { move(currentRow() + 1); });
    connect(m_ui->lastButton, &QToolButton::clicked, this, [this, move] { move(m_model->rowCount() - 1); });
    connect(m_ui->sendButton, &QPushButton::clicked, this, &MmsBoxesWindow::sendOrRestore);
    connect(m_ui->editButton, &QPushButton::clicked, this, &MmsBoxesWindow::editPackage);
    connect(m_ui->deleteButton, &QPushButton::clicked, this, &MmsBoxesWindow::deletePackage);
    connect(m_ui->exportButton, &QPushButton::clicked, this, &MmsBoxesWindow::exportPackage);
    connect(m_ui->previewButton, &QPushButton::clicked, this, &MmsBoxesWindow::previewPackage);
    connect(m_ui->emptyButton, &QPushButton::clicked, this, &MmsBoxesWindow::emptyTrash);
    connect(m_ui->returnButton, &QPushButton::clicked, this, &QDialog::close);
    openBox();
}

MmsBoxesWindow::~MmsBoxesWindow()
{
    delete m_ui;
}

void MmsBoxesWindow::open(ComposeWindow *compose, const QString &boxName)
{
    // The window has no parent and is not deleted on close. It lives until the next open frees it
    // here, which keeps current() usable after exec returns.
    delete s_current.data();
    s_current = new MmsBoxesWindow(compose, boxName);
    s_current->exec();
}

MmsBoxesWindow *MmsBoxesWindow::current()
{
    return s_current.data();
}

int MmsBoxesWindow::currentRow() const
{
    if (m_model->rowCount() == 0)
        return -1;
    const QModelIndex index = m_ui->boxTable->currentIndex();
    // With no current index, the first row counts as current, so the buttons act on row 0 right
    // after a load.
    return index.isValid() ? index.row() : 0;
}

void MmsBoxesWindow::openBox()
{
    // Taken before the reload so the same position comes back afterwards, clamped when the box
    // shrank. Deleting the last of 4 rows moves the selection from row 3 to row 2.
    const int keep = currentRow();
    QString error;
    // A failed read still falls through. The model was reset, so an empty result skips the
    // selection below.
    if (!m_model->load(m_box, &error))
        showDatabaseError(error);
    if (m_model->rowCount() > 0) {
        const int row = std::clamp(keep, 0, m_model->rowCount() - 1);
        m_ui->boxTable->setCurrentIndex(m_model->index(row, MmsBoxModel::TitleColumn));
        m_ui->boxTable->selectRow(row);
    }
}

void MmsBoxesWindow::showDatabaseError(const QString &error)
{
    LogError(u"执行[MmsBoxes]时发生错误,"_s + error);
    Dialogs::messageBox(this, error, u"异常提示"_s, Dialogs::Ok, Dialogs::Error);
}

bool MmsBoxesWindow::readPackage(int row, QByteArray *text)
{
    QString error;
    // Read again from the store by AutoID, because the model does not hold the package text. A
    // missing record with no error text is reported as not existing.
    const std::optional<MmsFileRow> stored = MmsFileStore().find(m_model->row(row).autoId, &error);
    if (!stored) {
        showDatabaseError(error.isEmpty() ? u"记录不存在"_s : error);
        return false;
    }
    *text = stored->content.mmsFile;
    return true;
}

bool MmsBoxesWindow::checkPackage(const QByteArray &text)
{
    QString error;
    if (StoredPackage::check(text, &error))
        return true;
    Dialogs::messageBox(this, error, Hint);
    return false;
}

void MmsBoxesWindow::postToCompose(int type) const
{
    // Posted rather than sent, so the compose window handles it on a later turn of the event loop.
    // Qt takes ownership of the event and deletes it after delivery.
    if (m_compose)
        QCoreApplication::postEvent(m_compose, new QEvent(QEvent::Type(type)));
}

void MmsBoxesWindow::refreshCompose() const
{
    // Only compose windows whose product type is 2 get this refresh.
    if (m_compose && m_compose->CurrentProductType == 2)
        postToCompose(WM_MMSBOXREFRESH);
}

void MmsBoxesWindow::sendOrRestore()
{
    const int row = currentRow();
    if (row < 0)
        return;
    const MmsFileRow &r = m_model->row(row);
    // In the trash this button restores instead of sending. The box is reloaded even after a
    // failed restore, so the table matches the store.
    if (m_box == MmsFileStore::trashBox()) {
        QString error;
        if (!MmsFileStore().restore(r.autoId, &error))
            showDatabaseError(error);
        openBox();
        refreshCompose();
        return;
    }
    if (!m_compose)
        return;
    QByteArray text;
    if (!readPackage(row, &text) || !checkPackage(text))
        return;
    // Disabled while the package is filled and submitted, so a second click cannot start another
    // send.
    setEnabled(false);
    // Filled in place in the compose window's own package field, which submitMms or the posted
    // WM_SUBMITMMS then reads.
    RMmspackBaseinfo &package = m_compose->MmsPackage;
    package.AutoID = QString::number(r.autoId);
    // The product text is split on ':' and its first piece is taken as the product id. An empty
    // text gives an empty id, because value(0) falls back to an empty string.
    const QStringList pieces = m_compose->productText().split(u':', Qt::SkipEmptyParts);
    package.PrdID = pieces.value(0);
    // A fresh name: the row takes it when the submission is accepted.
    package.FileName = MmsPackageFormat::newPackageName() + u".ems"_s;
    package.From = r.content.from;
    package.Title = r.content.title;
    package.Size = int(r.content.size);
    package.FrameNum = r.content.frameNum;
    package.SizeShow = int(r.content.sizeShow);
    package.Stream = text;
    if (BuildInfo::isEarlierRelease()) {
        // The earlier release submits at once, while this window is still open and disabled:
        // its outcome is shown over the box.
        m_compose->submitMms();
    } else {
        // Handled once this window has closed.
        postToCompose(WM_SUBMITMMS);
    }
    // close() runs closeEvent, which posts its own refreshes. The window is re-enabled afterwards
    // so a later showing is usable.
    close();
    setEnabled(true);
    refreshCompose();
}

void MmsBoxesWindow::editPackage()
{
    const int row = currentRow();
    if (row < 0 || !m_compose)
        return;
    QByteArray text;
    // A row that holds no package is not opened: the editor would start empty and a save
    // would overwrite it.
    if (!readPackage(row, &text) || !checkPackage(text))
        return;
    // editExisting with the row's AutoID makes the editor update this row instead of inserting a
    // new draft.
    MmsEditorRequest request;
    request.editExisting = true;
    request.editAutoId = m_model->row(row).autoId;
    request.productId = m_compose->CurrentProductId;
    request.personalMode = m_compose->PersonalMmsMode;
    request.packageFileName = m_model->row(row).content.fileName;
    request.packageText = text;
    ComposeEditorHost host(m_compose);
    MmsEditor::open(&host, request, this);
    // The box is read again after the modal editor returns, because the edit may have changed the
    // row's title, size or time.
    openBox();
}

void MmsBoxesWindow::deletePackage()
{
    const int row = currentRow();
    if (row < 0)
        return;
    const qint64 id = m_model->row(row).autoId;
    QString error;
    bool ok = true;
    // From the trash a record is removed for good. Elsewhere it moves to the trash stamped with
    // the current time, which then shows as its delete time.
    if (m_box == MmsFileStore::trashBox()) {
        if (!ask(this, u"确定删除该条记录吗?"_s, u"(注意数据不可恢复)"_s))
            return;
        ok = MmsFileStore().remove(id, &error);
    } else {
        if (!ask(this, u"确定删除该条记录吗?"_s, u"(进垃圾箱)"_s))
            return;
        ok = MmsFileStore().moveToTrash(id, Clock::now(), &error);
    }
    if (ok)
        Dialogs::messageBox(this, u"删除完毕!"_s, Hint);
    else
        showDatabaseError(error);
    openBox();
    refreshCompose();
}

void MmsBoxesWindow::emptyTrash()
{
    // An empty trash asks nothing. The compose refresh below runs whether or not anything was
    // emptied.
    if (m_model->rowCount() > 0
        && ask(this, u"确定清空垃圾箱中的所有数据吗?"_s, u"(注意清空的数据不可恢复)"_s)) {
        QString error;
        if (MmsFileStore().emptyTrash(&error)) {
            // Reloaded before the message so the emptied table already shows behind it.
            openBox();
            Dialogs::messageBox(this, u"清空处理完毕!"_s, Hint);
        } else {
            showDatabaseError(error);
            openBox();
        }
    }
    refreshCompose();
}

void MmsBoxesWindow::exportPackage()
{
    const int row = currentRow();
    if (row < 0)
        return;
    QString folder = Dialogs::getExistingDirectory(this, u"选择路径"_s);
    if (folder.isEmpty())
        return;
    // Either separator counts as a trailing one. An empty path returned by writeLinesInto means
    // the write failed.
    if (!folder.endsWith(u'/') && !folder.endsWith(u'\\'))
        folder += u'/';
    QByteArray text;
    if (!readPackage(row, &text))
        return;
    QString error;
    const QString path = MmsPackageFormat::writeLinesInto(folder, m_model->row(row).content.fileName, text, &error);
    if (path.isEmpty()) {
        showDatabaseError(error);
        return;
    }
    Dialogs::messageBox(this, u"导出彩信文件成功("_s + path + u')', Hint);
}

void MmsBoxesWindow::previewPackage()
{
    const int row = currentRow();
    if (row < 0)
        return;
    QByteArray text;
    if (!readPackage(row, &text))
        return;
    MmsPreviewDialog::showPackage(this, m_model->row(row).content.fileName, text);
}

void MmsBoxesWindow::closeEvent(QCloseEvent *event)
{
    // Both events go out on every close, including the close that follows a send.
    if (m_compose && m_compose->CurrentProductType == 2) {
        postToCompose(WM_REFRESHVIEW);
        postToCompose(WM_MMSBOXREFRESH);
    }
    QDialog::closeEvent(event);
}
