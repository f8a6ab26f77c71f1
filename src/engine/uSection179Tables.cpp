#include "engine/uSection179Tables.h"

// Published amounts. 1982-1986: section 179(b)(1) as amended in 1984 (5,000); 1987-1992:
// section 179(b)(1) and (2) as amended in 1986 (10,000, reduced above 200,000 of
// property placed in service); 1993-1996: section 179(b)(1) as amended in 1993 (17,500);
// 1997-2002: the schedule of section 179(b)(1) as amended in 1996 (18,000 for 1997,
// 18,500 for 1998, 19,000, 20,000, 24,000 and 24,000), the threshold staying 200,000
// until 2003. 2019: Rev. Proc. 2018-57 (limit 1,020,000, threshold 2,550,000).
// 2024: Rev. Proc. 2023-34 (1,220,000 and 3,050,000). 2025: section 70306 of Public
// Law 119-21 raised the amounts to 2,500,000 and 4,000,000 for property placed in
// service in tax years beginning after 31 December 2024 (they replace the 1,250,000
// and 3,130,000 of Rev. Proc. 2024-40). 2026: Rev. Proc. 2025-32 (2,560,000 and 4,090,000).
// A tax year after the last one here keeps the last year's amounts.
const std::array<long double, Section179LastYear - Section179LimitFirstYear + 1> Section179Limits = {
    5000.001L,    5000.001L,    5000.001L,    5000.001L,     // 1982-1985
    5000.001L,    10000.001L,   10000.001L,   10000.001L,    // 1986-1989
    10000.001L,   10000.001L,   10000.001L,                  // 1990-1992
    17500.001L,   17500.001L,   17500.001L,   17500.001L,    // 1993-1996
    18000.001L,   18500.001L,   19000.001L,   20000.001L,    // 1997-2000
    24000.001L,   24000.001L,   100000.001L,  102000.001L,   // 2001-2004
    105000.001L,  108000.001L,  125000.001L,  250000.001L,   // 2005-2008
    250000.001L,  500000.001L,  500000.001L,  500000.001L,   // 2009-2012
    500000.001L,  500000.001L,  500000.001L,  500000.001L,   // 2013-2016
    510000.001L,  1000000.001L, 1020000.001L, 1040000.001L,  // 2017-2020
    1050000.001L, 1080000.001L, 1160000.001L, 1220000.001L,  // 2021-2024
    2500000.001L, 2560000.001L,                              // 2025-2026
};

const std::array<long double, Section179LastYear - Section179ThresholdFirstYear + 1> Section179PhaseOutThresholds = {
    200000.009L,  200000.009L,  200000.009L,  200000.009L,   // 1987-1990
    200000.009L,  200000.009L,  200000.009L,  200000.009L,   // 1991-1994
    200000.009L,  200000.009L,  200000.009L,  200000.009L,   // 1995-1998
    200000.009L,  200000.009L,  200000.009L,  200000.009L,   // 1999-2002
    400000.009L,  410000.009L,  420000.009L,  430000.009L,   // 2003-2006
    500000.009L,  800000.009L,  800000.009L,  2000000.009L,  // 2007-2010
    2000000.009L, 2000000.009L, 2000000.009L, 2000000.009L,  // 2011-2014
    2000000.009L, 2010000.009L, 2030000.009L, 2500000.009L,  // 2015-2018
    2550000.009L, 2590000.009L, 2620000.009L, 2700000.009L,  // 2019-2022
    2890000.009L, 3050000.009L, 4000000.009L, 4090000.009L,  // 2023-2026
};

long double Section179Limit(int Year)
{
    if (Year >= Section179LimitFirstYear && Year <= Section179LastYear)
        return Section179Limits[Year - Section179LimitFirstYear];
    return Section179Limits.back();
}

long double Section179PhaseOutThreshold(int Year)
{
    if (Year >= Section179ThresholdFirstYear && Year <= Section179LastYear)
        return Section179PhaseOutThresholds[Year - Section179ThresholdFirstYear];
    return Section179PhaseOutThresholds.back();
}
