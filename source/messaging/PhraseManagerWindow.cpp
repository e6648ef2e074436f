/*
 * Runs the phrase manager: a tree whose root stands for all phrases and whose children are type
 * names, beside a grid fed by its own PhraseBook. Choosing a node reloads the grid for that type,
 * or for every phrase at the root. Commands call the book, log failures with their codes and tell
 * the user. Phrase texts go through a PhraseEditorDialog, whose store callback writes to the book
 * and keeps the editor open on failure.
 */
#include "PhraseManagerWindow.h"
#include "ui_PhraseManagerWindow.h"

#include "DataModule.h"
#include "Dataset.h"
#include "Dialogs.h"
#include "LineInputDialog.h"
#include "Log.h"
#include "PhraseBook.h"
#include "PhraseEditorDialog.h"
#include "PhraseGrid.h"
#include "QuitRequest.h"

#include <QApplication>
#include <QStyle>

using namespace Qt::StringLiterals;

QPointer<PhraseManagerWindow> g_phraseManager;

namespace {

const QString Hint = u"提示"_s;

// A folder icon that shows closed normally and open while its node is selected.
QIcon typeIcon()
{
    QIcon icon;
    icon.addPixmap(QApplication::style()->standardPixmap(QStyle::SP_DirClosedIcon), QIcon::Normal);
    icon.addPixmap(QApplication::style()->standardPixmap(QStyle::SP_DirOpenIcon), QIcon::Selected);
    return icon;
}

} // namespace

PhraseManagerWindow::PhraseManagerWindow(QWidget *parent)
    : QWidget(parent)
    , m_ui(new Ui::PhraseManagerWindow)
    , m_book(new PhraseBook(QString(), this))
{
    m_ui->setupUi(this);
    // The grid side takes all extra width. 180 and 460 are the starting pixel widths of the tree
    // and the grid.
    m_ui->splitter->setStretchFactor(1, 1);
    m_ui->splitter->setSizes({180, 460});
    PhraseGrid::attach(m_ui->phraseGrid, m_book);

    connect(m_ui->typeTree, &QTreeWidget::currentItemChanged, this, &PhraseManagerWindow::typeChosen);
    connect(m_ui->addTypeButton, &QPushButton::clicked, this, &PhraseManagerWindow::addType);
    connect(m_ui->deleteTypeButton, &QPushButton::clicked, this, &PhraseManagerWindow::deleteType);
    connect(m_ui->addPhraseButton, &QPushButton::clicked, this, &PhraseManagerWindow::addPhrase);
    connect(m_ui->editPhraseButton, &QPushButton::clicked, this, &PhraseManagerWindow::editPhrase);
    connect(m_ui->deletePhraseButton, &QPushButton::clicked, this, &PhraseManagerWindow::deletePhrase);

    // The login connection is open by the time the phrase page is first used.
    ADOConnection1();
    loadTypes();
}

PhraseManagerWindow::~PhraseManagerWindow()
{
    delete m_ui;
}

void PhraseManagerWindow::loadTypes()
{
    m_ui->typeTree->clear();
    m_root = new QTreeWidgetItem(m_ui->typeTree, {u"常用短语"_s});
    // The signal is connected above, so making the root current emits currentItemChanged, and
    // typeChosen loads every phrase here.
    m_ui->typeTree->setCurrentItem(m_root);
    QString error;
    const QStringList types = m_book->types(&error);
    // A read failure is logged and leaves only the root in the tree.
    if (!error.isEmpty())
        LogError(u"读取常用短语类型时发生错误,"_s + error);
    for (const QString &type : types)
        addTypeNode(type);
    m_root->setExpanded(true);
}

QTreeWidgetItem *PhraseManagerWindow::addTypeNode(const QString &name)
{
    auto *node = new QTreeWidgetItem(m_root, {name});
    node->setIcon(0, typeIcon());
    return node;
}

void PhraseManagerWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Loads only when no list is open yet, for instance when the load during construction failed.
    // Later shows keep the list as it was.
    if (!m_book->phrases()->isOpen())
        showPhrases();
}

QTreeWidgetItem *PhraseManagerWindow::selectedType() const
{
    QTreeWidgetItem *node = m_ui->typeTree->currentItem();
    // The root has no parent, so the root and an empty selection both give null, which means every
    // phrase.
    return node && node->parent() ? node : nullptr;
}

void PhraseManagerWindow::showPhrases()
{
    QString error;
    const QTreeWidgetItem *type = selectedType();
    const bool ok = type ? m_book->showType(type->text(0), &error) : m_book->showAll(&error);
    if (!ok)
        LogError(u"读取常用短语时发生错误,"_s + error);
}

void PhraseManagerWindow::typeChosen()
{
    showPhrases();
}

void PhraseManagerWindow::addType()
{
    if (!m_typeDialog)
        m_typeDialog = new LineInputDialog(this);
    m_typeDialog->setDialogTitle(u"新增常用短语类型"_s);
    m_typeDialog->setDialogPrompt(u"请输入常用短语类型："_s);
    m_typeDialog->setInputMode(LineInputDialog::TextInput);
    // Returning false keeps the dialog open after the error has been shown. On success only the
    // new node is added; the tree is not rebuilt.
    m_typeDialog->store = [this](const QString &name) {
        QString error;
        if (!m_book->addType(name, &error)) {
            LogError(u"Code:24401,执行[TFrm_CommonPhrase.BtnAddTypeClick]时发生错误,"_s + error);
            Dialogs::messageBox(m_typeDialog, withBusyReason(u"添加短语类型失败！"_s, error), Hint, Dialogs::Ok,
                                Dialogs::Warning);
            return false;
        }
        addTypeNode(name);
        return true;
    };
    QuitRequest::execModal(m_typeDialog);
    // The callback captures this and belongs to this modal run only, so it is cleared afterwards.
    m_typeDialog->store = {};
}

void PhraseManagerWindow::deleteType()
{
    QTreeWidgetItem *node = selectedType();
    if (!node) {
        Dialogs::messageBox(this, u"请选择要删除的常用短语类型！"_s, Hint, Dialogs::Ok, Dialogs::Information);
        m_ui->typeTree->setFocus();
        return;
    }
    const QString type = node->text(0);
    if (Dialogs::messageBox(this, u"确定要删除“"_s + type + u"”的所有内容吗？"_s, Hint, Dialogs::OkCancel,
                            Dialogs::NoIcon, Dialogs::IdCancel)
        != Dialogs::IdOk)
        return;
    QString error;
    if (!m_book->deleteType(type, &error)) {
        LogError(u"Code:12601,执行[TFrm_CommonPhrase.BtnDelTypeClick]时发生错误,"_s + error);
        Dialogs::messageBox(this, u"删除短语类型失败！"_s, Hint, Dialogs::Ok, Dialogs::Warning);
        return;
    }
    // The list shows every phrase again, and the tree says so.
    {
        // Signals are blocked while the node is removed and the root becomes current, so
        // typeChosen does not run. The list is reloaded once, by showAll below.
        const QSignalBlocker block(m_ui->typeTree);
        delete node;
        m_ui->typeTree->setCurrentItem(m_root);
    }
    m_book->showAll(&error);
    m_ui->typeTree->setFocus();
}

void PhraseManagerWindow::addPhrase()
{
    const QTreeWidgetItem *node = selectedType();
    if (!node) {
        Dialogs::messageBox(this, u"请选择短语类型！"_s, Hint);
        m_ui->typeTree->setFocus();
        return;
    }
    const QString type = node->text(0).trimmed();
    // A type name that is blank after trimming ends the command without a message.
    if (type.isEmpty())
        return;
    PhraseEditorDialog editor(this);
    editor.setWindowTitle(u"添加短语"_s);
    // editor lives in this stack frame and execModal returns before it goes, so the reference
    // capture stays valid. A failure falls through to phraseNotStored, which returns false and
    // keeps the editor open.
    editor.store = [this, &editor, type](const QString &text) {
        QString error;
        return m_book->addPhrase(type, text, &error) || phraseNotStored(&editor, error);
    };
    QuitRequest::execModal(&editor);
}

bool PhraseManagerWindow::phraseNotStored(QWidget *editor, const QString &error)
{
    LogError(u"Code:4701,执行[TFrm_AddOrEditPhrase.BitBtn1Click]时发生错误,"_s + error);
    Dialogs::messageBox(editor, withBusyReason(u"提交短语失败！"_s, error), Hint, Dialogs::Ok, Dialogs::Warning);
    return false;
}

void PhraseManagerWindow::editPhrase()
{
    if (!m_book->hasCurrent()) {
        Dialogs::messageBox(this, u"请选择要修改的短语！"_s, Hint, Dialogs::Ok, Dialogs::Warning);
        m_ui->phraseGrid->setFocus();
        return;
    }
    PhraseEditorDialog editor(this);
    editor.setWindowTitle(u"修改短语"_s);
    // The editor starts with the current phrase, and updateCurrent later writes to that same row
    // by its ID.
    editor.setText(m_book->currentText());
    editor.store = [this, &editor](const QString &text) {
        QString error;
        return m_book->updateCurrent(text, &error) || phraseNotStored(&editor, error);
    };
    QuitRequest::execModal(&editor);
}

void PhraseManagerWindow::deletePhrase()
{
    if (!m_book->hasCurrent()) {
        Dialogs::messageBox(this, u"请选择要删除的短语！"_s, Hint);
        m_ui->phraseGrid->setFocus();
        return;
    }
    const QString question = u"确定要删除选择的常用短语 “"_s + PhraseBook::shortText(m_book->currentText()) + u"” 吗？"_s;
    if (Dialogs::messageBox(this, question, Hint, Dialogs::OkCancel, Dialogs::NoIcon, Dialogs::IdCancel) != Dialogs::IdOk)
        return;
    QString error;
    // A failed delete is only logged; the user sees no message.
    if (!m_book->deleteCurrent(&error))
        LogError(u"Code:21101,执行[TFrm_CommonPhrase.BtnDeleteClick]时发生错误,"_s + error);
}
