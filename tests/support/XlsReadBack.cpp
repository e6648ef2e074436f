/*
 * Runs xlrd in a separate Python process and turns what it prints into values a test can compare.
 * runPython holds the shared part: start the script with -c and its arguments, wait for it to end,
 * and gather its standard output or a failure text. withXlrd has the script print the whole
 * workbook as JSON and parses that; streamWithXlrd has it print one stream's length and SHA-1 and
 * splits the two fields.
 */
#include "XlsReadBack.h"

#include <QJsonDocument>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

const QString Python = u"/usr/bin/python3"_s;

bool runPython(const QString &script, const QStringList &arguments, QByteArray *output, QString *error)
{
    QProcess process;
    // The script follows -c inline, so the given arguments become sys.argv[1] onward inside it.
    process.start(Python, QStringList{u"-c"_s, script} + arguments);
    // No answer is waited for against a clock: xlrd either ends or the test's own limit ends it.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = u"%1 failed: %2%3"_s.arg(Python, process.errorString(),
                                          QString::fromUtf8(process.readAllStandardError()));
        // A process that could not start, crashed or exited nonzero fails with its error text and
        // its standard error.
        return false;
    }
    *output = process.readAllStandardOutput();
    return true;
}

} // namespace

bool XlsReadBack::withXlrd(const QString &fileName, QJsonObject *book, QString *error)
{
    const QString script = uR"(import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
out = {"sheets": []}
for s in book.sheets():
    rows = [[[s.cell_type(r, c), s.cell_value(r, c)] for c in range(s.ncols)] for r in range(s.nrows)]
    out["sheets"].append({"name": s.name, "selected": bool(s.sheet_selected), "rows": rows})
json.dump(out, sys.stdout)
)"_s;
    QByteArray output;
    if (!runPython(script, {fileName}, &output, error))
        return false;
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(output, &parse);
    // Output that parses to anything but a JSON object counts as a failure, with the parser's
    // message.
    if (!document.isObject()) {
        *error = u"xlrd output is no JSON object: "_s + parse.errorString();
        return false;
    }
    *book = document.object();
    return true;
}

bool XlsReadBack::streamWithXlrd(const QString &fileName, const QString &streamName, qint64 *size, QByteArray *sha1,
                                 QString *error)
{
    const QString script = uR"(import hashlib, sys
from xlrd import compdoc
with open(sys.argv[1], 'rb') as f:
    data = f.read()
stream = compdoc.CompDoc(data, logfile=sys.stderr).get_named_stream(sys.argv[2])
if stream is None:
    sys.exit('no stream ' + sys.argv[2])
print(len(stream), hashlib.sha1(stream).hexdigest())
)"_s;
    QByteArray output;
    if (!runPython(script, {fileName, streamName}, &output, error))
        return false;
    // The script prints a single line, the byte length and the hex digest separated by a space;
    // any other shape is an error.
    const QList<QByteArray> fields = output.trimmed().split(' ');
    if (fields.size() != 2) {
        *error = u"unexpected xlrd output: "_s + QString::fromUtf8(output);
        return false;
    }
    *size = fields.at(0).toLongLong();
    *sha1 = fields.at(1);
    return true;
}
