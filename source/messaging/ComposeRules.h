#pragma once
// The rules of the compose window's product and text area that need no window: the mode a
// product type gives, the counter line, the WAP-push checks and the date text of submissions.

#include <QDateTime>
#include <QString>

#include <optional>

enum class ComposeMode { Sms, WapPush, Mms };

namespace ComposeRules {

// iPrdType 2 and 4 are MMS, 3 is WAP push, anything else SMS.
ComposeMode modeForProductType(int productType);

// The message text never carries "|": the service uses it as a separator.
QString stripBars(const QString &text);
QString barRefusalText();

// UTF-8 bytes of the trimmed address plus those of the trimmed text.
int wapPushLength(const QString &url, const QString &text);

struct CounterInput
{
    ComposeMode mode = ComposeMode::Sms;
    qsizetype recipients = 0;
    QString text;        // the message text as it stands
    QString url;         // the WAP-push address
    QString productId;
    int pushMax = 0;
    int mmsSizeLimit = 0;
};
QString counterText(const CounterInput &input);

// A refused WAP push: the message, its caption and the control that takes the focus.
struct ContentRefusal
{
    enum Field { Url, Message };
    QString text;
    QString caption;
    Field focus = Message;
};
std::optional<ContentRefusal> wapPushRefusal(const QString &url, const QString &text, const QString &productName,
                                             int pushMax);

} // namespace ComposeRules

// The date and time texts of submissions, as the service reads them: "yyyy-MM-dd HH:mm:ss",
// whatever the desktop's locale writes, also at midnight. Reading takes that form back, and a
// date alone as its midnight; a time written and read back loses its fractions of a second.
namespace DateSettings {

// Written from the value's own date and time of day, whatever its zone: empty when invalid.
QString toText(const QDateTime &value);
QDateTime fromText(const QString &text);  // invalid when the text is no such date
// Written and read back: whole seconds. Invalid when the round trip fails.
QDateTime roundTrip(const QDateTime &value);

// A date and time of day as the user picked them (or the clock shows them), whole seconds,
// kept without a zone (as UTC): in a zone whose clocks jump, a picked time a daylight-saving
// gap skips (02:30 in New York, or midnight in Havana, on the day the clocks go forward) is no
// local instant, yet it is what the user means and what the service is sent. Such values
// compare with each other as the clock faces read. Invalid when the date or time is.
QDateTime wallClock(const QDate &date, const QTime &time);
QDateTime wallClock(const QDateTime &local);

} // namespace DateSettings
