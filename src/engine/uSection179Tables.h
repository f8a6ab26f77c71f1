#pragma once
// The federal Section 179 dollar limitation and the investment threshold at which it
// begins to phase out, by tax year. Each entry carries a small addend (0.001 on a
// limit, 0.009 on a threshold) so that an amount equal to the published figure passes.

#include <QString>

#include <array>

// The election exists for tax years from 1982; the investment threshold from 1987.
constexpr int Section179LimitFirstYear = 1982;
constexpr int Section179ThresholdFirstYear = 1987;
constexpr int Section179LastYear = 2026;

extern const std::array<long double, Section179LastYear - Section179LimitFirstYear + 1> Section179Limits;
extern const std::array<long double, Section179LastYear - Section179ThresholdFirstYear + 1>
    Section179PhaseOutThresholds;

// The entry of the year. A year after the table answers with the newest entry; so does
// a year before it, which had no such figure (no election before 1982, no investment
// threshold before 1987).
long double Section179Limit(int Year);
long double Section179PhaseOutThreshold(int Year);

// Whether property of the fiscal year, life, method and class is Section 179 property,
// as the company's cost totals count it.
bool IsSection179PropertyOf(double fiscalYr, double lifeTax, const QString& methodTax, const QString& taxClass);
