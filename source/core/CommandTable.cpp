#include "CommandTable.h"

#include "Unit_MainForm.h"
#include "unit_Public.h"

using namespace Qt::StringLiterals;

QList<RObjectEvent> EventTable;

#define BIND(id, handler) RObjectEvent{u"" #id ""_s, &TFrm_MainForm::handler, #handler}
#define NONE(id) RObjectEvent{u"" #id ""_s, nullptr, nullptr}

void BuildEventTable()
{
    EventTable = {
        BIND(1, N2Click),
        BIND(2, N25Click),
        BIND(3, N26Click),
        BIND(4, N27Click),
        BIND(5, N28Click),
        BIND(6, N23Click),
        BIND(7, N24Click),
        BIND(8, N21Click),
        BIND(9, N22Click),
        BIND(10, N18Click),
        BIND(11, N19Click),
        BIND(12, N20Click),
        BIND(13, N29Click),
        BIND(14, N38Click),
        BIND(15, N15Click),
        BIND(16, N17Click),
        BIND(17, N36Click),
        BIND(18, N13Click),
        BIND(19, N14Click),
        BIND(20, ToolButton3Click),
        BIND(21, ToolButton10Click),
        BIND(22, ToolButton12Click),
        BIND(23, ToolButton13Click),
        BIND(24, ToolButton8Click),
        BIND(25, ToolButton14Click),
        BIND(26, ToolButton11Click),
        BIND(27, ToolButton17Click),
        BIND(28, ToolButton16Click),
        BIND(29, ToolButton6Click),
        NONE(30),
        NONE(31),
        BIND(32, ToolButton18Click),
        BIND(33, ToolButton1Click),
        BIND(34, RzGroup1Items1Click),
        BIND(35, RzGroup1Items3Click),
        BIND(36, RzGroup1Items0Click),
        BIND(37, RzGroup1Items2Click),
        BIND(38, RzGroup1Items4Click),
        BIND(39, RzGroup1Items5Click),
        BIND(40, RzGroup2Items0Click),
        BIND(41, RzGroup2Items1Click),
        BIND(42, RzGroup2Items3Click),
        BIND(43, RzGroup2Items2Click),
        BIND(44, N40Click),
        BIND(45, N41Click),
        BIND(46, N45Click),
        BIND(47, N46Click),
        BIND(48, ToolBtnWebFunClick),
        BIND(49, N50Click),
    };
}

#undef BIND
#undef NONE

const RObjectEvent *FindEventEntry(const QString &eventId)
{
    for (const RObjectEvent &e : EventTable) {
        if (e.EventId == eventId)
            return &e;
    }
    return nullptr;
}

TNotifyEvent FindEvent(const QString &eventId)
{
    const RObjectEvent *e = FindEventEntry(eventId);
    return e ? e->Handler : nullptr;
}

bool IsHiddenForAccount(int eventId, bool navigationItem)
{
    if (IsSubAccountText == u"1"_s)
        return false;
    if (navigationItem)
        return eventId == 42;
    return eventId == 3 || eventId == 28 || eventId == 42;
}
