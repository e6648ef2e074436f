#pragma once
// The commands of the main window that Main_UI.xml binds its items to, by event id "1" to "49".

#include <QList>
#include <QString>

// The table is data only: each entry names a slot of the main window taking the clicked item
// (QObject *) as sender, so that the core does not depend on the window that runs the commands.
struct RObjectEvent
{
    QString EventId;                    // "1" to "49", no leading zeros or blanks
    const char *HandlerName = nullptr;  // empty for ids without a command
};

extern QList<RObjectEvent> EventTable;

// Refills EventTable with the 49 bindings (48 in the earlier release), in ascending id order.
void BuildEventTable();
// The handler name of the first entry whose id equals the text exactly; null when there is none.
const char *FindEvent(const QString &eventId);
const RObjectEvent *FindEventEntry(const QString &eventId);

// The sub-account commands (3, 28 and 42; on the navigation bar only 42 except in the earlier
// release) are built hidden unless the account is a sub-account.
bool IsHiddenForAccount(int eventId, bool navigationItem);
