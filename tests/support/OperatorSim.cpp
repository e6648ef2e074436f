/*
 * Runs the operator-sim tool as a child process for a test and learns its port from its first
 * output. It steers the tool by posting control requests over HTTP. It also builds the ini texts
 * that point the program at it and reads back the JSON-lines request log kept in this object's
 * temporary folder. Control calls are refused until start() has found the port; the URLs use port
 * 0 until then.
 */
#include "OperatorSim.h"

#include "HttpClient.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

QString OperatorSim::defaultFixture()
{
    // A path fixed at build time from BRISVANE_SOURCE_DIR.
    return QStringLiteral(BRISVANE_SOURCE_DIR "/tools/operator-sim/fixture.json");
}

QString OperatorSim::fixtureVariant(const QString &folder, const std::function<void(QJsonObject &)> &change)
{
    // Returns an empty string when the demo fixture cannot be read or the copy cannot be written.
    // Text that is not a JSON object reaches change as an empty object.
    QFile in(defaultFixture());
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    QJsonObject fixture = QJsonDocument::fromJson(in.readAll()).object();
    change(fixture);
    QFile out(QDir(folder).filePath(u"fixture.json"_s));
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(fixture).toJson()) < 0)
        return QString();
    return out.fileName();
}

int OperatorSim::freePort()
{
    // Binding to port 0 lets the kernel choose a loopback port, which getsockname reads back.
    // Closing frees it again, so another process may take it before the caller binds.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

OperatorSim::OperatorSim() = default;

OperatorSim::~OperatorSim()
{
    stop();
}

bool OperatorSim::start(const QString &fixture, const QStringList &extraArgs)
{
    // Starting again first stops any running service.
    stop();
    m_error.clear();
    // --log hands the service the log file in this object's temporary folder, and
    // --exit-with-parent ties its life to the test process.
    QStringList args{u"--fixture"_s, fixture, u"--log"_s, logPath(), u"--exit-with-parent"_s};
    args += extraArgs;
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral(BRISVANE_OPERATOR_SIM), args);
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    static const QRegularExpression listening(u"listening on 127\\.0\\.0\\.1:(\\d+)"_s);
    QByteArray seen;
    const QDeadlineTimer deadline(15000);
    // Everything read so far is matched as a whole, so a line split across reads still matches.
    // The loop ends on a match, after 15 seconds, or once the process has exited.
    while (!deadline.hasExpired()) {
        // canReadLine catches data that is already buffered, which waitForReadyRead would not
        // announce again.
        if (m_process.canReadLine() || m_process.waitForReadyRead(200)) {
            seen += m_process.readAll();
            const QRegularExpressionMatch m = listening.match(QString::fromUtf8(seen));
            if (m.hasMatch()) {
                m_port = m.captured(1).toInt();
                return true;
            }
        }
        if (m_process.state() == QProcess::NotRunning)
            break;
    }
    // The error holds all the standard output seen plus the standard error, then the process is
    // stopped.
    m_error = u"operator-sim did not start: "_s + QString::fromUtf8(seen + m_process.readAllStandardError());
    stop();
    return false;
}

bool OperatorSim::stop()
{
    bool ended = false;
    if (m_process.state() != QProcess::NotRunning) {
        // terminate asks the service to end. Only a normal exit with code 0 within five seconds
        // counts as ended; after that, a process still alive is killed.
        m_process.terminate();
        ended = m_process.waitForFinished(5000) && m_process.exitStatus() == QProcess::NormalExit
                && m_process.exitCode() == 0;
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // With the port reset to 0, isRunning is false and control requests are refused.
    m_port = 0;
    return ended;
}

bool OperatorSim::isRunning() const
{
    // During start(), before the listening line is parsed, this is false even though the process
    // runs.
    return m_process.state() == QProcess::Running && m_port > 0;
}

QString OperatorSim::baseUrl() const
{
    return u"http://127.0.0.1:%1"_s.arg(m_port);
}

QString OperatorSim::webInfoUrl() const
{
    return baseUrl() + u"/webservice/webinfo.asmx"_s;
}

QString OperatorSim::smsUrl() const
{
    return baseUrl() + u"/Service.asmx"_s;
}

QString OperatorSim::mmsUrl() const
{
    return baseUrl() + u"/MmsWebInterface.asmx"_s;
}

QString OperatorSim::historyUrl() const
{
    return baseUrl() + u"/HisSearch/HisSearch.asmx"_s;
}

QString OperatorSim::updateBaseUrl() const
{
    return baseUrl() + u"/update/"_s;
}

QString OperatorSim::holidayBaseUrl() const
{
    return baseUrl() + u"/feastday"_s;
}

QByteArray OperatorSim::webParamsIni() const
{
    const QString b = baseUrl();
    const QString ini = u"[ShowSending]\r\nSendingURL=%1/Report/Sending?ud={ud}&pwd={pwd}&msgid={msgid}\r\n"
                        "[ShowHistory]\r\nHistoryURL=%1/Report/History?ud={ud}&pwd={pwd}&day={day}&msgid={msgid}\r\n"
                        "[ShowStatistics]\r\nStatisticsURL=%1/Report/Statistics?ud={ud}&pwd={pwd}&msgid={msgid}\r\n"
                        "[ShowReport]\r\nReportURL=%1/Report/Monitor?ud={ud}&pwd={pwd}\r\n"
                        "[Member]\r\nSearchDataInfo=%1/Member/Search?user={user_name}&pwd={password}\r\n"
                        "UpLoadMobileCode=%1/Member/Upload?user={user_name}&pwd={password}\r\n"
                        "[ClientWebService]\r\nWebServiceIP=127.0.0.1\r\nWebServicePort=%2\r\n"
                        "[SmsSubmit]\r\nSmsSubmit=%3\r\n[MmsSubmit]\r\nMmsSubmit=%4\r\n[PCService]\r\nPCService=%5\r\n"
                        "[WebFunPage]\r\nWebFunPage=%1/Home/Index\r\nReceiveMsg=%1/Message/Receive\r\n"
                        "AccountDetails=%1/Account/Details\r\nBillDetail=%1/Account/Bill\r\n"
                        "AccountManager=%1/Account/Manage\r\n"
                        "[PublicNotice]\r\nPublicNoticeUrl=%1/Home/Notice\r\n"
                        "[FeastDay]\r\nFeastDayUrlBase=%6\r\n"_s.arg(b, QString::number(m_port), smsUrl(), mmsUrl(),
                                                                   webInfoUrl(), holidayBaseUrl());
    return ini.toUtf8();
}

QByteArray OperatorSim::gsysIni(const QString &subSys) const
{
    // CRLF lines in UTF-8. The fixture's sub-system name is the default.
    return (u"[chis]\r\nSubSys=%1\r\n[update]\r\nurl=%2\r\n"_s.arg(subSys, updateBaseUrl())).toUtf8();
}

QString OperatorSim::logPath() const
{
    return m_dir.filePath(u"requests.jsonl"_s);
}

QList<QJsonObject> OperatorSim::requests() const
{
    QList<QJsonObject> result;
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly))
        return result;
    // Blank lines are skipped. A line that is not a JSON object adds an empty object, so list
    // positions keep matching log lines for requestsSince marks.
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (!line.isEmpty())
            result.append(QJsonDocument::fromJson(line).object());
    }
    return result;
}

QList<QJsonObject> OperatorSim::requests(const QString &operation) const
{
    QList<QJsonObject> result;
    for (const QJsonObject &r : requests()) {
        if (r.value(u"operation"_s).toString() == operation)
            result.append(r);
    }
    return result;
}

QList<QJsonObject> OperatorSim::requestsForPath(const QString &path) const
{
    QList<QJsonObject> result;
    for (const QJsonObject &r : requests()) {
        // Paths are compared without case; operations in requests(operation) are compared exactly.
        if (r.value(u"path"_s).toString().compare(path, Qt::CaseInsensitive) == 0)
            result.append(r);
    }
    return result;
}

bool OperatorSim::setFailure(const QString &operation, const QString &mode)
{
    // The operation is percent-encoded so that names with "/" or "*" survive the query. The mode
    // goes in as given.
    return control(u"/control/fail?op=%1&mode=%2"_s.arg(QString::fromLatin1(QUrl::toPercentEncoding(operation)), mode));
}

bool OperatorSim::setCannedAnswer(const QString &operation, const QByteArray &body, int status)
{
    // One pass: an encoded path holds "%2F", which a second arg() would take for a placeholder.
    return control(u"/control/answer?op=%1&status=%2"_s.arg(QString::fromLatin1(QUrl::toPercentEncoding(operation)),
                                                            QString::number(status)),
                   body);
}

bool OperatorSim::setRemain(const QString &user, int productId, qint64 remain)
{
    // The user name is percent-encoded; the product and the amount go in as decimal numbers.
    return control(u"/control/remain?user=%1&product=%2&remain=%3"_s.arg(
        QString::fromLatin1(QUrl::toPercentEncoding(user)), QString::number(productId), QString::number(remain)));
}

bool OperatorSim::reset()
{
    // Clears the service's failures and canned answers and releases hanging requests.
    return control(u"/control/reset"_s);
}

bool OperatorSim::control(const QString &pathAndQuery, const QByteArray &body)
{
    // When the service is not up, this fails without sending anything.
    if (!isRunning())
        return false;
    HttpClient http;
    http.setConnectTimeout(5000);
    http.setStallTimeout(5000);
    const HttpResponse response = http.post(QUrl(baseUrl() + pathAndQuery), body,
                                            {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/octet-stream")}});
    // Succeeds only when the response reports ok and its status is 200.
    return response.ok() && response.status == 200;
}

QList<QJsonObject> OperatorSim::requestsSince(qsizetype from, const QString &operation) const
{
    QList<QJsonObject> result;
    const QList<QJsonObject> all = requests();
    // For example, with a mark of 4 taken from requests().size() and seven entries now, this looks
    // at positions 4 to 6. A mark at or past the end gives an empty list.
    for (qsizetype i = from; i < all.size(); ++i) {
        if (operation.isEmpty() || all.at(i).value(QStringLiteral("operation")).toString() == operation)
            result << all.at(i);
    }
    return result;
}
