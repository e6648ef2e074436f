/*
 * Sets the C library's numeric locale to "C" for the whole process.
 */
#include "ProcessLocale.h"

#include <clocale>

namespace ProcessLocale {

void useCNumberFormats()
{
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace ProcessLocale
