#pragma once
// The checks of the member card and of its small dialogs, apart from the windows.

#include <QDate>
#include <QString>

#include <optional>

namespace MemberCardRules {

// The refusal of a mobile number, empty when the number is valid.
QString mobileRefusal(const QString &mobile);

// The birthday box's text: empty is "no birthday"; any other text must be a date.
struct BirthdayCheck
{
    bool ok = true;
    QString logText;  // on failure, the error line to log
};
BirthdayCheck checkBirthdayText(const QString &text);
QString birthdayRefusal();

// The refusal of a custom field's caption (the text as typed; it is trimmed here), empty when
// the caption may be stored.
QString customCaptionRefusal(const QString &caption);

// The refusal of a group name (as typed), empty when it may be stored.
QString groupNameRefusal(const QString &name);

// "StandBy1".."StandBy4" for 1..4.
QString customFieldName(int number);

}
