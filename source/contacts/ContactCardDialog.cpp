/*
 * Runs one contact card for creating or editing a contact, shared through a global instance
 * created on first use. Each show the program triggers either copies card into the boxes (Edit) or
 * empties them (New). save copies the trimmed boxes back into card and hands it to storeContact.
 * The chosen group is kept in m_groupId next to the name box; it is set from card on show and from
 * the picker menu, which is refilled from groupEntries each time it opens. The opener sets mode,
 * card, groupEntries and storeContact before showing.
 */
#include "ContactCardDialog.h"
#include "ui_ContactCardDialog.h"

#include "Dialogs.h"

#include <QMenu>
#include <QShowEvent>

using namespace Qt::StringLiterals;

// A QPointer turns null when the dialog is deleted, so the accessor below builds a fresh one
// instead of returning a dangling pointer.
QPointer<ContactCardDialog> g_contactCardDialog;

// Creates the dialog without a parent on first use or after deletion; every other call returns the
// same one.
ContactCardDialog *contactCardDialog()
{
    if (!g_contactCardDialog)
        g_contactCardDialog = new ContactCardDialog();
    return g_contactCardDialog;
}

ContactCardDialog::ContactCardDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::ContactCardDialog)
    , m_groupMenu(new QMenu(this))
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    // The member card's mobile box: digits only, with its marks.
    MemberCardDialog::setUpMobileBox(m_ui->mobileEdit, m_ui->invalidMark, m_ui->validMark);
    m_ui->groupPickerButton->setMenu(m_groupMenu);
    // The menu is rebuilt at each opening, so groups added since the last opening appear.
    connect(m_groupMenu, &QMenu::aboutToShow, this, &ContactCardDialog::fillGroupMenu);

    connect(m_ui->saveButton, &QPushButton::clicked, this, &ContactCardDialog::save);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->continuousCheck, &QCheckBox::toggled, this, &ContactCardDialog::continuousToggled);
}

ContactCardDialog::~ContactCardDialog()
{
    delete m_ui;
}

// The ten single-line boxes that clearCard empties; the remark box and the birthday are handled
// separately.
QList<QLineEdit *> ContactCardDialog::textBoxes() const
{
    return {m_ui->mobileEdit,    m_ui->nameEdit,       m_ui->emailEdit,    m_ui->homeAddressEdit,
            m_ui->companyEdit,   m_ui->faxEdit,        m_ui->companyPhoneEdit, m_ui->companyAddressEdit,
            m_ui->departmentEdit, m_ui->positionEdit};
}

void ContactCardDialog::showEvent(QShowEvent *event)
{
    // Spontaneous shows come from the window system, such as restoring a minimized window; they
    // keep what was typed instead of resetting the card.
    if (!event->spontaneous()) {
        // Unticking also fires toggled, which puts the plain save caption back. With the box
        // hidden and unticked, an Edit save never takes the continuous path.
        if (mode == Mode::Edit) {
            fillFromCard();
            m_ui->continuousCheck->setChecked(false);
            m_ui->continuousCheck->setVisible(false);
        } else {
            clearCard();
            m_ui->continuousCheck->setVisible(true);
        }
        MemberCardDialog::centreOverActiveWindow(this);
        m_ui->mobileEdit->setFocus();
    }
    QDialog::showEvent(event);
}

void ContactCardDialog::clearCard()
{
    for (QLineEdit *edit : textBoxes())
        edit->clear();
    m_ui->remarkEdit->clear();
    // No birthday until a day is picked.
    MemberCardDialog::clearBirthdayBox(m_ui->birthdayEdit);
    m_groupId = card.groupId;
    m_ui->groupNameEdit->setText(card.groupName);
}

void ContactCardDialog::fillFromCard()
{
    m_ui->mobileEdit->setText(card.mobile);
    m_ui->nameEdit->setText(card.name);
    m_ui->emailEdit->setText(card.email);
    m_ui->homeAddressEdit->setText(card.homeAddress);
    m_ui->companyEdit->setText(card.company);
    m_ui->faxEdit->setText(card.companyFax);
    m_ui->companyPhoneEdit->setText(card.companyPhone);
    m_ui->companyAddressEdit->setText(card.companyAddress);
    m_ui->departmentEdit->setText(card.department);
    m_ui->positionEdit->setText(card.position);
    m_ui->remarkEdit->setPlainText(card.remark);
    m_ui->groupNameEdit->setText(card.groupName);
    // Edit starts from oldGroupId, the contact's present group, because save overwrites
    // card.groupId with the chosen one.
    m_groupId = card.oldGroupId;
    // A year of 1899 counts as no birthday, matching chosenBirthday.
    if (card.birthday.isValid() && card.birthday.date().year() != 1899)
        m_ui->birthdayEdit->setDate(card.birthday.date());
    else
        MemberCardDialog::clearBirthdayBox(m_ui->birthdayEdit);
}

void ContactCardDialog::continuousToggled(bool on)
{
    m_ui->saveButton->setText(MemberCardDialog::saveCaption(on));
}

QDateTime ContactCardDialog::chosenBirthday() const
{
    // An empty text means no birthday, even though the picker still holds a date.
    if (m_ui->birthdayEdit->text().trimmed().isEmpty())
        return QDateTime();
    const QDate day = m_ui->birthdayEdit->pickerDate();
    // 1899 is the year the old engine's "no date" fell in.
    if (!day.isValid() || day.year() == 1899)
        return QDateTime();
    return QDateTime(day, QTime(0, 0));
}

// The phone check uses the untrimmed text, while everything stored is trimmed except the group
// name.
void ContactCardDialog::save()
{
    // The number as typed, blanks included, must be valid.
    if (!IsValidPhoneNumber(m_ui->mobileEdit->text())) {
        Dialogs::messageBox(this, u"非法的移动电话！"_s, u"提示"_s, Dialogs::Ok, Dialogs::Warning);
        m_ui->mobileEdit->setFocus();
        return;
    }
    card.mobile = m_ui->mobileEdit->text().trimmed();
    card.name = m_ui->nameEdit->text().trimmed();
    card.email = m_ui->emailEdit->text().trimmed();
    card.homeAddress = m_ui->homeAddressEdit->text().trimmed();
    card.company = m_ui->companyEdit->text().trimmed();
    card.companyFax = m_ui->faxEdit->text().trimmed();
    card.companyPhone = m_ui->companyPhoneEdit->text().trimmed();
    card.companyAddress = m_ui->companyAddressEdit->text().trimmed();
    card.department = m_ui->departmentEdit->text().trimmed();
    card.position = m_ui->positionEdit->text().trimmed();
    card.remark = m_ui->remarkEdit->toPlainText().trimmed();
    card.birthday = chosenBirthday();
    card.groupId = m_groupId;
    card.groupName = m_ui->groupNameEdit->text();
    const bool continuous = m_ui->continuousCheck->isChecked();
    // asNew is true for a New card or for continuous add. Without a storeContact the card still
    // closes or clears, and nothing is stored.
    if (storeContact && !storeContact(card, continuous || mode == Mode::New))
        return;
    // The boxes are emptied, but card keeps the saved values; clearCard then reads the group from
    // it.
    if (continuous) {
        clearCard();
        m_ui->mobileEdit->setFocus();
        return;
    }
    accept();
}

void ContactCardDialog::fillGroupMenu()
{
    // A null groupEntries gives the picker an empty list.
    MemberCardDialog::fillGroupPicker(m_groupMenu, groupEntries ? groupEntries() : QList<GroupEntry>(), this,
                                    [this](const QString &caption, int id) { chooseGroup(caption, id); });
}

// Keeps the visible name and m_groupId together; save reads both.
void ContactCardDialog::chooseGroup(const QString &caption, int id)
{
    m_ui->groupNameEdit->setText(caption);
    m_groupId = id;
}
