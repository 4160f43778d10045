// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The figures the benchmarks print from their samples.

#include <QList>

#include <algorithm>
#include <vector>

namespace BenchFigures {

/// The middle sample (the upper one of an even count), 0 without samples.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

/// The sample at share p (0..1) of the sorted samples, the nearest rank;
/// 0 without samples.
inline double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const int at = std::clamp(int(p * (values.size() - 1) + 0.5), 0, int(values.size()) - 1);
    return values[at];
}

} // namespace BenchFigures
