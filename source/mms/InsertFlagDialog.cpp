/*
 * Lists the editor's flags when run and, on OK or a double click, pastes the current flag into
 * that editor, falling back to MmsEditor::current() when the QPointer is null.
 */
#include "InsertFlagDialog.h"
#include "ui_InsertFlagDialog.h"

#include "MmsEditor.h"

#include <QListWidgetItem>

InsertFlagDialog *g_insertFlagDialog = nullptr;

InsertFlagDialog::InsertFlagDialog(QWidget *parent)
    : QDialog(parent), m_ui(new Ui::InsertFlagDialog)
{
    m_ui->setupUi(this);
    connect(m_ui->okButton, &QPushButton::clicked, this, &InsertFlagDialog::insertSelected);
    connect(m_ui->flagList, &QListWidget::itemDoubleClicked, this, &InsertFlagDialog::insertSelected);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

InsertFlagDialog::~InsertFlagDialog()
{
    delete m_ui;
}

int InsertFlagDialog::run(MmsEditor *editor)
{
    m_editor = editor;
    // Filled afresh each run, so flags from an earlier editor never remain.
    m_ui->flagList->clear();
    if (editor)
        m_ui->flagList->addItems(editor->flagList());
    const int result = exec();
    m_editor = nullptr;
    return result;
}

void InsertFlagDialog::insertSelected()
{
    const QListWidgetItem *item = m_ui->flagList->currentItem();
    // A current item can exist without being selected, so both are checked. A double click reads
    // the current item, not the one passed.
    if (!item || !item->isSelected())
        return;
    MmsEditor *editor = m_editor ? m_editor.data() : MmsEditor::current();
    if (editor)
        editor->pasteFlag(item->text());
    accept();
}
