/*
 * Lets the compose window pick a stored phrase. Each time the picker is shown, it reloads the type
 * names into the combo after a show-all entry at index 0 and lists every phrase. Choosing a type
 * narrows the grid, and pick returns the current row's text.
 */
#include "PhrasePickerDialog.h"
#include "ui_PhrasePickerDialog.h"

#include "DataModule.h"
#include "Log.h"
#include "PhraseBook.h"
#include "PhraseGrid.h"
#include "QuitRequest.h"

#include <QSignalBlocker>

using namespace Qt::StringLiterals;

QPointer<PhrasePickerDialog> g_phrasePicker;

PhrasePickerDialog::PhrasePickerDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::PhrasePickerDialog)
    , m_book(new PhraseBook(QString(), this))
{
    m_ui->setupUi(this);
    PhraseGrid::attach(m_ui->phraseGrid, m_book);
    connect(m_ui->typeCombo, &QComboBox::currentIndexChanged, this, &PhrasePickerDialog::typeChosen);
    connect(m_ui->insertButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

PhrasePickerDialog::~PhrasePickerDialog()
{
    delete m_ui;
}

void PhrasePickerDialog::showEvent(QShowEvent *event)
{
    ADOConnection1();
    QString error;
    const QStringList types = m_book->types(&error);
    {
        // Signals are blocked so that refilling the combo does not call typeChosen; the list is
        // loaded once below.
        const QSignalBlocker block(m_ui->typeCombo);
        m_ui->typeCombo->clear();
        m_ui->typeCombo->addItem(u"<显示全部>"_s);
        m_ui->typeCombo->addItems(types);
        m_ui->typeCombo->setCurrentIndex(0);
    }
    // error may already hold a failure from types(), so either failure is logged under this
    // message.
    if (!m_book->showAll(&error) || !error.isEmpty())
        LogError(u"读取常用短语时发生错误,"_s + error);
    QDialog::showEvent(event);
}

void PhrasePickerDialog::typeChosen(int index)
{
    QString error;
    // Index 0 is the show-all entry and -1 means an empty combo; both list every phrase.
    const bool ok = index <= 0 ? m_book->showAll(&error) : m_book->showType(m_ui->typeCombo->itemText(index), &error);
    if (!ok)
        LogError(u"读取常用短语时发生错误,"_s + error);
}

bool PhrasePickerDialog::pick(QString *phrase)
{
    if (QuitRequest::execModal(this) != QDialog::Accepted)
        return false;
    // No row means no phrase: the caller keeps its text.
    *phrase = m_book->hasCurrent() ? m_book->currentText() : QString();
    return true;
}
