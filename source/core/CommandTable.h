#pragma once
// The commands of the main window that Main_UI.xml binds its items to, by event id "1" to "49".

#include <QList>
#include <QString>

class QObject;
class TFrm_MainForm;

// A click handler of the main window, taking the clicked item as sender.
using TNotifyEvent = void (TFrm_MainForm::*)(QObject *Sender);

struct RObjectEvent
{
    QString EventId;                    // "1" to "49", no leading zeros or blanks
    TNotifyEvent Handler = nullptr;     // empty for ids without a command
    const char *HandlerName = nullptr;
};

extern QList<RObjectEvent> EventTable;

// Refills EventTable with the 49 bindings, in ascending id order.
void BuildEventTable();
// The handler of the first entry whose id equals the text exactly; empty when there is none.
TNotifyEvent FindEvent(const QString &eventId);
const RObjectEvent *FindEventEntry(const QString &eventId);

// The sub-account commands (3, 28 and 42; on the navigation bar only 42) are built hidden
// unless the account is a sub-account.
bool IsHiddenForAccount(int eventId, bool navigationItem);
