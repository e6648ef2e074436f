/*
 * Builds SOAP answers from files under the test data's soap/submit folder. Each file is read
 * whole, edited by plain byte replacement, and renamed from g_Submit to the operation asked for.
 */
#include "SubmitAnswers.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace SubmitAnswers {

namespace {

QByteArray file(const QString &name)
{
    QFile f(QStringLiteral(BRISVANE_TEST_DATA "/soap/submit/") + name);
    // A missing file aborts the whole test run, since no answer could be built without it.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing test file %s", qPrintable(name));
    return f.readAll();
}

QByteArray renamed(QByteArray answer, const QString &operation)
{
    // Every occurrence of g_Submit is replaced. An operation whose name contains "Mms" also gets
    // the MMS service's namespace in place of tempuri.org.
    answer.replace("g_Submit", operation.toLatin1());
    if (operation.contains(u"Mms"_s))
        answer.replace("http://tempuri.org/", "http://mmswebinterface.org/");
    return answer;
}

QByteArray escaped(const QString &text)
{
    // Escaping keeps a text containing <, > or & as text inside the XML answer.
    return text.toHtmlEscaped().toUtf8();
}

} // namespace

QStringList sayingNothing()
{
    return {u"no_state.xml"_s, u"empty_result.xml"_s, u"nil_state.xml"_s, u"no_msgid.xml"_s,
            u"msgid_51.xml"_s, u"msgid_not_ascii.xml"_s, u"huge_msgid"_s};
}

QByteArray answer(const QString &name, const QString &operation)
{
    // This answer is built rather than stored: a MsgID of ten million '7's goes through accepted
    // like any other id.
    if (name == u"huge_msgid"_s)
        return accepted(QString(10'000'000, u'7'), operation);
    return renamed(file(name), operation);
}

QByteArray accepted(const QString &msgId, const QString &operation)
{
    QByteArray a = file(u"accepted_id_50.xml"_s);
    // The template's id is a run of fifty '9's. That run is swapped for the escaped id, so an id
    // of any length fits.
    a.replace(QByteArray(50, '9'), escaped(msgId));
    return renamed(a, operation);
}

QByteArray refused(const QString &msgState, const QString &operation)
{
    QByteArray a = file(u"refused_no_msgid.xml"_s);
    a.replace(QByteArrayLiteral("账户余额不足"), escaped(msgState));
    return renamed(a, operation);
}

} // namespace SubmitAnswers
