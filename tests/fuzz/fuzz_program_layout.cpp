// A downloaded program or library is any bytes: its headers claim offsets, sizes and counts that
// the layout check reads within the file and within its limits, and never trusts.

#include "FuzzInputFile.h"
#include "UpdateFileLayout.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString file = fuzzInputFile(data, size, QStringLiteral("program"));
    if (file.isEmpty())
        return 0;
    // Whole means at least a header of its kind.
    if (UpdateFileLayout::elfProblem(file).isEmpty() && size < 52)
        abort();
    if (UpdateFileLayout::peProblem(file).isEmpty() && size < 64 + 24)
        abort();
    return 0;
}
