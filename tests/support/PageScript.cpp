#include "PageScript.h"

#include <QTest>
#include <QWebEnginePage>

using namespace Qt::StringLiterals;

namespace PageScript {

QVariant run(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qWarning("script did not finish: %s", qPrintable(script));
    return result;
}

QString elementText(QWebEnginePage *page, const QString &id)
{
    return run(page, u"(function(){var e=document.getElementById('%1');return e?e.textContent:'';})()"_s.arg(id))
        .toString();
}

QString settledText(QWebEnginePage *page, const QString &id, int msecs)
{
    QString text = u"unknown"_s;
    (void)QTest::qWaitFor(
        [&] {
            text = elementText(page, id);
            return !text.isEmpty() && text != u"unknown";
        },
        msecs);
    return text;
}

} // namespace PageScript
