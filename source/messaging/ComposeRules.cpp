#include "ComposeRules.h"

#include "DbDates.h"

using namespace Qt::StringLiterals;

namespace ComposeRules {

ComposeMode modeForProductType(int productType)
{
    if (productType == 2 || productType == 4)
        return ComposeMode::Mms;
    if (productType == 3)
        return ComposeMode::WapPush;
    return ComposeMode::Sms;
}

QString stripBars(const QString &text)
{
    if (!text.contains(u'|'))
        return text;
    QString stripped = text;
    stripped.remove(u'|');
    return stripped;
}

QString barRefusalText()
{
    return u"注意禁止发送'|'字符!"_s;
}

int wapPushLength(const QString &url, const QString &text)
{
    return int(url.trimmed().toUtf8().size() + text.trimmed().toUtf8().size());
}

QString counterText(const CounterInput &input)
{
    const QString head = u"当前 "_s + QString::number(input.recipients) + u" 个发送对象；"_s;
    switch (input.mode) {
    case ComposeMode::Mms:
        return head + u" 建议控制在5帧以内；最大为"_s + QString::number(input.mmsSizeLimit) + u"K"_s;
    case ComposeMode::WapPush:
        // Without a known maximum ("0" from the product tables) nothing is said about one.
        if (input.pushMax <= 0)
            return head + QString::number(wapPushLength(input.url, input.text)) + u" 字(汉字算3个字)"_s;
        return head + QString::number(wapPushLength(input.url, input.text)) + u" 字；"_s + input.productId
               + u"PUSH最大为"_s + QString::number(input.pushMax) + u"字(汉字算3个字)"_s;
    case ComposeMode::Sms:
        break;
    }
    // A line break of the memo is the two characters CR LF, and counts as such.
    const qsizetype breaks = input.text.count(u'\n');
    return head + QString::number(input.text.size() + breaks) + u" 字"_s;
}

std::optional<ContentRefusal> wapPushRefusal(const QString &url, const QString &text, const QString &productName,
                                             int pushMax)
{
    const QString caption = u"提示"_s;
    if (url.trimmed().isEmpty())
        return ContentRefusal{u"URL链接地址不能为空！"_s, caption, ContentRefusal::Url};
    if (url.toLower().startsWith(u"http://"_s))
        return ContentRefusal{u"URL地址格式中不能http://开头！"_s + u"\r\n"_s + u"格式：“www.***.com”"_s, caption,
                              ContentRefusal::Url};
    if (text.trimmed().isEmpty())
        return ContentRefusal{u"消息内容不能为空！"_s, caption, ContentRefusal::Message};
    const int length = wapPushLength(url, text);
    // The account's products carry no push maximum, so product loading leaves it at "0"; read
    // literally that refuses every push. A maximum of 0 therefore means none is known here,
    // and the service keeps its own limit.
    if (pushMax > 0 && length > pushMax)
        return ContentRefusal{productName + u",包括发送内容和URL地址,最大为 "_s + QString::number(pushMax)
                                  + u" 字,目前长度 "_s + QString::number(length) + u" ！"_s,
                              productName + u"-提示"_s, ContentRefusal::Message};
    return std::nullopt;
}

} // namespace ComposeRules

namespace DateSettings {

namespace {
const QString DateFormat = u"yyyy-MM-dd"_s;
const QString DateTimeFormat = u"yyyy-MM-dd HH:mm:ss"_s;
}

QString toText(const QDateTime &value)
{
    // Fixed digits, never the locale's long time format: "2:05:07 PM" or "14時05分07秒" would be
    // refused by the service. From the date and time themselves, so that no zone blanks them.
    return DbDates::dateTimeText(value.date(), value.time());
}

QDateTime fromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() == DateFormat.size()) {
        const QDate date = QDate::fromString(trimmed, DateFormat);
        return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
    }
    return QDateTime::fromString(trimmed, DateTimeFormat);
}

QDateTime roundTrip(const QDateTime &value)
{
    return fromText(toText(value));
}

QDateTime wallClock(const QDate &date, const QTime &time)
{
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, QTime(time.hour(), time.minute(), time.second()), Qt::UTC);
}

QDateTime wallClock(const QDateTime &local)
{
    return wallClock(local.date(), local.time());
}

} // namespace DateSettings
