#include "PageScript.h"

#include <QTest>
#include <QWebEnginePage>

#include <memory>

using namespace Qt::StringLiterals;

namespace PageScript {

QVariant run(QWebEnginePage *page, const QString &script)
{
    // The answer may come after the wait has given up: it lands in state that outlives this call.
    struct Answer
    {
        bool done = false;
        QVariant value;
    };
    const auto answer = std::make_shared<Answer>();
    page->runJavaScript(script, [answer](const QVariant &value) {
        answer->value = value;
        answer->done = true;
    });
    // A ceiling far above a script's run on a loaded machine: the browser runs in processes of its own.
    if (!QTest::qWaitFor([&answer] { return answer->done; }, 60000))
        qWarning("script did not finish: %s", qPrintable(script));
    return answer->value;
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
