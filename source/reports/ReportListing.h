#pragma once
// How the report page fills its list when it does not page: the latest packages when it is
// shown, every match of a search, every package of the user after a delete. The earlier release
// sets one at start-up; without one the page lists in pages.

#include "ReportFilter.h"

#include <QString>

class Dataset;

class ReportListing
{
public:
    virtual ~ReportListing() = default;
    virtual bool loadLatest(Dataset *rows, const QString &user, QString *error) = 0;
    virtual bool loadMatches(Dataset *rows, const ReportFilter &filter, QString *error) = 0;
    virtual bool loadAll(Dataset *rows, const QString &user, QString *error) = 0;
};
