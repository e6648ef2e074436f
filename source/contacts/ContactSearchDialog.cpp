/*
 * Provides a shared search dialog whose ticks and boxes the caller reads back through criteria
 * after it closes. Each show the program triggers unticks all four fields and empties their boxes;
 * the clear button empties only the boxes. Search and cancel close it with accept and reject.
 */
#include "ContactSearchDialog.h"
#include "ui_ContactSearchDialog.h"

#include <QShowEvent>

QPointer<ContactSearchDialog> g_contactSearchDialog;

// As with the other dialogs, a deleted instance is replaced on the next call.
ContactSearchDialog *contactSearchDialog()
{
    if (!g_contactSearchDialog)
        g_contactSearchDialog = new ContactSearchDialog();
    return g_contactSearchDialog;
}

ContactSearchDialog::ContactSearchDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::ContactSearchDialog)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The search always closes with OK: no tick means the plain list.
    connect(m_ui->searchButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->clearButton, &QPushButton::clicked, this, &ContactSearchDialog::clearCriteria);
}

ContactSearchDialog::~ContactSearchDialog()
{
    delete m_ui;
}

void ContactSearchDialog::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        // Only the four ticks are reset; the exact or fuzzy choice keeps its last setting.
        m_ui->nameCheck->setChecked(false);
        m_ui->mobileCheck->setChecked(false);
        m_ui->companyCheck->setChecked(false);
        m_ui->remarkCheck->setChecked(false);
        clearCriteria();
    }
    QDialog::showEvent(event);
}

// Leaves the ticks as they are.
void ContactSearchDialog::clearCriteria()
{
    m_ui->nameEdit->clear();
    m_ui->mobileEdit->clear();
    m_ui->companyEdit->clear();
    m_ui->remarkEdit->clear();
}

// Every text is copied untrimmed, even when its box is unticked; the by-flags say which ones
// apply.
AddressBook::SearchInput ContactSearchDialog::criteria(int groupId) const
{
    AddressBook::SearchInput input;
    input.groupId = groupId;
    // exact is set only by the exact-match radio; any other choice leaves it false.
    input.exact = m_ui->exactMatchRadio->isChecked();
    input.byName = m_ui->nameCheck->isChecked();
    input.name = m_ui->nameEdit->text();
    input.byMobile = m_ui->mobileCheck->isChecked();
    input.mobile = m_ui->mobileEdit->text();
    input.byCompany = m_ui->companyCheck->isChecked();
    input.company = m_ui->companyEdit->text();
    input.byRemark = m_ui->remarkCheck->isChecked();
    input.remark = m_ui->remarkEdit->toPlainText();
    return input;
}
