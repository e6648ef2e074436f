// Main_UI.xml lies beside the program and can be edited or damaged by hand.
#include "MainUiXml.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MainUiDocument document;
    const MainUiReadResult result
        = ReadMainUiBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), &document);
    // A failed read always says why.
    if (result.status != MainUiReadResult::Ok && result.errorText.isEmpty())
        __builtin_trap();
    return 0;
}
