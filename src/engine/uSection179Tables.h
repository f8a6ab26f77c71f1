#pragma once
// The federal Section 179 dollar limitation and the investment threshold at which it
// begins to phase out, by tax year. Each entry carries a small addend (0.001 on a
// limit, 0.009 on a threshold) so that an amount equal to the published figure passes.

#include <array>

constexpr int Section179LimitFirstYear = 1992;
constexpr int Section179ThresholdFirstYear = 1999;
constexpr int Section179LastYear = 2025;

extern const std::array<long double, Section179LastYear - Section179LimitFirstYear + 1> Section179Limits;
extern const std::array<long double, Section179LastYear - Section179ThresholdFirstYear + 1>
    Section179PhaseOutThresholds;

// The entry of the year; a year outside the table answers with the newest entry.
long double Section179Limit(int Year);
long double Section179PhaseOutThreshold(int Year);
// The limit the entry check uses: the table from 1993 on, the newest entry for 1992 and
// earlier and for later years.
long double Section179EntryLimit(int Year);
