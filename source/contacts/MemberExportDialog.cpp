/*
 * Asks for the export's target file and its fields. Every show empties the name, reloads the
 * member fields and lists them all ticked; browse fills the name from a save dialog whose filters
 * depend on the Excel version. confirm accepts only with a name and at least one ticked field,
 * after which the opener reads fileName and chosenFields.
 */
#include "MemberExportDialog.h"
#include "ui_MemberExportDialog.h"

#include "Dialogs.h"
#include "Log.h"
#include "MemberDatabase.h"
#include "MemberExport.h"
#include "TableFiles.h"

using namespace Qt::StringLiterals;

MemberExportDialog::MemberExportDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::MemberExportDialog)
{
    m_ui->setupUi(this);
    m_ui->okButton->setDefault(true);
    connect(m_ui->browseButton, &QPushButton::clicked, this, &MemberExportDialog::browse);
    connect(m_ui->okButton, &QPushButton::clicked, this, &MemberExportDialog::confirm);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

MemberExportDialog::~MemberExportDialog()
{
    delete m_ui;
}

void MemberExportDialog::showEvent(QShowEvent *event)
{
    // Runs on every show event, so each showing starts over with no name and every field ticked.
    m_ui->fileNameEdit->clear();
    m_ui->fieldList->clear();
    m_fields.clear();
    QString error;
    // A failed load is only logged; the list is then empty and confirm refuses for lack of fields.
    if (!MemberFields::load(MemberDatabase::connectionName(), &m_fields, &error))
        LogError(u"Code:52701,执行[Tfrm_Explore.FormShow]时发生错误,"_s + error);
    for (const MemberField &field : std::as_const(m_fields)) {
        auto *item = new QListWidgetItem(field.caption, m_ui->fieldList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Checked);
    }
    QDialog::showEvent(event);
}

QString MemberExportDialog::fileName() const
{
    return m_ui->fileNameEdit->text();
}

QList<MemberField> MemberExportDialog::chosenFields() const
{
    QList<MemberField> chosen;
    // List items and m_fields pair by position; bounding by both keeps either from being read past
    // its end.
    for (int i = 0; i < m_ui->fieldList->count() && i < m_fields.size(); ++i) {
        if (m_ui->fieldList->item(i)->checkState() == Qt::Checked)
            chosen.append(m_fields.at(i));
    }
    return chosen;
}

void MemberExportDialog::browse()
{
    QString excelError;
    const int version = TableFiles::excelVersion(&excelError);
    // A version error is shown, and the dialog still opens with the filters for the version
    // returned.
    if (!excelError.isEmpty())
        Dialogs::showMessage(excelError);
    // The filter starts at its first entry (txt); the dialog writes back the one chosen.
    int filterIndex = 1;
    const QString name = Dialogs::getSaveFileName(this, windowTitle(), QString(), MemberExport::fileFilter(version),
                                                  &filterIndex);
    if (name.isEmpty())
        return;
    // The chosen filter's extension is added when the name lacks it.
    m_ui->fileNameEdit->setText(MemberExport::completedName(name, filterIndex, version));
}

void MemberExportDialog::confirm()
{
    // A blank name is refused; the name is not checked further here.
    if (m_ui->fileNameEdit->text().trimmed().isEmpty()) {
        Dialogs::messageBox(this, u"请输入要导出的文件！"_s, u"提示"_s, Dialogs::Ok, Dialogs::Information);
        return;
    }
    if (chosenFields().isEmpty()) {
        Dialogs::messageBox(this, u"请选择要导出的字段域！"_s, u"提示"_s, Dialogs::Ok, Dialogs::Information);
        return;
    }
    accept();
}
