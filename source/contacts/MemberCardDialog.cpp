/*
 * Shows and saves one member card. The opener sets mode, card, groupEntries and storeMember before
 * showing; showEvent then either clears the card (New) or fills it from card (Edit), and reloads
 * the four custom captions from the database. Save checks the mobile and the birthday text, copies
 * the trimmed boxes into card and hands it to storeMember; the card closes on success or, in
 * continuous add, empties for the next member. The group picker is rebuilt from groupEntries each
 * time its menu opens, and choosing an entry sets the shown group name and m_groupId, which save
 * writes as card.groupId.
 */
#include "MemberCardDialog.h"
#include "ui_MemberCardDialog.h"

#include "Clock.h"
#include "CustomFieldCaptionDialog.h"
#include "CustomFieldCaptions.h"
#include "DigitKeyFilter.h"
#include "Dialogs.h"
#include "Log.h"
#include "MemberCardRules.h"
#include "MemberDatabase.h"
#include "OptionalDateEdit.h"
#include "ShortDate.h"
#include "ui_CustomFieldCaptionDialog.h"

#include <QApplication>
#include <QMenu>
#include <QShowEvent>
#include <QStyle>
#include <QTreeWidgetItem>

using namespace Qt::StringLiterals;

QPointer<MemberCardDialog> g_memberCardDialog;

MemberCardDialog *memberCardDialog()
{
    // The QPointer turns null when the dialog is deleted, so the next call makes a new one.
    if (!g_memberCardDialog)
        g_memberCardDialog = new MemberCardDialog();
    return g_memberCardDialog;
}

namespace {

const QString Hint = u"提示"_s;
const QString Colon = u"："_s;

} // namespace

MemberCardDialog::MemberCardDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::MemberCardDialog)
    , m_groupMenu(new QMenu(this))
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    setUpMobileBox(m_ui->mobileEdit, m_ui->invalidMark, m_ui->validMark);
    m_ui->groupPickerButton->setMenu(m_groupMenu);
    // The menu is filled just before it opens, so it offers the groups of that moment.
    connect(m_groupMenu, &QMenu::aboutToShow, this, &MemberCardDialog::fillGroupMenu);

    connect(m_ui->saveButton, &QPushButton::clicked, this, &MemberCardDialog::save);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->continuousCheck, &QCheckBox::toggled, this, &MemberCardDialog::continuousToggled);
    const QList<QToolButton *> captionLinks = {m_ui->captionLink1, m_ui->captionLink2, m_ui->captionLink3,
                                               m_ui->captionLink4};
    // Each link passes its own number, 1 to 4, to editFieldCaption.
    for (int n = 1; n <= 4; ++n)
        connect(captionLinks.at(n - 1), &QToolButton::clicked, this, [this, n] { editFieldCaption(n); });
}

MemberCardDialog::~MemberCardDialog()
{
    delete m_ui;
}

void MemberCardDialog::showEvent(QShowEvent *event)
{
    // Only a show the program asks for resets the card; a spontaneous show, such as the window
    // system restoring it, leaves what was typed.
    if (!event->spontaneous()) {
        loadFieldCaptions();
        if (mode == Mode::New) {
            clearCard();
            m_ui->continuousCheck->setVisible(true);
        } else {
            fillFromCard();
            // In Edit the continuous box is unchecked as well as hidden, so save closes the card
            // after storing.
            m_ui->continuousCheck->setChecked(false);
            m_ui->continuousCheck->setVisible(false);
        }
        centreOverActiveWindow(this);
        m_ui->nameEdit->setFocus();
    }
    QDialog::showEvent(event);
}

void MemberCardDialog::clearCard()
{
    const QList<QLineEdit *> edits{m_ui->nameEdit,         m_ui->mobileEdit,   m_ui->emailEdit,
                                   m_ui->homeAddressEdit,  m_ui->companyEdit,  m_ui->faxEdit,
                                   m_ui->companyPhoneEdit, m_ui->phoneEdit,    m_ui->customField1,
                                   m_ui->customField2,     m_ui->customField3, m_ui->customField4};
    for (QLineEdit *edit : edits)
        edit->clear();
    m_ui->remarkEdit->clear();
    clearBirthdayBox(m_ui->birthdayEdit);
    // The group goes back to the opener's (oldGroupId and groupName), not to one picked on the
    // card, so after a continuous-add save the next member starts in that group again.
    m_groupId = card.oldGroupId;
    m_ui->groupNameEdit->setText(card.groupName);
}

void MemberCardDialog::fillFromCard()
{
    m_ui->nameEdit->setText(card.name);
    m_ui->mobileEdit->setText(card.mobile);
    m_ui->emailEdit->setText(card.email);
    m_ui->homeAddressEdit->setText(card.homeAddress);
    m_ui->companyEdit->setText(card.company);
    m_ui->faxEdit->setText(card.companyFax);
    m_ui->companyPhoneEdit->setText(card.companyPhone);
    m_ui->remarkEdit->setPlainText(card.remark);
    m_ui->phoneEdit->setText(card.telephone);
    m_ui->customField1->setText(card.standBy1);
    m_ui->customField2->setText(card.standBy2);
    m_ui->customField3->setText(card.standBy3);
    m_ui->customField4->setText(card.standBy4);
    m_ui->groupNameEdit->setText(card.groupName);
    m_groupId = card.oldGroupId;
    // A card without a valid birthday opens with an empty box.
    if (card.birthday.isValid())
        m_ui->birthdayEdit->setDate(card.birthday.date());
    else
        clearBirthdayBox(m_ui->birthdayEdit);
}

void MemberCardDialog::continuousToggled(bool on)
{
    m_ui->saveButton->setText(saveCaption(on));
}

QString MemberCardDialog::saveCaption(bool continuous)
{
    return continuous ? u"保存并增加"_s : u"保存"_s;
}

void MemberCardDialog::clearBirthdayBox(OptionalDateEdit *box)
{
    box->clear();
    // Today is only where the calendar opens; the box stays empty until a day is chosen.
    box->setPickerDate(Clock::today());
}

void MemberCardDialog::centreOverActiveWindow(QWidget *card)
{
    // With no active window, or when the card is itself the active window, it stays where it is.
    if (QWidget *over = QApplication::activeWindow(); over && over != card)
        card->move(over->geometry().center() - card->rect().center());
}

void MemberCardDialog::setUpMobileBox(QLineEdit *box, QLabel *invalidMark, QLabel *validMark)
{
    // The marks are a little smaller than the box is high.
    const int size = box->sizeHint().height() - 4;
    invalidMark->setPixmap(box->style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(size, size));
    validMark->setPixmap(box->style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(size, size));
    DigitKeyFilter::install(box);
    // The connection's context is invalidMark, so it ends when that mark is destroyed.
    QObject::connect(box, &QLineEdit::textChanged, invalidMark, [invalidMark, validMark](const QString &mobile) {
        // An empty box hides both marks; otherwise exactly one of them shows.
        const bool valid = !mobile.isEmpty() && IsValidPhoneNumber(mobile);
        validMark->setVisible(valid);
        invalidMark->setVisible(!mobile.isEmpty() && !valid);
    });
}

void MemberCardDialog::save()
{
    // The mobile is checked first; a refused one keeps the focus in its box and nothing is stored.
    const QString refusal = MemberCardRules::mobileRefusal(m_ui->mobileEdit->text());
    if (!refusal.isEmpty()) {
        Dialogs::messageBox(this, refusal, Hint, Dialogs::Ok, Dialogs::Warning);
        m_ui->mobileEdit->setFocus();
        return;
    }
    // A bad birthday text is logged and refused before any field of card is touched.
    const MemberCardRules::BirthdayCheck birthday = MemberCardRules::checkBirthdayText(m_ui->birthdayEdit->text());
    if (!birthday.ok) {
        LogError(birthday.logText);
        Dialogs::messageBox(this, MemberCardRules::birthdayRefusal(), Hint, Dialogs::Ok);
        return;
    }
    card.mobile = m_ui->mobileEdit->text().trimmed();
    card.name = m_ui->nameEdit->text().trimmed();
    card.email = m_ui->emailEdit->text().trimmed();
    card.homeAddress = m_ui->homeAddressEdit->text().trimmed();
    // The day chosen in the calendar; an empty box is no birthday.
    card.birthday = m_ui->birthdayEdit->text().trimmed().isEmpty()
        ? QDateTime()
        : QDateTime(m_ui->birthdayEdit->pickerDate(), QTime(0, 0));
    card.company = m_ui->companyEdit->text().trimmed();
    card.companyFax = m_ui->faxEdit->text().trimmed();
    card.companyPhone = m_ui->companyPhoneEdit->text().trimmed();
    card.remark = m_ui->remarkEdit->toPlainText().trimmed();
    // The chosen group, from the picker or from the opener.
    card.groupId = m_groupId;
    card.telephone = m_ui->phoneEdit->text().trimmed();
    card.standBy1 = m_ui->customField1->text().trimmed();
    card.standBy2 = m_ui->customField2->text().trimmed();
    card.standBy3 = m_ui->customField3->text().trimmed();
    card.standBy4 = m_ui->customField4->text().trimmed();
    const bool continuous = m_ui->continuousCheck->isChecked();
    // A missing storeMember counts as success; a false answer leaves the card open with the typed
    // values.
    if (storeMember && !storeMember(card, continuous || mode == Mode::New))
        return;
    // Continuous add empties the boxes and keeps the card open; card itself keeps the last stored
    // values until the next save overwrites them.
    if (continuous) {
        clearCard();
        m_ui->nameEdit->setFocus();
        return;
    }
    accept();
}

void MemberCardDialog::fillGroupMenu()
{
    // Without groupEntries the menu comes up empty.
    fillGroupPicker(m_groupMenu, groupEntries ? groupEntries() : QList<GroupEntry>(), this,
                  [this](const QString &caption, int id) { chooseGroup(caption, id); });
}

void MemberCardDialog::fillGroupPicker(QMenu *menu, const QList<GroupEntry> &entries, QObject *receiver,
                                     const std::function<void(const QString &, int)> &choose)
{
    // Old entries go first, so each opening shows only the current groups.
    menu->clear();
    for (const GroupEntry &entry : entries) {
        QAction *item = menu->addAction(entry.caption);
        const QString caption = entry.caption;
        const int id = entry.id;
        // The entry's caption and id are copied into the lambda, and receiver as context ends the
        // connection with it.
        QObject::connect(item, &QAction::triggered, receiver, [choose, caption, id] { choose(caption, id); });
    }
}

namespace {

void addEntries(const QTreeWidgetItem *item, int level, QList<MemberCardDialog::GroupEntry> *entries)
{
    for (int i = 0; i < item->childCount(); ++i) {
        const QTreeWidgetItem *child = item->child(i);
        // Example: a root whose child "A" holds "B" gives "A" and then "   B" (three blanks); the
        // root itself is never an entry.
        entries->append({QString(3 * level, u' ') + child->text(0), child->data(0, Qt::UserRole).toInt()});
        addEntries(child, level + 1, entries);
    }
}

} // namespace

QList<MemberCardDialog::GroupEntry> MemberCardDialog::groupEntriesOf(const QTreeWidgetItem *root)
{
    QList<GroupEntry> entries;
    // A null root gives no entries.
    if (root)
        addEntries(root, 0, &entries);
    return entries;
}

void MemberCardDialog::chooseGroup(const QString &caption, int id)
{
    m_ui->groupNameEdit->setText(caption);
    m_groupId = id;
}

void MemberCardDialog::loadFieldCaptions()
{
    QMap<int, QString> captions;
    QString error;
    // On a failed load the error is shown and the captions stay as they were.
    if (!CustomFieldCaptions::load(MemberDatabase::connectionName(), &captions, &error)) {
        MemberDatabase::showError(this, error);
        return;
    }
    const QList<QLabel *> labels = {m_ui->customCaption1, m_ui->customCaption2, m_ui->customCaption3,
                                    m_ui->customCaption4};
    // Key k of the map goes to label k (1 to 4); a label without a stored caption keeps its text.
    for (auto it = captions.cbegin(); it != captions.cend(); ++it)
        labels.at(it.key() - 1)->setText(it.value() + Colon);
}

void MemberCardDialog::editFieldCaption(int number)
{
    const QList<QLabel *> labels = {m_ui->customCaption1, m_ui->customCaption2, m_ui->customCaption3,
                                    m_ui->customCaption4};
    // Numbers outside 1 to 4 name no field and open nothing.
    if (number < 1 || number > 4)
        return;
    CustomFieldCaptionDialog *dialog = customFieldCaptionDialog();
    dialog->fieldName = MemberCardRules::customFieldName(number);
    // The edit starts with the label's caption, its colon removed.
    dialog->m_ui->captionEdit->setText(labels.at(number - 1)->text().remove(Colon));
    dialog->exec();
    // The captions are read back from the database after the dialog, whatever its answer.
    loadFieldCaptions();
}
