/*
 * Turns the account service's product arrays into the program's product tables and feeds the
 * account's rule text to the five number rules. ApplyMmsLimits looks for records by the id texts
 * that BuildProductTables writes, so it must run on BuildProductTables' output. SetRegExpression
 * splits the rule text twice with SplitDelimitedText: first at semicolons, then each part at the
 * equals sign.
 */
#include "AccountProducts.h"

#include "Ansi.h"
#include "Log.h"
#include "ShownText.h"

using namespace Qt::StringLiterals;

QStringList ProductListLines(const ArrayOfProduct &products)
{
    QStringList lines;
    lines.reserve(products.size());
    for (const Product &p : products)
        lines.append(QString::number(p.ProductId) + u": "_s + p.ProductName);
    return lines;
}

// Both lists are built locally and assigned only after the loop, so a product without an extension
// leaves *details and *infos as they were.
bool BuildProductTables(const ArrayOfProduct &products, QList<ProductDetail> *details,
                        QList<ProductInfo> *infos, QString *error)
{
    QList<ProductDetail> newDetails;
    QList<ProductInfo> newInfos;
    for (const Product &p : products) {
        if (p.ProductExtendLst.isEmpty()) {
            *error = u"Product %1 has no extension."_s.arg(p.ProductId);
            return false;
        }
        const ProductExtend &ext = p.ProductExtendLst.first();
        ProductDetail d;
        // The detail record cuts its texts to byte widths (10, 10 and 20) with Ansi::leftBytes,
        // while the info record keeps the full number texts.
        d.productId = Ansi::leftBytes(QString::number(p.ProductId), 10);
        d.productExtendId = Ansi::leftBytes(QString::number(ext.ProductExtendId), 10);
        d.name = Ansi::leftBytes(p.ProductName, 20);
        // Both productType and mmsType take the extension's BusinessType.
        d.productType = ext.BusinessType;
        d.operatorId = ext.TelecomSet;
        d.mmsType = ext.BusinessType;
        newDetails.append(d);

        ProductInfo info;
        info.productId = QString::number(p.ProductId);
        info.productExtendId = QString::number(ext.ProductExtendId);
        info.wapPushMaxLength = u"0"_s;
        newInfos.append(info);
    }
    *details = newDetails;
    *infos = newInfos;
    return true;
}

// Every matching record gets the size, and a record that no MMS product matches keeps the size it
// had. A later MMS product without an extension returns false after the earlier sizes have already
// been written; nothing is undone.
bool ApplyMmsLimits(const ArrayOfMmsProduct &mmsProducts, QList<ProductDetail> *details, QString *error)
{
    for (const MmsProduct &m : mmsProducts) {
        if (m.MmsProductExtendLst.isEmpty()) {
            *error = u"MMS product %1 has no extension."_s.arg(m.ProductId);
            return false;
        }
        const QString productId = QString::number(m.ProductId);
        const QString extendId = QString::number(m.MmsProductExtendLst.first().ProductExtendId);
        const int size = m.MmsProductExtendLst.first().SingleCharCount;
        for (ProductDetail &d : *details) {
            if (d.productId == productId && d.productExtendId == extendId) {
                d.mmsVideoSize = size;
                d.mmsOtherSize = size;
            }
        }
    }
    return true;
}

QStringList SplitDelimitedText(const QString &fullText, QChar delimiter)
{
    // The rule text ends at a NUL character, as a character string does; past it nothing would
    // ever be taken as a part, and the scan below could not move on.
    const qsizetype nul = fullText.indexOf(QChar(0));
    const QString text = nul < 0 ? fullText : fullText.left(nul);
    constexpr QChar quote = u'"';
    // Blanks are the code points 1 to 32, so tabs and line breaks count as blanks. NUL never
    // reaches here because it was cut off above.
    auto isBlank = [](QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; };
    QStringList parts;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && isBlank(text.at(i)))
        ++i;
    while (i < n) {
        QString part;
        // In a quoted part, a doubled quote adds one quote. A quote that is never closed runs the
        // part to the end of the text.
        if (text.at(i) == quote) {
            ++i;
            while (i < n) {
                if (text.at(i) == quote) {
                    if (i + 1 < n && text.at(i + 1) == quote) {
                        part += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                part += text.at(i++);
            }
        } else {
            // An unquoted part stops at any character up to 32 or at the delimiter. So "a b" gives
            // the parts "a" and "b" even though there is no delimiter between them.
            const qsizetype start = i;
            while (i < n && text.at(i).unicode() > 32 && text.at(i) != delimiter)
                ++i;
            part = text.mid(start, i - start);
        }
        parts.append(part);
        while (i < n && isBlank(text.at(i)))
            ++i;
        // Only one delimiter is taken after each part. With ';', "a;;b" gives "a", then an empty
        // unquoted part at the second ';', then "b". Likewise, "a; \"x\"\"y\" ;" gives "a", "x\"y"
        // and, from the final delimiter, "".
        if (i < n && text.at(i) == delimiter) {
            if (i + 1 == n)
                parts.append(QString());
            do {
                ++i;
            } while (i < n && isBlank(text.at(i)));
        }
    }
    return parts;
}

// Keys are compared upper-cased against the table. A part whose key matches no entry is skipped,
// and anything after a second '=' in a part is ignored. The empty part from ";;" splits into no
// pieces and ends the parse with false.
bool SetRegExpression(const QString &ruleText, QString *error)
{
    struct Rule
    {
        const char16_t *key;
        NumberRule *expression;
    };
    const Rule rules[] = {
        {u"MOBILEEXPRESSION", &MobileRegExpr},
        {u"XLTEXPRESSION", &XltRegExpr},
        {u"YDEXPRESSION", &YdRegExpr},
        {u"LTEXPRESSION", &LtRegExpr},
        {u"DXEXPRESSION", &DxRegExpr},
    };
    for (const QString &part : SplitDelimitedText(ruleText, u';')) {
        const QStringList pieces = SplitDelimitedText(part, u'=');
        if (pieces.isEmpty()) {
            *error = u"An empty rule stands in \"%1\"."_s.arg(ShownText::cut(ruleText));
            return false;
        }
        const QString key = pieces.first().toUpper();
        for (const Rule &rule : rules) {
            if (key != QStringView(rule.key))
                continue;
            if (pieces.size() < 2) {
                *error = u"The rule \"%1\" has no expression."_s.arg(ShownText::cut(pieces.first()));
                return false;
            }
            rule.expression->setExpression(pieces.at(1));
            // Not an error of the rule text: the other pairs still apply, and every number the
            // broken expression should judge is refused. The first number check shows it.
            if (!rule.expression->isValid()) {
                LogError(u"Code:241301,执行[SetRegExpression]时发生错误,号码规则"_s + rule.expression->key()
                         + u"的表达式无效:"_s + ShownText::cut(pieces.at(1)) + u" ("_s + rule.expression->errorText()
                         + u')');
            }
            break;
        }
    }
    return true;
}
