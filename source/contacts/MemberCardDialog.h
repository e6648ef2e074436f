#pragma once
// The member card ("客户资料"): creates a member (New) or edits one (Edit). The group comes
// from a picker over the member manager's tree; four custom fields carry captions the user
// names; in continuous-add mode each save hands the member over at once and empties the card
// for the next one.

#include "ProgramState.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>

namespace Ui { class MemberCardDialog; }

class QLabel;
class OptionalDateEdit;
class QLineEdit;
class QMenu;
class QTreeWidgetItem;

class MemberCardDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Mode { New, Edit };
    // One entry of the group picker: the caption as shown (indented by level) and the group.
    struct GroupEntry
    {
        QString caption;
        int id = 0;
    };

    explicit MemberCardDialog(QWidget *parent = nullptr);
    ~MemberCardDialog() override;

    Ui::MemberCardDialog *m_ui;
    Mode mode = Mode::New;
    // The member. The opener fills it (Edit) or sets oldGroupId, groupId and groupName and
    // empties companyAddress, department and position (New); a save writes it.
    ContactCard card;
    // Set by the opener: the groups the picker offers, and what stores the member a save hands
    // over (asNew: a new member, as every one of continuous add; otherwise the card's member).
    // The card closes, or empties for the next member, only once it answers true; otherwise it
    // has told the user why and the typed values stay for another try.
    std::function<QList<GroupEntry>()> groupEntries;
    std::function<bool(const ContactCard &card, bool asNew)> storeMember;

    int chosenGroupId() const { return m_groupId; }

    // The picker's entries for a group tree: every node below the root, depth first, its caption
    // indented by three blanks for each level below the first; the id is the node's
    // Qt::UserRole data.
    static QList<GroupEntry> groupEntriesOf(const QTreeWidgetItem *root);
    // The picker's menu: one entry each, choosing calls choose(caption, id) while receiver lives.
    static void fillGroupPicker(QMenu *menu, const QList<GroupEntry> &entries, QObject *receiver,
                              const std::function<void(const QString &caption, int id)> &choose);
    // The card's mobile box: only digits typed, and beside it the valid mark or the invalid mark
    // as the number is (none for an empty box).
    static void setUpMobileBox(QLineEdit *box, QLabel *invalidMark, QLabel *validMark);
    // The save button's caption with continuous add on or off.
    static QString saveCaption(bool continuous);
    // An empty birthday box (no birthday) whose calendar opens at today.
    static void clearBirthdayBox(OptionalDateEdit *box);
    // A card opens over the window it was opened from.
    static void centreOverActiveWindow(QWidget *card);

public slots:
    void save();
    void clearCard();
    void loadFieldCaptions();
    void editFieldCaption(int number);
    void chooseGroup(const QString &caption, int id);

private slots:
    void continuousToggled(bool on);
    void fillGroupMenu();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillFromCard();

    QMenu *m_groupMenu;
    int m_groupId = 0;
};

extern QPointer<MemberCardDialog> g_memberCardDialog;
MemberCardDialog *memberCardDialog();
