#pragma once
// The structure of an XML part of a workbook this program assembled, checked as its bytes stream
// past, a block at a time: every element closed by its own name, in order, one root and nothing
// but blanks outside it, no markup cut off at the end. Meant for parts whose writer may have lost
// writes (a part cut short, a block missing inside): it looks at markup only, so it costs a small
// part of what reading every cell as XML costs. It is not a reader of outside input: it does not
// check names or texts by the rules of XML.
//
// A worksheet's rows (the r attribute of each row element) are noted on the way when asked.

#include <QString>

#include <string>
#include <vector>

class XmlPartScan
{
public:
    enum class Rows
    {
        Ignore,
        Note
    };
    explicit XmlPartScan(Rows rows = Rows::Ignore);

    // The next bytes of the part; false (with errorString()) at the first damage found.
    bool feed(const char *data, size_t size);
    // The part has ended: false when anything is left open.
    bool finish();

    QString errorString() const { return m_error; }
    // By 0-based row number: whether the part holds that row (Rows::Note).
    const std::vector<bool> &rows() const { return m_rows; }

private:
    // Scans what holds whole constructs from data; *used is where an unfinished one begins.
    bool scan(const char *data, size_t size, size_t *used);
    bool tag(const char *begin, const char *end);
    bool text(const char *begin, const char *end);
    bool fail(const QString &text);

    bool m_noteRows;
    std::string m_carry; // an unfinished construct the last block ended in
    std::vector<std::string> m_open; // names of the elements open, outermost first
    std::vector<bool> m_rows;
    bool m_rootSeen = false;
    QString m_error;
};
