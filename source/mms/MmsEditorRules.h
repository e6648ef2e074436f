#pragma once
// The MMS editor's rules that need no window: where the phone view puts the slide's picture,
// the size line, the size-limit refusal, the advice line and the subject's length.

#include <QDate>
#include <QRect>
#include <QSize>
#include <QString>

namespace MmsEditorRules {

// The phone view's picture box: 167 x 167 at (27, 123).
constexpr int PictureBoxLeft = 27;
constexpr int PictureBoxTop = 123;
constexpr int PictureBoxSide = 167;
// The picture and the text below it share 185 pixels of height.
constexpr int ViewHeight = 185;

enum class PictureKind { None, Picture, Video };

// By the lower-case extension: ".gif" and ".jpg" are pictures, ".3gp" a video, anything else
// (and no path) shows no picture.
PictureKind pictureKind(const QString &path);

// Where the picture goes. A picture larger than the box on either side is stretched into it
// (the full width when it is wider, else the full height); a smaller one keeps its size. Both
// are centred across the box, halves rounded to even. A picture whose size is unknown shows
// nothing (height 0), as does no picture; a video fills the box.
QRect pictureGeometry(PictureKind kind, const QSize &naturalSize);
// The same for a path, reading the picture's size from its header.
QRect pictureGeometry(const QString &path);
// Whether the picture is stretched to its geometry rather than shown at its own size.
bool pictureStretched(PictureKind kind, const QSize &naturalSize);

// "第@1帧/共@2帧  彩信大小约为：@3k  图片/视频：@4k  铃声：@5k  文字：@6k" with every size in
// kilobytes, four decimals; the total counts 1024 bytes more as soon as there is a slide.
QString sizeLine(int current, int count, qint64 totalBytes, qint64 pictureBytes, qint64 soundBytes,
                 qint64 textBytes);

// The size tested against the product's limit: the parts' raw bytes plus 1024.
constexpr qint64 shownSize(qint64 realSize) { return realSize + 1024; }
// True when the shown size is over the limit in kilobytes.
constexpr bool overLimit(qint64 showSize, qint64 limitKb) { return showSize > limitKb * 1024; }
// "生成的彩信文件大小为：" ... "K 不能发送,请重新编辑。"
QString overLimitText(qint64 showSize, qint64 limitKb);
// Bytes as kilobytes rounded to two decimals, halves to even, in the shortest form ("50",
// "50.5", "50.01").
QString kilobytesText(qint64 bytes);

// The advice on sizes shows for the products 108 and 116 only: the combo text's characters
// before the first ":" read as a decimal number.
bool showsSizeAdvice(const QString &productText);

// The subject is measured in UTF-8 bytes against this limit.
constexpr int SubjectLimit = 90;
int subjectLength(const QString &subject);
// "当前长度:" + length + "字符; 最大长度:90字符"
QString subjectLengthText(const QString &subject);
// The subject cut at its end, a whole character at a time, until it fits; "|" removed.
QString fittedSubject(const QString &subject);

// Today as "MMDD", the sender text of a package.
QString packageFrom(const QDate &day);

}
