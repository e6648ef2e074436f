#pragma once
// Scripts in a page of the browser engine, run to their end: what tests read from and do in
// the pages the program shows.

#include <QString>
#include <QVariant>

class QWebEnginePage;

namespace PageScript {
// Runs the script in the page's main frame and waits (up to ten seconds) for its value.
QVariant run(QWebEnginePage *page, const QString &script);
// The text of the element with this id; empty when there is none.
QString elementText(QWebEnginePage *page, const QString &id);
// The element's text once it no longer reads "unknown" (the service's pages fill in their
// window.external state after loading); "unknown" when that does not happen in time.
QString settledText(QWebEnginePage *page, const QString &id, int msecs = 20000);
}
