#!/bin/sh
# Lists the sheets with the real reader (BRISVANE_XLS_READER_REAL), then crashes part-way
# through a sheet: the last BRISVANE_XLS_READER_CUT bytes of the sheet's stream never come.
if [ $# -lt 2 ]; then
    exec "$BRISVANE_XLS_READER_REAL" "$@"
fi
"$BRISVANE_XLS_READER_REAL" "$@" | head -c "-$BRISVANE_XLS_READER_CUT"
kill -SEGV $$
