#pragma once
// The earlier release's report list: no pages. The 20 packages with the highest ids first, a
// search lists every match at once, and a delete lists all of the user's packages. Package ids
// are texts and sort as texts. Every value is bound.

#include "ReportListing.h"

class UnpagedReportListing : public ReportListing
{
public:
    static constexpr int LatestCount = 20;

    bool loadLatest(Dataset *rows, const QString &user, QString *error) override;
    bool loadMatches(Dataset *rows, const ReportFilter &filter, QString *error) override;
    bool loadAll(Dataset *rows, const QString &user, QString *error) override;
};
