#!/bin/sh
# Stands in for brisvane-xls-reader and is stopped by the system for using its time, as a reader
# past its processor-time limit is.
kill -XCPU $$
