// Texts that come from outside as they are: the account's number-rule text (from the service)
// and the login history lines of user.dat (from disk).
#include "AccountProducts.h"
#include "ConfigFiles.h"
#include "ProgramState.h"

#include <cstdint>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    QString error;
    SetRegExpression(text, &error);
    // Whatever the rules became, checking a number must not fail.
    (void)IsValidPhoneNumber(u"13800138000"_s);
    (void)IsMobileNumber(text.left(20));
    // The rules on a line of the text itself (the part after the last ";"): a rule that runs
    // away on it gives up at the bound.
    (void)IsValidPhoneNumber(text.section(u';', -1));

    bool ok = false;
    const QString decoded = ScrambleHistoryLine(false, text, &ok);
    if (!ok && !decoded.isEmpty())
        __builtin_trap();
    LoginHistoryEntry entry;
    if (DecodeLoginRecord(text, &entry) && text.size() > MaxLoginHistoryLine)
        __builtin_trap();

    // Encoding and decoding a history line gives the text back (for text GBK can hold; ASCII here).
    QString plain = text.left(50);
    plain.removeIf([](QChar c) { return c.unicode() == 0 || c.unicode() >= 0x80; });
    if (ScrambleHistoryLine(false, ScrambleHistoryLine(true, plain), &ok) != plain || !ok)
        __builtin_trap();
    return 0;
}
