/*
 * Checks the values typed into the member card and its small dialogs and gives each refusal's
 * text, empty when the value passes; no window is involved.
 */
#include "MemberCardRules.h"

#include "ProgramState.h"
#include "ShortDate.h"

using namespace Qt::StringLiterals;

namespace MemberCardRules {

QString mobileRefusal(const QString &mobile)
{
    return IsValidPhoneNumber(mobile) ? QString() : u"填写的手机号码无效！"_s;
}

BirthdayCheck checkBirthdayText(const QString &text)
{
    const QString trimmed = text.trimmed();
    // An empty or blank text is no birthday, and passes.
    if (trimmed.isEmpty())
        return {};
    QString error;
    if (ShortDate::parse(trimmed, &error))
        return {};
    // The log line carries the parser's own error.
    return BirthdayCheck{false, u"Code:38901,执行[TFrmMemberCard.BtnSaveClick],指定联系人生日时发生错误,"_s + error};
}

QString birthdayRefusal()
{
    return u"所指定的生日的日期格式不正确！"_s;
}

QString customCaptionRefusal(const QString &caption)
{
    const QString c = caption.trimmed();
    if (c.isEmpty())
        return u"请填写自定义字段名称！"_s;
    const QString head = u"自定义字段名称中只能包含汉字、字母及数字！\n\r当前自定义字段包含非法字符"_s;
    // A blank inside the caption is named ahead of every listed sign; the trimmed ends never
    // count.
    if (c.contains(u' '))
        return head + u"[ ]（空格）！"_s;
    // Tried in this order; the first one found is named.
    static const QString refused = u"~!@#$%^&*()_+`-={}|[]\\:\";'<>?,./"_s;
    // Example: "a.b~" names "~", which comes first in this list, though "." comes first in the
    // caption.
    for (QChar ch : refused) {
        if (c.contains(ch))
            return head + u":["_s + ch + u"]"_s;
    }
    return QString();
}

QString groupNameRefusal(const QString &name)
{
    return name.trimmed().isEmpty() ? u"目录名称不能为空，请填写！"_s : QString();
}

QString customFieldName(int number)
{
    // Example: 3 gives "StandBy3".
    return u"StandBy%1"_s.arg(number);
}

}
