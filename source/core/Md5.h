#pragma once
// MD5 (RFC 1321) of a text, as the account service and the web pages expect the password.

#include <QString>

// The digest of the text's GBK bytes (no terminator, nothing trimmed) as 32 lowercase hex digits.
QString MD5HexOfString(const QString &text);
