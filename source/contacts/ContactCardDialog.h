#pragma once
// The old address book's contact card ("编辑号码"): creates a contact (New) or edits one (Edit).
// The group comes from a picker over the book's tree; the birthday box starts empty and a
// birthday is stored only when a day was picked; with "连续添加" each save hands the contact over
// at once and empties the card for the next one.

#include "MemberCardDialog.h"
#include "ProgramState.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>

namespace Ui { class ContactCardDialog; }

class QLineEdit;
class QMenu;

class ContactCardDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Mode { New, Edit };
    using GroupEntry = MemberCardDialog::GroupEntry;

    explicit ContactCardDialog(QWidget *parent = nullptr);
    ~ContactCardDialog() override;

    Ui::ContactCardDialog *m_ui;
    Mode mode = Mode::New;
    // The contact. The opener fills it (Edit) or sets oldGroupId, groupId and groupName (New); a
    // save writes it.
    ContactCard card;
    // Set by the opener: the groups the picker offers, and what stores the contact a save hands
    // over (asNew: a new contact, as every one of continuous add; otherwise the card's contact).
    // The card closes, or empties for the next contact, only once it answers true; otherwise it
    // has told the user why and the typed values stay for another try.
    std::function<QList<GroupEntry>()> groupEntries;
    std::function<bool(const ContactCard &card, bool asNew)> storeContact;

    int chosenGroupId() const { return m_groupId; }
    // The birthday a save would store: the picked day, none for an empty box or a day of 1899.
    QDateTime chosenBirthday() const;

public slots:
    void save();
    void clearCard();
    void chooseGroup(const QString &caption, int id);

private slots:
    void continuousToggled(bool on);
    void fillGroupMenu();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillFromCard();
    QList<QLineEdit *> textBoxes() const;

    QMenu *m_groupMenu;
    int m_groupId = 0;
};

extern QPointer<ContactCardDialog> g_contactCardDialog;
ContactCardDialog *contactCardDialog();
