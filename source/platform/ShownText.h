#pragma once
// Texts that come from outside (a service's refusal, its fault text, an account's name) reach a
// message box, the status pane and the log at a length a person can read. One cut for all, so
// that no window lays out, and no log line carries, megabytes a service happened to send.

#include <QString>
#include <QStringView>

namespace ShownText {

// A few lines of a message box; every text the service means for a person is far shorter.
constexpr qsizetype MaxLength = 300;

// The text as it is when it has at most MaxLength characters; otherwise its beginning and "…",
// MaxLength characters in all, never ending in half of a surrogate pair.
QString cut(QStringView text);

// The text's first maxLength characters at most, one fewer where the last would be half of a
// surrogate pair: the cut of every text held to a length.
QString left(QStringView text, qsizetype maxLength);

} // namespace ShownText
