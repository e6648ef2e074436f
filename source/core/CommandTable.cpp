/*
 * Holds the table that maps event ids to the names of main-window slots, and looks entries up by
 * id text. BuildEventTable must run first: until it does, the lookups scan an empty EventTable and
 * find nothing. IsHiddenForAccount decides from IsSubAccountText whether the sub-account commands
 * are shown.
 */
#include "CommandTable.h"

#include "BuildInfo.h"
#include "ProgramState.h"

using namespace Qt::StringLiterals;

QList<RObjectEvent> EventTable;

// BIND turns the id into a UTF-16 literal, so BIND(7, x) gives the id text "7" and the handler
// name "x". NONE leaves the handler null.
#define BIND(id, handler) RObjectEvent{u"" #id ""_s, #handler}
#define NONE(id) RObjectEvent{u"" #id ""_s, nullptr}

void BuildEventTable()
{
    // The assignment replaces the whole table, so calling this again does not duplicate entries.
    // In the earlier release, removeLast drops id 49.
    EventTable = {
        BIND(1, showAccountDetails),
        BIND(2, showBillDetails),
        BIND(3, showSubAccounts),
        BIND(4, showPasswordPage),
        BIND(5, quitFromMenu),
        BIND(6, composeFromMenu),
        BIND(7, reportsFromMenu),
        BIND(8, toggleToolBar),
        BIND(9, toggleSideBar),
        BIND(10, membersFromMenu),
        BIND(11, phrasesFromMenu),
        BIND(12, holidaysFromMenu),
        BIND(13, birthdaysFromMenu),
        BIND(14, showReceivedMessages),
        BIND(15, showSystemSettings),
        BIND(16, backupDatabase),
        BIND(17, restoreDatabase),
        BIND(18, showAbout),
        BIND(19, openManual),
        BIND(20, composeFromToolBar),
        BIND(21, reportsFromToolBar),
        BIND(22, membersFromToolBar),
        BIND(23, phrasesFromToolBar),
        BIND(24, holidaysFromToolBar),
        BIND(25, birthdaysFromToolBar),
        BIND(26, accountDetailsFromToolBar),
        BIND(27, billDetailsFromToolBar),
        BIND(28, subAccountsFromToolBar),
        BIND(29, systemSettingsFromToolBar),
        NONE(30),
        NONE(31),
        BIND(32, manualFromToolBar),
        BIND(33, quitFromToolBar),
        BIND(34, showComposePage),
        BIND(35, showReportsPage),
        BIND(36, showMemberManager),
        BIND(37, showPhrasePage),
        BIND(38, showHolidayLists),
        BIND(39, showBirthdayGreetings),
        BIND(40, accountInfoItemClicked),
        BIND(41, billItemClicked),
        BIND(42, subAccountItemClicked),
        BIND(43, passwordFromNavigation),
        BIND(44, showCertificationUpload),
        BIND(45, showCertificationQuery),
        BIND(46, showExcelSms),
        BIND(47, showPersonalMmsPage),
        BIND(48, showAccountManagement),
        BIND(49, noticeBoardItemClicked),
    };
    // The earlier release has no notice-board command: 48 entries.
    if (BuildInfo::isEarlierRelease())
        EventTable.removeLast();
}

#undef BIND
#undef NONE

// Returns a pointer into EventTable, which stays valid only until the table is changed or
// refilled. Ids 30 and 31 are found, with a null handler.
const RObjectEvent *FindEventEntry(const QString &eventId)
{
    for (const RObjectEvent &e : EventTable) {
        if (e.EventId == eventId)
            return &e;
    }
    return nullptr;
}

const char *FindEvent(const QString &eventId)
{
    const RObjectEvent *e = FindEventEntry(eventId);
    // A null result comes both for an unknown id and for ids 30 and 31; only FindEventEntry tells
    // the two apart.
    return e ? e->HandlerName : nullptr;
}

// For an account that is not a sub-account, id 3 on the navigation bar gives false in the current
// release and true in the earlier one. On a menu or the tool bar, id 3 gives true in both.
bool IsHiddenForAccount(int eventId, bool navigationItem)
{
    if (IsSubAccountText == u"1"_s)
        return false;
    // The earlier release hides all three on the navigation bar too.
    if (navigationItem && !BuildInfo::isEarlierRelease())
        return eventId == 42;
    return eventId == 3 || eventId == 28 || eventId == 42;
}
