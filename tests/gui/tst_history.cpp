// The per-number history of a package: the page walk against the operator service (positions,
// credential, ends), replies the service should not send, the reply reader, and the window
// with its list and its boxes.

#include "Dialogs.h"
#include "HeldCall.h"
#include "HistoryListModel.h"
#include "HistoryQuery.h"
#include "HistoryWindow.h"
#include "HostileXml.h"
#include "Log.h"
#include "OperatorSim.h"
#include "ServiceBinding.h"
#include "ui_HistoryWindow.h"

#include <QApplication>
#include <QHeaderView>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QString fixture()
{
    // The operator simulator is started from this JSON fixture under the test data directory that
    // the BRISVANE_TEST_DATA macro names.
    return QString::fromUtf8(BRISVANE_TEST_DATA) + u"/web/operator.json"_s;
}

// The service's answer around a reply fragment.
QByteArray envelope(const QString &fragment)
{
    QString text = fragment;
    // Escapes the fragment so the whole reply travels as the text of BatchQueryResult, and the
    // reader gets the fragment back as one string; & is replaced first, otherwise the & of each
    // &lt; and &gt; would be escaped again.
    text.replace(u'&', u"&amp;"_s).replace(u'<', u"&lt;"_s).replace(u'>', u"&gt;"_s);
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
           "<BatchQueryResponse xmlns=\"http://tempuri.org/\"><BatchQueryResult>"
           + text.toUtf8() + "</BatchQueryResult></BatchQueryResponse></soap:Body></soap:Envelope>";
}

QString item(const QString &phone, const QString &state, const QString &info = u"成功"_s)
{
    // Only the phone, the state and the feedback text vary; the times and report codes are always
    // the same.
    return u"<item><phone>%1</phone><sendState>%2</sendState><sendTime>2012-03-15 10:00:01</sendTime>"
           "<doneTime>2012-03-15 10:00:09</doneTime><repErrCode>DELIVRD</repErrCode><repState>0</repState>"
           "<RepInfo>%3</RepInfo></item>"_s.arg(phone, state, info);
}

QString reply(const QString &count, const QString &maxId, const QString &items)
{
    // errCode is always 0 here; a null count or maxId leaves its element out entirely, which is
    // how the cases below make it missing, whereas an empty but non-null string would still write
    // the element.
    QString r = u"<errCode>0</errCode><errDesc></errDesc>"_s;
    if (!count.isNull())
        r += u"<itemCount>%1</itemCount>"_s.arg(count);
    if (!maxId.isNull())
        r += u"<maxID>%1</maxID>"_s.arg(maxId);
    return r + u"<itemlist>"_s + items + u"</itemlist>"_s;
}

// A reply whose first number (or an element the reader passes over) holds elements nested
// `depth` deep.
QString deepReply(int depth, bool inSkipped = false)
{
    // depth opening and closing <a> tags around 138, e.g. depth 2 gives <a><a>138</a></a>; with
    // inSkipped the nest sits in an <extra> ahead of a normal item list, otherwise it is the phone
    // of the only item.
    const QString nest = u"<a>"_s.repeated(depth) + u"138"_s + u"</a>"_s.repeated(depth);
    return u"<errCode>0</errCode><itemCount>1</itemCount><maxID>1</maxID>"_s
           + (inSkipped ? QString(u"<extra>"_s + nest + u"</extra><itemlist>"_s + item(u"13800000001"_s, u"1"_s))
                        : QString(u"<itemlist><item><phone>"_s + nest + u"</phone></item>"_s))
           + u"</itemlist>"_s;
}

} // namespace

// Every slot shares one OperatorSim, started once in initTestCase and reset before each slot, with
// boxes recorded rather than shown.
class TestHistory : public QObject
{
    Q_OBJECT

    OperatorSim m_sim;

    HistoryQuery::Result walk(const QString &msgId, QList<HistoryItem> *rows, QList<int> *positions = nullptr)
    {
        HistoryQuery query;
        // run returns only when the walk has ended; each page's items arrive through the callback
        // and are appended in the order received, and positionsSent then gives the minid of every
        // request made. rows must not be null.
        const HistoryQuery::Result result = query.run(msgId, [rows](QList<HistoryItem> &&items) { rows->append(items); });
        if (positions)
            *positions = query.positionsSent();
        return result;
    }

    QStringList shownTexts() const
    {
        // Each recorded box becomes caption|text, the form the windowBoxes rows are compared with.
        QStringList texts;
        for (const Dialogs::Record &r : Dialogs::shown())
            texts.append(r.caption + u'|' + r.text);
        return texts;
    }

private slots:
    void initTestCase()
    {
        // Test mode is set before anything can open a box; if the simulator fails to start, its
        // error text is reported and the slot fails.
        Dialogs::setTestMode(true);
        QVERIFY2(m_sim.start(fixture()), qPrintable(m_sim.errorText()));
        // The history service has a fixed address on the operator's host.
        ServiceBinding::setOperatorUrl(m_sim.baseUrl());
    }

    void init()
    {
        // Each slot starts from the fixture's own answers with no boxes recorded, which
        // windowBoxes relies on for rows with a null fragment.
        QVERIFY(m_sim.reset());
        Dialogs::reset();
    }

    void pagesUntilAnEmptyOne()
    {
        // Only the requests after this count belong to this walk, whatever the simulator logged
        // before.
        const qsizetype before = m_sim.requests(u"BatchQuery"_s).size();
        QList<HistoryItem> rows;
        QList<int> positions;
        const HistoryQuery::Result result = walk(u"120315A01"_s, &rows, &positions);
        QCOMPARE(int(result.end), int(HistoryQuery::End::Finished));
        // The fixture's 1000 numbers come 500 to a page: requests at minid 0 and 500 bring rows,
        // and the empty page at 1000 ends the walk as Finished.
        QCOMPARE(positions, (QList<int>{0, 500, 1000}));
        QCOMPARE(rows.size(), 1000);
        QCOMPARE(rows.constFirst().phone, u"13700000000"_s);
        QCOMPARE(rows.constLast().phone, u"13700000999"_s);
        const QList<QJsonObject> requests = m_sim.requests(u"BatchQuery"_s).mid(before);
        QCOMPARE(requests.size(), 3);
        QStringList sent;
        for (const QJsonObject &r : requests) {
            const QJsonObject args = r.value(u"args"_s).toObject();
            // Every page repeats the same credential, package and state 1; only minid changes
            // between requests.
            QCOMPARE(args.value(u"username"_s).toString(), u"qorvandelum"_s);
            QCOMPARE(args.value(u"password"_s).toString(), u"qorvandelum"_s);
            QCOMPARE(args.value(u"msgid"_s).toString(), u"120315A01"_s);
            QCOMPARE(args.value(u"state"_s).toString(), u"1"_s);
            QCOMPARE(r.value(u"outcome"_s).toString(), u"ok"_s);
            sent.append(args.value(u"minid"_s).toString());
        }
        QCOMPARE(sent, (QStringList{u"0"_s, u"500"_s, u"1000"_s}));
    }

    void noRecords_data()
    {
        QTest::addColumn<QString>("msgId");
        // A package without numbers and an unknown one both end after the single request at 0 as
        // NoRecords; the walk cannot tell them apart.
        QTest::newRow("package without numbers") << u"120316A02"_s;
        QTest::newRow("unknown package") << u"999999X99"_s;
    }

    void noRecords()
    {
        QFETCH(QString, msgId);
        QList<HistoryItem> rows;
        QList<int> positions;
        QCOMPARE(int(walk(msgId, &rows, &positions).end), int(HistoryQuery::End::NoRecords));
        QCOMPARE(positions, QList<int>{0});
        QVERIFY(rows.isEmpty());
    }

    void unusualReplies_data()
    {
        // Each row cans one BatchQuery answer: end is the expected End, text a prefix of the
        // Result text, and rows how many items reached the callback before the walk stopped.
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("text");  // start of the text; null: none
        QTest::addColumn<int>("rows");

        const QString two = item(u"13800000001"_s, u"1"_s) + item(u"13800000002"_s, u"2"_s);
        // A nonzero errCode with a description ends as Refused carrying that description; without
        // a description, without any errCode, or with no reply text at all, the end is
        // RefusedSilently with no text.
        QTest::newRow("refused with reason") << u"<errCode>5</errCode><errDesc>参数错误</errDesc>"_s
                                             << int(HistoryQuery::End::Refused) << u"参数错误"_s << 0;
        QTest::newRow("refused without reason") << u"<errCode>5</errCode>"_s << int(HistoryQuery::End::RefusedSilently)
                                                << QString() << 0;
        QTest::newRow("no errCode") << u"<itemCount>0</itemCount>"_s << int(HistoryQuery::End::RefusedSilently)
                                    << QString() << 0;
        QTest::newRow("empty reply text") << QString() << int(HistoryQuery::End::RefusedSilently) << QString() << 0;
        // The walk would ask for the same page for ever.
        QTest::newRow("position stuck") << reply(u"2"_s, u"0"_s, two) << int(HistoryQuery::End::Failed)
                                        << u"应答中的 maxID（0）没有超过请求的 minid（0）"_s << 2;
        QTest::newRow("position missing") << reply(u"2"_s, QString(), two) << int(HistoryQuery::End::Failed)
                                          << u"应答中没有 maxID"_s << 2;
        // A maxID that is missing or does not pass minid is found only after the page's two rows
        // were handed over, while a maxID or itemCount that is not plain decimal fails before any
        // row is passed on.
        QTest::newRow("position not a number") << reply(u"2"_s, u"x2"_s, two) << int(HistoryQuery::End::Failed)
                                               << u"应答中的 maxID 不是十进制数：x2"_s << 0;
        QTest::newRow("count missing") << reply(QString(), u"2"_s, two) << int(HistoryQuery::End::Failed)
                                       << u"应答中没有 itemCount"_s << 0;
        // A hexadecimal form is refused; only decimal digits are taken.
        QTest::newRow("count not decimal") << reply(u"0x2"_s, u"2"_s, two) << int(HistoryQuery::End::Failed)
                                           << u"应答中的 itemCount 不是十进制数：0x2"_s << 0;
        QTest::newRow("broken fragment") << u"<errCode>0</errCode><itemCount>1</itemCount><itemlist><item>"_s
                                         << int(HistoryQuery::End::Failed) << u"应答不是有效的XML"_s << 0;
        // A complete reply followed by more markup still fails as invalid XML.
        QTest::newRow("text after the elements") << reply(u"0"_s, u"0"_s, QString()) + u"</xmlPack><x>"_s
                                                 << int(HistoryQuery::End::Failed) << u"应答不是有效的XML"_s << 0;
        // Far deeper than any reply: refused, and without a stack as deep as the reply.
        QTest::newRow("number nested 100000 deep") << deepReply(100000) << int(HistoryQuery::End::Failed)
                                                   << u"应答的元素嵌套超过256层"_s << 0;
        QTest::newRow("passed-over element nested 100000 deep")
            << deepReply(100000, true) << int(HistoryQuery::End::Failed) << u"应答的元素嵌套超过256层"_s << 0;
        // After the first reply no box: the position moved.
        QTest::newRow("first empty with a position") << reply(u"0"_s, u"7"_s, QString())
                                                     << int(HistoryQuery::End::Finished) << QString() << 0;
        // An empty first page ends as NoRecords only while maxID stays 0; with maxID 7 the same
        // empty page ends as Finished.
        QTest::newRow("first empty") << reply(u"0"_s, u"0"_s, QString()) << int(HistoryQuery::End::NoRecords)
                                     << QString() << 0;
    }

    void unusualReplies()
    {
        QFETCH(QString, fragment);
        QFETCH(int, end);
        QFETCH(QString, text);
        QFETCH(int, rows);
        // The canned answer replaces the fixture's for BatchQuery until init resets the simulator.
        QVERIFY(m_sim.setCannedAnswer(u"BatchQuery"_s, envelope(fragment)));
        QList<HistoryItem> listed;
        QList<int> positions;
        const HistoryQuery::Result result = walk(u"120315A01"_s, &listed, &positions);
        QCOMPARE(int(result.end), end);
        if (text.isNull())
            QVERIFY(result.text.isEmpty());
        else
            QVERIFY2(result.text.startsWith(text), qPrintable(result.text));
        QCOMPARE(listed.size(), rows);
        // One request: every one of these ends the walk.
        QCOMPARE(positions.size(), 1);
    }

    void serviceFailures_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("http 500") << u"http500"_s;
        QTest::newRow("fault") << u"fault"_s;
        QTest::newRow("malformed") << u"malformed"_s;
    }

    void serviceFailures()
    {
        QFETCH(QString, mode);
        // Each mode makes the simulator fail BatchQuery its own way; all must end as Failed with a
        // text and hand over no rows.
        QVERIFY(m_sim.setFailure(u"BatchQuery"_s, mode));
        QList<HistoryItem> rows;
        const HistoryQuery::Result result = walk(u"120315A01"_s, &rows);
        QCOMPARE(int(result.end), int(HistoryQuery::End::Failed));
        QVERIFY(!result.text.isEmpty());
        QVERIFY(rows.isEmpty());
    }

    void readerTakesTextAsItIs()
    {
        // Characters the reply's declared code page cannot hold stay as they are.
        const HistoryReply r = ReadHistoryReply(reply(u"1"_s, u"1"_s, item(u"13800000001"_s, u"1"_s, u"送达 😀 €"_s)));
        QVERIFY2(r.parseError.isEmpty(), qPrintable(r.parseError));
        QCOMPARE(r.items.size(), 1);
        // The feedback text, emoji included, comes through unchanged.
        QCOMPARE(r.items.constFirst().repInfo, u"送达 😀 €"_s);
    }

    void readerTakesNestedTextWithinTheLimit_data()
    {
        QTest::addColumn<QString>("fragment");
        // Both readers: the quick one, and the full one after a comment it leaves to it.
        QTest::newRow("quick reader") << deepReply(200);
        QTest::newRow("full reader") << u"<!-- c -->"_s + deepReply(200);
    }

    void readerTakesNestedTextWithinTheLimit()
    {
        QFETCH(QString, fragment);
        const HistoryReply r = ReadHistoryReply(fragment);
        QVERIFY2(r.parseError.isEmpty(), qPrintable(r.parseError));
        QCOMPARE(r.items.size(), 1);
        QCOMPARE(r.items.constFirst().phone, u"138"_s);
        // The full reader, reached through the leading comment, refuses 100000 levels with the
        // same words as the quick one.
        const HistoryReply deep = ReadHistoryReply(u"<!-- c -->"_s + deepReply(100000));
        QCOMPARE(deep.parseError, u"应答的元素嵌套超过256层"_s);
    }

    // An element of countless attributes would cost their square to check: the reply is refused
    // before either reader parses it, as is a document type.
    void readerRefusesHostileMarkup_data()
    {
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<QString>("error");
        const QString plain = reply(u"1"_s, u"1"_s, item(u"13800000001"_s, u"1"_s, u"送达"_s));
        QTest::newRow("an item of a hundred thousand attributes")
            << QString(plain).replace(u"<item>"_s,
                                      u"<item"_s + QString::fromLatin1(HostileXml::attributes(100000)) + u">"_s)
            << XmlLimits::tooManyAttributesText();
        QTest::newRow("document type with an entity") << QString::fromLatin1(HostileXml::doctype("xmlPack")) +
                QString(plain).replace(u"送达"_s, QString::fromLatin1(HostileXml::entityUses()))
                                                      << XmlLimits::doctypeText();
        // Both readers refuse past the same bounds of size and scope, with the same words.
        QTest::newRow("a name past the bound")
            << QString(plain).replace(u"<item>"_s, u"<item><"_s + QString(XmlLimits::MaxNameLength + 1, u'n') + u"/>"_s)
            << XmlLimits::nameTooLongText();
        QTest::newRow("an attribute past the bound")
            << QString(plain).replace(u"<item>"_s,
                                      u"<item v=\""_s + QString(XmlLimits::MaxAttributeValueLength + 1, u'x') + u"\">"_s)
            << XmlLimits::valueTooLongText();
        // The bound on namespace declarations must stop the reply with its own text even though
        // 100000 prefixed items follow.
        const QByteArray prefixedItems = QByteArray("<p0:item><p0:phone>13800000001</p0:phone></p0:item>").repeated(100000);
        QTest::newRow("declarations nested past the bound, then a hundred thousand prefixed items")
            << reply(u"1"_s, u"1"_s, QString::fromLatin1(HostileXml::nestedDeclarations(2, 200, prefixedItems)))
            << XmlLimits::tooManyNamespacesText();
    }

    void readerRefusesHostileMarkup()
    {
        QFETCH(QString, fragment);
        QFETCH(QString, error);
        const HistoryReply r = ReadHistoryReply(fragment);
        // Every hostile case has the invalid-XML prefix followed by the XmlLimits text, and leaves
        // no items behind.
        QCOMPARE(r.parseError, u"应答不是有效的XML："_s + error);
        QVERIFY(r.items.isEmpty());
    }

    // Each item is kept even when empty: a page of more than any the service sends is refused,
    // and what was read of it let go.
    void readerRefusesPagePastItemBound_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<bool>("refused");
        QTest::newRow("as many items as a page may hold") << HistoryReply::MaxItems << false;
        QTest::newRow("one item more") << HistoryReply::MaxItems + 1 << true;
    }

    void readerRefusesPagePastItemBound()
    {
        QFETCH(int, items);
        QFETCH(bool, refused);
        // Each empty <i/> child of the item list still counts as a row, so exactly MaxItems passes
        // and one more is refused.
        const HistoryReply r = ReadHistoryReply(reply(u"1"_s, u"1"_s, u"<i/>"_s.repeated(items)));
        // The error text names the bound itself, filled in from HistoryReply::MaxItems.
        QCOMPARE(r.parseError, refused ? u"应答的条目超过%1条"_s.arg(HistoryReply::MaxItems) : QString());
        QCOMPARE(r.items.size(), refused ? 0 : items);
    }

    void readerTakesFirstOfEachName()
    {
        const HistoryReply r = ReadHistoryReply(
            u"<errCode>0</errCode><errCode>9</errCode><itemCount>2</itemCount><maxID>2</maxID>"
            "<itemlist><item><phone>1</phone><phone>2</phone><extra>x</extra></item>"
            "<other><phone>3</phone></other></itemlist><itemlist><item><phone>4</phone></item></itemlist>"_s);
        // The first errCode, the first item list and the first phone of each item win; the later
        // duplicates are ignored without error.
        QVERIFY(r.parseError.isEmpty());
        QCOMPARE(r.errCode, std::optional<QString>(u"0"_s));
        QVERIFY(!r.errDesc);
        // Every child of the first item list is a row, whatever its name.
        QCOMPARE(r.items.size(), 2);
        QCOMPARE(r.items.at(0).phone, u"1"_s);
        // The second row comes from the <other> child and has phone 3; the item under the second
        // item list (phone 4) is never read.
        QCOMPARE(r.items.at(1).phone, u"3"_s);
        QVERIFY(r.items.at(1).sendState.isEmpty());
    }

    void stateTexts_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("shown");
        QTest::newRow("1") << u"1"_s << u"成功"_s;
        QTest::newRow("2") << u"2"_s << u"失败"_s;
        QTest::newRow("10") << u"10"_s << u"屏蔽"_s;
        QTest::newRow("3") << u"3"_s << u"未知"_s;
        QTest::newRow("empty") << QString() << u"未知"_s;
        QTest::newRow("01") << u"01"_s << u"未知"_s;
    }

    void stateTexts()
    {
        QFETCH(QString, state);
        QFETCH(QString, shown);
        QCOMPARE(HistoryStateText(state), shown);
    }

    // ---- The window ----

    void windowListsThePackage()
    {
        HistoryWindow window;
        QCOMPARE(window.windowTitle(), u"查询历史记录"_s);
        // The id is set before show, since the query runs once the window is up.
        window.historyMsgId = u"120315A01"_s;
        window.show();
        // Pages arrive while the event loop runs, so the count is polled until all 1000 rows are
        // in and 刷新 is back on.
        QTRY_COMPARE(window.model()->rowCount(), 1000);
        QTRY_VERIFY(window.m_ui->refreshButton->isEnabled());
        QVERIFY(Dialogs::shown().isEmpty());
        QCOMPARE(window.model()->headerData(0, Qt::Horizontal).toString(), u"手机号码"_s);
        QCOMPARE(window.model()->headerData(6, Qt::Horizontal).toString(), u"反馈信息"_s);
        // Column widths are fixed per column: 100 for the number, 120 for column 2.
        QCOMPARE(window.m_ui->historyList->columnWidth(0), 100);
        QCOMPARE(window.m_ui->historyList->columnWidth(2), 120);
        // Of ten numbers of the service's package seven are delivered, one undelivered, one
        // failed, one blocked.
        QStringList states;
        for (int row = 0; row < 10; ++row)
            states.append(window.model()->text(row, HistoryListModel::State));
        // Every one of the first ten rows shows one of the four state texts.
        QCOMPARE(states.count(u"成功"_s) + states.count(u"失败"_s) + states.count(u"屏蔽"_s) + states.count(u"未知"_s), 10);
        QVERIFY(states.contains(u"屏蔽"_s));

        // Refreshing lists the package afresh, not twice.
        QTest::mouseClick(window.m_ui->refreshButton, Qt::LeftButton);
        // Still 1000 rows, so the model was emptied before the new walk filled it again.
        QCOMPARE(window.model()->rowCount(), 1000);
        QVERIFY(window.m_ui->refreshButton->isEnabled());
    }

    // While the first page is out the window paints and a click or a key waits for the last
    // page; the list then holds the whole package, with no box. (The later pages follow on the
    // worker at once, before the test could hold them again.)
    void windowHeldPagesPaintAndHoldInput()
    {
        HistoryWindow window;
        window.historyMsgId = u"120315A01"_s;
        const qsizetype mark = m_sim.requests().size();
        // Each BatchQuery is held in turn; the first callback gives the window that must paint and
        // the second the list's viewport that gets the click or key.
        const auto held = HeldCall::inTurn(
            m_sim, {u"BatchQuery"_s}, [&window](const QString &) -> QWidget * { return &window; },
            [&window](const QString &) -> QWidget * { return window.m_ui->historyList->viewport(); });
        bool refreshOffWhileOut = false;
        // Runs as the last held call is released and records whether 刷新 was off while the query
        // was out.
        held.back()->setAtRelease([&] { refreshOffWhileOut = !window.m_ui->refreshButton->isEnabled(); });
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(held.back()->released(), 300000);
        QTRY_VERIFY(window.m_ui->refreshButton->isEnabled());

        // An empty text means every call was held as the helper expects; otherwise it says what
        // went wrong.
        const QString notHeld = HeldCall::notHeldWell(held);
        QVERIFY2(notHeld.isEmpty(), qPrintable(notHeld));
        QVERIFY(refreshOffWhileOut);
        QCOMPARE(window.model()->rowCount(), 1000);
        QVERIFY(Dialogs::shown().isEmpty());
        // More than two requests since the mark: the walk went on past the first page after the
        // holds.
        QVERIFY(m_sim.requestsSince(mark, u"BatchQuery"_s).size() > 2);
    }

    // Closing the window while the first page is out gives the query up: no box, no later page,
    // and a click on 刷新 made meanwhile does not ask again.
    void windowClosedDuringTheQuery()
    {
        HistoryWindow window;
        window.historyMsgId = u"120315A01"_s;
        const qsizetype mark = m_sim.requests().size();
        // The hang keeps BatchQuery unanswered; the guard resets the simulator on every way out of
        // the slot, so a failed check cannot leave it hung for later slots.
        QVERIFY(m_sim.setFailure(u"BatchQuery"_s, u"hang"_s));
        const auto release = qScopeGuard([this] { m_sim.reset(); });
        bool closeQueued = false;
        // The watch's own click goes to 刷新.
        HeldCall held({HeldCall::closingOnceOut(HeldCall::logged(m_sim, mark, u"BatchQuery"_s), &window, &closeQueued),
                       [&window] { return &window; }, [&window] { return window.m_ui->refreshButton; },
                       [this] { m_sim.reset(); }, u"BatchQuery"_s});
        window.show();
        QTRY_VERIFY(!window.isVisible());
        QTRY_VERIFY(window.m_ui->refreshButton->isEnabled());
        // Lets anything still queued from the close run before the checks.
        QCoreApplication::processEvents();
        QVERIFY(closeQueued);
        // Exactly one request: the given-up walk asked for no later page, and the click on 刷新
        // asked nothing.
        QCOMPARE(m_sim.requestsSince(mark, u"BatchQuery"_s).size(), 1);
        QVERIFY(Dialogs::shown().isEmpty());
        QCOMPARE(window.model()->rowCount(), 0);
    }

    void windowBoxes_data()
    {
        QTest::addColumn<QString>("msgId");
        QTest::addColumn<QString>("fragment");  // null: the service's own answer
        QTest::addColumn<QString>("box");       // caption|text, or the start of it; empty: none
        QTest::addColumn<int>("rows");
        QTest::newRow("no records") << u"120316A02"_s << QString() << u"提示|您目前还没有数据记录！"_s << 0;
        QTest::newRow("refused") << u"120315A01"_s << u"<errCode>5</errCode><errDesc>参数错误</errDesc>"_s
                                 << u"错误提示|查询失败：参数错误"_s << 0;
        QTest::newRow("refused silently") << u"120315A01"_s << u"<errCode>5</errCode>"_s << QString() << 0;
        // States 3 and 10 give 未知 and 屏蔽, which the last checks read back; the two rows survive
        // the failure.
        QTest::newRow("stuck position keeps rows")
            << u"120315A01"_s << reply(u"2"_s, u"0"_s, item(u"13800000001"_s, u"3"_s) + item(u"13800000002"_s, u"10"_s))
            << u"错误提示|查询异常：应答中的 maxID（0）"_s << 2;
        QTest::newRow("nested too deep") << u"120315A01"_s << deepReply(100000)
                                         << u"错误提示|查询异常：应答的元素嵌套超过256层"_s << 0;
    }

    void windowBoxes()
    {
        QFETCH(QString, msgId);
        QFETCH(QString, fragment);
        QFETCH(QString, box);
        QFETCH(int, rows);
        if (!fragment.isNull())
            QVERIFY(m_sim.setCannedAnswer(u"BatchQuery"_s, envelope(fragment)));
        QStringList logged;
        // Only error-level lines are kept; the sink captures a local list by reference, so it is
        // cleared before the list goes out of scope.
        Log::setSink([&logged](Log::Level level, const QString &text) {
            if (level == Log::Error)
                logged.append(text);
        });
        const qsizetype before = m_sim.requests(u"BatchQuery"_s).size();
        HistoryWindow window;
        window.historyMsgId = msgId;
        window.show();
        // The query runs once the window is up, with the refresh button off meanwhile.
        QTRY_VERIFY(m_sim.requests(u"BatchQuery"_s).size() > before && window.m_ui->refreshButton->isEnabled());
        const QStringList shown = shownTexts();
        if (box.isEmpty()) {
            QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u'\n')));
        } else {
            QCOMPARE(shown.size(), 1);
            QVERIFY2(shown.constFirst().startsWith(box), qPrintable(shown.constFirst()));
        }
        Log::setSink(nullptr);
        QCOMPARE(window.model()->rowCount(), rows);
        // Only a failed query is an error worth a log line.
        if (box.contains(u"查询异常"_s)) {
            QCOMPARE(logged.size(), 1);
            // The log line is the fixed prefix followed by the text after 查询异常： in the box, e.g.
            // the maxID text for the stuck-position row.
            QVERIFY2(logged.constFirst().startsWith(u"Code:10201,查询历史记录时发生错误,"_s
                                                    + box.section(u"查询异常："_s, 1)),
                     qPrintable(logged.constFirst()));
        } else {
            QVERIFY(logged.isEmpty());
        }
        // Only the stuck-position row keeps rows, so only it has states and a number to read back.
        if (rows == 2) {
            QCOMPARE(window.model()->text(0, HistoryListModel::State), u"未知"_s);
            QCOMPARE(window.model()->text(1, HistoryListModel::State), u"屏蔽"_s);
            QCOMPARE(window.model()->text(0, HistoryListModel::Phone), u"13800000001"_s);
        }
    }
};

int main(int argc, char **argv)
{
    // The window and its boxes need a QApplication, created here before every slot is run.
    QApplication app(argc, argv);
    TestHistory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_history.moc"
