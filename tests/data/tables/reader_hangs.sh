#!/bin/sh
# Stands in for brisvane-xls-reader and never answers, as a reader stuck in a loop would.
exec sleep 600
