#include "reports/column_fit.h"

#include <algorithm>

namespace {

// Each column at `level`, held between its floor and what it needs.
float Filled(const std::vector<OBQColumnNeed>& columns, const std::vector<float>& floors, float level,
             std::vector<float>* widths) {
    float total = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        const float width = std::max(floors[i], std::min(level, columns[i].needed));
        if (widths) (*widths)[i] = width;
        total += width;
    }
    return total;
}

}  // namespace

std::vector<float> OBQReport_FitColumns(const std::vector<OBQColumnNeed>& columns, float usable) {
    std::vector<float> widths(columns.size());
    float deficit = 0, spare = 0, needed = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        widths[i] = columns[i].share;
        deficit += std::max(0.0f, columns[i].needed - columns[i].share);
        spare += std::max(0.0f, columns[i].share - columns[i].needed);
        needed += columns[i].needed;
    }
    if (deficit <= 0) return widths;

    if (needed <= usable && spare > 0) {
        // Everything fits: the columns with spare room give it up in proportion to what they have.
        const float given = std::min(1.0f, deficit / spare);
        for (size_t i = 0; i < columns.size(); ++i) {
            const OBQColumnNeed& column = columns[i];
            widths[i] = column.needed > column.share ? column.needed
                                                     : column.share - (column.share - column.needed) * given;
        }
        return widths;
    }

    // Too much for the page: one common width (found by halving) above which values are cut.
    std::vector<float> floors(columns.size(), 0.0f);
    float titles = 0;
    for (size_t i = 0; i < columns.size(); ++i) titles += std::min(columns[i].title, columns[i].needed);
    if (titles <= usable)
        for (size_t i = 0; i < columns.size(); ++i) floors[i] = std::min(columns[i].title, columns[i].needed);
    float low = 0, high = 0;
    for (const OBQColumnNeed& column : columns) high = std::max(high, column.needed);
    for (int step = 0; step < 60; ++step) {
        const float level = (low + high) / 2;
        (Filled(columns, floors, level, nullptr) > usable ? high : low) = level;
    }
    Filled(columns, floors, low, &widths);
    // The remainder of the halving goes to the last column, so the table ends at the page's edge.
    float total = 0;
    for (float width : widths) total += width;
    if (!widths.empty() && total < usable) widths.back() += usable - total;
    return widths;
}
