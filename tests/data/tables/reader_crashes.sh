#!/bin/sh
# Stands in for brisvane-xls-reader and dies the way freexl does on a hostile file.
kill -SEGV $$
