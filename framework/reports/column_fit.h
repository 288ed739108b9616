// Widths of the columns of a PDF page: each column as wide as its widest value where the page has
// room, the room taken from columns that have more than they need.
#pragma once
#include <vector>

struct OBQColumnNeed {
    float share = 0;   // the column's share of the page by its declared width
    float needed = 0;  // room for its widest value (and its title)
    float title = 0;   // room for its title alone
};

// The width of each column, together exactly `usable`. When every column's share is enough, the
// shares as they are. When the values fit the page, every column gets what it needs and the
// room it needs is taken from the others' spare room. Otherwise the columns that need the most
// are cut to one common width, no column below the room for its title while the titles fit.
std::vector<float> OBQReport_FitColumns(const std::vector<OBQColumnNeed>& columns, float usable);
