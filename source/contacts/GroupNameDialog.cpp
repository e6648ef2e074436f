/*
 * Asks for a group's name through a shared dialog that askNew and askRename run modally. Both set
 * mode, store the callback, exec the dialog and clear the callback afterwards. showEvent titles
 * the window by mode and proposes a default name for New. confirm checks the text, hands the
 * trimmed name to the callback and accepts only when the callback succeeds.
 */
#include "GroupNameDialog.h"
#include "ui_GroupNameDialog.h"

#include "Dialogs.h"
#include "MemberCardRules.h"

#include <QShowEvent>

using namespace Qt::StringLiterals;

QPointer<GroupNameDialog> g_groupNameDialog;

GroupNameDialog *groupNameDialog()
{
    if (!g_groupNameDialog)
        g_groupNameDialog = new GroupNameDialog();
    return g_groupNameDialog;
}

GroupNameDialog::GroupNameDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::GroupNameDialog)
{
    m_ui->setupUi(this);
    // Removes the context-help button from the title bar.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(m_ui->okButton, &QPushButton::clicked, this, &GroupNameDialog::confirm);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

GroupNameDialog::~GroupNameDialog()
{
    delete m_ui;
}

void GroupNameDialog::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        // In Edit the name was already put in by askRename before exec, so the show leaves it
        // alone.
        if (mode == Mode::New) {
            setWindowTitle(u"添加目录"_s);
            m_ui->nameEdit->setText(u"新建目录"_s);
        } else {
            setWindowTitle(u"修改目录"_s);
        }
        // Selected, so typing replaces the proposed or current name.
        m_ui->nameEdit->selectAll();
        m_ui->nameEdit->setFocus();
    }
    QDialog::showEvent(event);
}

void GroupNameDialog::confirm()
{
    const QString refusal = MemberCardRules::groupNameRefusal(m_ui->nameEdit->text());
    if (!refusal.isEmpty()) {
        Dialogs::messageBox(this, refusal, u"提示"_s, Dialogs::Ok);
        return;
    }
    // Without a callback, OK accepts without storing anything.
    if (m_store && !m_store(m_ui->nameEdit->text().trimmed())) {
        m_ui->nameEdit->setFocus();
        return;
    }
    accept();
}

bool GroupNameDialog::askNew(const Store &store)
{
    mode = Mode::New;
    return ask(store);
}

bool GroupNameDialog::askRename(const QString &current, const Store &store)
{
    mode = Mode::Edit;
    m_ui->nameEdit->setText(current);
    return ask(store);
}

bool GroupNameDialog::ask(const Store &store)
{
    m_store = store;
    // Accepted comes only from confirm after a successful store; cancel or closing the window
    // gives Rejected.
    const bool stored = exec() == QDialog::Accepted;
    // Cleared after exec, so a callback holding references to the caller's locals is not kept
    // beyond this call.
    m_store = {};
    return stored;
}
