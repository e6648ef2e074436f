#!/bin/sh
# Stands in for brisvane-xls-reader and, after a good start, sends without end: one sheet whose
# name claims sixteen megabytes, then zeros for ever.
printf 'BXLS\002\000\001\000\000\000\377\377\377\000'
exec cat /dev/zero
