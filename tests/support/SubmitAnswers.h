#pragma once
// Submission answers that do not say what became of the package (tests/data/soap/submit), for
// the operator service to send in place of its own. The files answer g_Submit; each is handed
// out under the names of the operation asked for (and the MMS service's namespace).

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace SubmitAnswers {

// The files of answers that say nothing usable: no State, a nil State, an acceptance without a
// usable MsgID. "huge_msgid" stands for an acceptance whose MsgID has ten million characters,
// made here.
QStringList sayingNothing();
// The answer of `name` (a file of tests/data/soap/submit, or "huge_msgid") for `operation`.
QByteArray answer(const QString &name, const QString &operation);
// An acceptance with this id, for `operation`.
QByteArray accepted(const QString &msgId, const QString &operation);
// A refusal (State -6) with this text, for `operation`.
QByteArray refused(const QString &msgState, const QString &operation);

} // namespace SubmitAnswers
