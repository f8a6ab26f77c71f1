#!/usr/bin/env python3
"""Writes the rate-table sources data/zelq/tables/table_NN.csv.

Run by hand when a table changes (python3 make_rate_tables.py); the build only
reads the CSV files it writes, which are the checked-in sources of zelq.dat.

Every table is produced the way the publications build their percentage
tables: the first year takes the convention's share of a full year, each later
year applies the declining-balance rate to the remaining (already rounded)
percentage, switching to straight line over the remaining recovery period in
the first year straight line gives at least as much, each cell is rounded half
up to the printed number of decimals, and the last year takes what is left, so
every column sums to exactly 100. Where a printed cell differs from that
formula, the printed cell is taken (PRINTED_OVERRIDES); the script stops if a
cell it can check against the printed table (PRINTED_CHECKS) comes out
different.
"""
from fractions import Fraction
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(os.path.dirname(HERE), "tables")

PUB946 = "IRS Publication 946 (2023 edition), How To Depreciate Property, Appendix A"
ACRS_SRC = ("ACRS percentages under IRC section 168(b) as enacted by P.L. 97-34 (1981), amended by "
            "P.L. 98-369 (1984, 18-year property) and P.L. 99-121 (1985, 19-year property), published as the "
            "ACRS tables of IRS Publication 534, Depreciating Property Placed in Service Before 1987 "
            "(rev. 11/2016); cells computed from those rules, not transcribed")

def half_up(x: Fraction) -> int:
    return int((2 * x.numerator + x.denominator) // (2 * x.denominator))

def column(life2, k, f24, dec, first=None, level=None):
    """Rates of one column in units of 10**-dec percent.
    life2: twice the recovery period; k: 2 straight line, 3 150% DB, 4 200% DB,
    3.5 (given as 7/2) 175% DB; f24: first-year share in 24ths of a year."""
    unit = 100 * 10 ** dec
    y1 = first if first is not None else half_up(Fraction(unit) * k * f24 / (24 * life2))
    rates = [y1]
    rem = unit - y1
    n = 2
    while rem > 0:
        rl48 = 24 * life2 - 2 * f24 - 48 * (n - 2)
        if rl48 <= 48:
            r = rem
        elif level is not None:
            r = min(level, rem)
        else:
            db = Fraction(rem) * k / life2
            sl = Fraction(rem * 48, rl48)
            r = min(half_up(max(db, sl)), rem)
        rates.append(r)
        rem -= r
        n += 1
    return rates

def fmt(v, dec):
    s = str(v).rjust(dec + 1, "0")
    return s[:-dec] + "." + s[-dec:] if dec else s

def life_label(life2):
    return str(life2 // 2) if life2 % 2 == 0 else f"{life2 // 2}.5"

MQ = {2: (21, "First Quarter"), 3: (15, "Second Quarter"), 4: (9, "Third Quarter"), 5: (3, "Fourth Quarter")}
ALL_LIVES = list(range(5, 101))          # 2.5 .. 50 years, as twice the life
MONTHS = list(range(1, 13))

def mm(m):                               # mid-month first-year share, 24ths
    return 25 - 2 * m

def fm(m):                               # full-month first-year share, 24ths
    return 2 * (13 - m)

TABLES = []   # dicts: no, title, source, key ('life'/'month'), dec, columns {key: [ints]}, note

def add(no, title, source, key, dec, columns, how, zero_fill=False):
    TABLES.append(dict(no=no, title=title, source=source, key=key, dec=dec, columns=columns, how=how,
                       zero_fill=zero_fill))

GDS = [(6, 4), (10, 4), (14, 4), (20, 4), (30, 3), (40, 3)]   # 3-,5-,7-,10-year 200% DB; 15-, 20-year 150% DB
def gds_dec(life2):
    return 3 if life2 == 40 else 2

HOW_FORMULA = ("computed by data/zelq/tools/make_rate_tables.py from the table's formula "
               "(rounded remaining percentage, switch to straight line, last year takes the rest)")

# MACRS general tables. The 20-year column is printed with three decimals, the others with two;
# the CSV keeps each cell as printed.
# Cells printed differently from the formula: (table, twice the life) -> {year: printed cell}.
# The printed columns still sum to 100: their last year carries the difference.
PRINTED_CELLS = {
    (2, 40): {2: 7000},    # A-2, 20-year, year 2: printed 7.000 (formula 7.008; last year 0.565)
    (3, 14): {1: 1785},    # A-3, 7-year, year 1: printed 17.85 (formula 17.86; last year 3.34)
}

def with_printed_cells(rates, cells):
    rates = list(rates)
    for year, value in cells.items():
        rates[-1] += rates[year - 1] - value
        rates[year - 1] = value
    return rates

def gds_table(no, f24, title, letter):
    cols = {}
    how = HOW_FORMULA
    for life2, k in GDS:
        rates = column(life2, k, f24, gds_dec(life2))
        if (no, life2) in PRINTED_CELLS:
            rates = with_printed_cells(rates, PRINTED_CELLS[(no, life2)])
            how = HOW_FORMULA + "; cells printed differently from the formula kept as printed, see PRINTED_CELLS"
        cols[life2] = (rates, gds_dec(life2))
    add(no, title, f"{PUB946}, Table {letter}", "life", None, cols, how)

gds_table(1, 12, "Table A-1. 3-, 5-, 7-, 10-, 15-, and 20-Year Property, Half-Year Convention", "A-1")
for t, (f24, q) in MQ.items():
    gds_table(t, f24, f"Table A-{t}. 3-, 5-, 7-, 10-, 15-, and 20-Year Property, Mid-Quarter Convention, "
                      f"Placed in Service in {q}", f"A-{t}")

def mm_table(no, life2, title, letter, overrides=None, source=None, zero_fill=False):
    cols = {}
    for m in MONTHS:
        first, level = overrides(m) if overrides else (None, None)
        cols[m] = (column(life2, 2, mm(m), 3, first, level), 3)
    how = HOW_FORMULA
    if overrides:
        how += ("; the first year and the level middle years as printed (they differ from the formula), "
                "see PRINTED_OVERRIDES")
    add(no, title, source or f"{PUB946}, Table {letter}", "month", None, cols, how, zero_fill)

# print 0.000 in their last row for the months whose recovery ended the year before.
mm_table(6, 55, "Table A-6. Residential Rental Property, Mid-Month Convention, Straight Line-27.5 Years", "A-6",
         zero_fill=True)
mm_table(7, 63, "Table A-7. Nonresidential Real Property, Mid-Month Convention, Straight Line-31.5 Years", "A-7",
         zero_fill=True)

# print each table on a first page of two-decimal columns,
# 2.5 to 9.5 and 10 to 17 years, and continuation pages of three-decimal columns from
# 17.5 to 50 years (the first page's rows end at year 18, one short of a 17.5-year column
# placed in the third or fourth quarter).
def sl_or_db_dec(life2):
    return 3 if life2 >= 35 else 2

def sl_or_db_table(no, k, f24, title, letter):
    cols = {life2: (column(life2, k, f24, sl_or_db_dec(life2)), sl_or_db_dec(life2)) for life2 in ALL_LIVES}
    add(no, title, f"{PUB946}, Table {letter}", "life", None, cols,
        HOW_FORMULA + "; two decimals up to 17 years, three from 17.5 years, as printed")

sl_or_db_table(8, 2, 12, "Table A-8. Straight Line Method, Half-Year Convention", "A-8")
for t, (f24, q) in MQ.items():
    sl_or_db_table(t + 7, 2, f24, f"Table A-{t + 7}. Straight Line Method, Mid-Quarter Convention, "
                                 f"Placed in Service in {q}", f"A-{t + 7}")
mm_table(13, 80, "Table A-13. Straight Line, Mid-Month Convention, Nonresidential Real Property "
                 "(Alternative Depreciation System)-40 Years", "A-13")
sl_or_db_table(14, 3, 12, "Table A-14. 150% Declining Balance Method, Half-Year Convention", "A-14")
for t, (f24, q) in MQ.items():
    sl_or_db_table(t + 13, 3, f24, f"Table A-{t + 13}. 150% Declining Balance Method, Mid-Quarter Convention, "
                                  f"Placed in Service in {q}", f"A-{t + 13}")

# A-7a prints the first year as 0.107 for the twelfth month plus 0.214 for each earlier month,
# not the formula's 11.5/12 / 39 (2.457 for January), and 2.564 in every year from 2 to 39
# (the formula drifts to 2.565 by year 39); year 40 takes the rest.
PRINTED_OVERRIDES = {36: lambda m: (107 + 214 * (12 - m), 2564)}
mm_table(36, 78, "Table A-7a. Nonresidential Real Property, Mid-Month Convention, Straight Line-39 Years",
         "A-7a", overrides=PRINTED_OVERRIDES[36])

# ACRS real property, listed property. Keyed by the month placed in service (life for table 34).
# 18-year mid-month property placed in service in the last month gets half a month in its first
# year: the table prints 0.4 there although its other cells are whole percents (rounding would
# give 0). (table, month) -> (decimals of that column, {year: cell in those decimals}).
ACRS_PRINTED_CELLS = {(23, 12): (1, {1: 4})}

def acrs_month_table(no, life2, k, conv, dec, title, basis):
    share = mm if conv == "mid-month" else fm
    how = (f"computed by data/zelq/tools/make_rate_tables.py: {basis}, {conv} convention, "
           f"rounded to {dec} decimal(s) as published")
    cols = {}
    for m in MONTHS:
        rates = column(life2, k, share(m), dec)
        cdec = dec
        if (no, m) in ACRS_PRINTED_CELLS:
            cdec, cells = ACRS_PRINTED_CELLS[(no, m)]
            rates = with_printed_cells([r * 10 ** (cdec - dec) for r in rates], cells)
            how += "; printed cells kept where rounding would give 0, see ACRS_PRINTED_CELLS"
        cols[m] = (rates, cdec)
    add(no, title, ACRS_SRC, "month", None, cols, how)

F175 = Fraction(7, 2)   # 175% declining balance: 3.5 / (2 x life)
acrs_month_table(19, 30, F175, "full-month", 0, "15-Year Real Property (placed in service after 1980 and before March 16, 1984)",
                 "175% declining balance switching to straight line over 15 years")
acrs_month_table(20, 30, 4, "full-month", 0, "Low-Income Housing, 15 Years (placed in service after 1980 and before May 9, 1985)",
                 "200% declining balance switching to straight line over 15 years")
acrs_month_table(21, 30, 4, "mid-month", 1, "Low-Income Housing, 15 Years (placed in service after May 8, 1985 and before 1987)",
                 "200% declining balance switching to straight line over 15 years")
acrs_month_table(22, 36, F175, "full-month", 0, "18-Year Real Property (placed in service after March 15, 1984 and before June 23, 1984)",
                 "175% declining balance switching to straight line over 18 years")
acrs_month_table(23, 36, F175, "mid-month", 0, "18-Year Real Property (placed in service after June 22, 1984 and before May 9, 1985)",
                 "175% declining balance switching to straight line over 18 years")
acrs_month_table(24, 38, F175, "mid-month", 1, "19-Year Real Property (placed in service after May 8, 1985 and before 1987)",
                 "175% declining balance switching to straight line over 19 years")
acrs_month_table(25, 36, 2, "mid-month", 1, "18-Year Real Property, Alternate ACRS, Straight Line over 18 Years (placed in service after June 22, 1984)",
                 "straight line over 18 years")
acrs_month_table(26, 36, 2, "full-month", 1, "18-Year Real Property, Alternate ACRS, Straight Line over 18 Years (placed in service after March 15, 1984 and before June 23, 1984)",
                 "straight line over 18 years")
acrs_month_table(27, 38, 2, "mid-month", 1, "19-Year Real Property, Alternate ACRS, Straight Line over 19 Years",
                 "straight line over 19 years")
acrs_month_table(28, 70, 2, "mid-month", 1, "18-Year Real Property, Alternate ACRS, Straight Line over 35 Years (placed in service after June 22, 1984)",
                 "straight line over 35 years")
acrs_month_table(29, 70, 2, "full-month", 1, "15-Year and 18-Year Real Property and Low-Income Housing, Alternate ACRS, Straight Line over 35 Years (full-month convention)",
                 "straight line over 35 years")
acrs_month_table(30, 70, 2, "mid-month", 1, "Low-Income Housing placed in service after May 8, 1985, Alternate ACRS, Straight Line over 35 Years",
                 "straight line over 35 years")
acrs_month_table(31, 70, 2, "mid-month", 1, "19-Year Real Property, Alternate ACRS, Straight Line over 35 Years",
                 "straight line over 35 years")
acrs_month_table(32, 90, 2, "mid-month", 1, "18-Year (after June 22, 1984) and 19-Year Real Property, Alternate ACRS, Straight Line over 45 Years",
                 "straight line over 45 years")
acrs_month_table(33, 90, 2, "full-month", 1, "15-Year and 18-Year (before June 23, 1984) Real Property and Low-Income Housing, Alternate ACRS, Straight Line over 45 Years",
                 "straight line over 45 years")
add(34, "Listed Property Not Used Predominantly in Business, Straight Line, Half-Year Convention (5, 12, 25 and 35 years)",
    ACRS_SRC, "life", None, {life2: (column(life2, 2, 12, 2), 2) for life2 in (10, 24, 50, 70)},
    "computed by data/zelq/tools/make_rate_tables.py: straight line over the earnings-and-profits period, half-year convention, rounded to 2 decimals")
acrs_month_table(35, 80, 2, "mid-month", 1, "Listed 18-Year and 19-Year Real Property, Straight Line over 40 Years",
                 "straight line over 40 years")

# Printed cells the script can check: (table, key as printed, year) -> printed rate text.
# columns and the first and last rows of, A-7a and A-13 as printed.
PRINTED_CHECKS = {}
def printed(no, key, values, start=1):
    for i, v in enumerate(values):
        PRINTED_CHECKS[(no, key, start + i)] = v

printed(1, 6, "33.33 44.45 14.81 7.41".split())
printed(1, 10, "20.00 32.00 19.20 11.52 11.52 5.76".split())
printed(1, 14, "14.29 24.49 17.49 12.49 8.93 8.92 8.93 4.46".split())
printed(1, 20, "10.00 18.00 14.40 11.52 9.22 7.37 6.55 6.55 6.56 6.55 3.28".split())
printed(1, 30, "5.00 9.50 8.55 7.70 6.93 6.23 5.90 5.90 5.91 5.90 5.91 5.90 5.91 5.90 5.91 2.95".split())
printed(1, 40, ("3.750 7.219 6.677 6.177 5.713 5.285 4.888 4.522 4.462 4.461 4.462 4.461 4.462 "
                "4.461 4.462 4.461 4.462 4.461 4.462 4.461 2.231").split())
for (no, life2), text in {
    (2, 6): "58.33 27.78 12.35 1.54", (3, 6): "41.67 38.89 14.14 5.30",
    (4, 6): "25.00 50.00 16.67 8.33", (5, 6): "8.33 61.11 20.37 10.19",
    (2, 10): "35.00 26.00 15.60 11.01 11.01 1.38", (3, 10): "25.00 30.00 18.00 11.37 11.37 4.26",
    (4, 10): "15.00 34.00 20.40 12.24 11.30 7.06", (5, 10): "5.00 38.00 22.80 13.68 10.94 9.58",
    (2, 14): "25.00 21.43 15.31 10.93 8.75 8.74 8.75 1.09", (3, 14): "17.85 23.47 16.76 11.97 8.87 8.87 8.87 3.34",
    (4, 14): "10.71 25.51 18.22 13.02 9.30 8.85 8.86 5.53", (5, 14): "3.57 27.55 19.68 14.06 10.04 8.73 8.73 7.64",
    (2, 20): "17.50 16.50 13.20 10.56 8.45 6.76 6.55 6.55 6.56 6.55 0.82",
    (3, 20): "12.50 17.50 14.00 11.20 8.96 7.17 6.55 6.55 6.56 6.55 2.46",
    (4, 20): "7.50 18.50 14.80 11.84 9.47 7.58 6.55 6.55 6.56 6.55 4.10",
    (5, 20): "2.50 19.50 15.60 12.48 9.98 7.99 6.55 6.55 6.56 6.55 5.74",
    (2, 30): "8.75 9.13 8.21 7.39 6.65 5.99 5.90 5.91 5.90 5.91 5.90 5.91 5.90 5.91 5.90 0.74",
    (3, 30): "6.25 9.38 8.44 7.59 6.83 6.15 5.91 5.90 5.91 5.90 5.91 5.90 5.91 5.90 5.91 2.21",
    (4, 30): "3.75 9.63 8.66 7.80 7.02 6.31 5.90 5.90 5.91 5.90 5.91 5.90 5.91 5.90 5.91 3.69",
    (5, 30): "1.25 9.88 8.89 8.00 7.20 6.48 5.90 5.90 5.90 5.91 5.90 5.91 5.90 5.91 5.90 5.17",
    (2, 40): ("6.563 7.000 6.482 5.996 5.546 5.130 4.746 4.459 4.459 4.459 4.459 4.460 4.459 4.460 "
              "4.459 4.460 4.459 4.460 4.459 4.460 0.565"),
    (3, 40): ("4.688 7.148 6.612 6.116 5.658 5.233 4.841 4.478 4.463 4.463 4.463 4.463 4.463 4.463 "
              "4.462 4.463 4.462 4.463 4.462 4.463 1.673"),
    (4, 40): ("2.813 7.289 6.742 6.237 5.769 5.336 4.936 4.566 4.460 4.460 4.460 4.460 4.461 4.460 "
              "4.461 4.460 4.461 4.460 4.461 4.460 2.788"),
    (5, 40): ("0.938 7.430 6.872 6.357 5.880 5.439 5.031 4.654 4.458 4.458 4.458 4.458 4.458 4.458 "
              "4.458 4.458 4.458 4.459 4.458 4.459 3.901"),
}.items():
    printed(no, life2, text.split())
# 3.636 in years 2-9; from year 10 January-June take 3.637 in even years, July-December in odd years.
for y in list(range(2, 10)) + [10, 11, 26, 27]:
    for m in MONTHS:
        printed(6, m, ["3.636" if y <= 9 or (y % 2 == 0) != (m <= 6) else "3.637"], start=y)
# first row, and 3.175 in years 2-7.
for m, v in zip(MONTHS, "3.042 2.778 2.513 2.249 1.984 1.720 1.455 1.190 0.926 0.661 0.397 0.132".split()):
    printed(7, m, [v] + ["3.175"] * 6)
for m, v in zip(MONTHS, "3.485 3.182 2.879 2.576 2.273 1.970 1.667 1.364 1.061 0.758 0.455 0.152".split()):
    printed(6, m, [v])
for m, v in zip(MONTHS, "1.970 2.273 2.576 2.879 3.182 3.485 3.636 3.636 3.636 3.636 3.636 3.636".split()):
    printed(6, m, [v], start=28)
for m, v in zip(MONTHS, "0.000 0.000 0.000 0.000 0.000 0.000 0.152 0.455 0.758 1.061 1.364 1.667".split()):
    printed(6, m, [v], start=29)
for m, v in zip(MONTHS, "2.461 2.247 2.033 1.819 1.605 1.391 1.177 0.963 0.749 0.535 0.321 0.107".split()):
    printed(36, m, [v])
    printed(36, m, ["2.564"], start=2)
    printed(36, m, ["2.564"], start=39)
for m, v in zip(MONTHS, "0.107 0.321 0.535 0.749 0.963 1.177 1.391 1.605 1.819 2.033 2.247 2.461".split()):
    printed(36, m, [v], start=40)
printed(7, 1, ["3.042"]); printed(7, 12, ["0.132"])
for m, v in zip(MONTHS, "1.720 1.984 2.249 2.513 2.778 3.042 3.175 3.174 3.175 3.174 3.175 3.174".split()):
    printed(7, m, [v], start=32)
for m, v in zip(MONTHS, "0.000 0.000 0.000 0.000 0.000 0.000 0.132 0.397 0.661 0.926 1.190 1.455".split()):
    printed(7, m, [v], start=33)
printed(13, 1, ["2.396", "2.500"]); printed(13, 12, ["0.104", "2.500"])
printed(8, 5, "20.00 40.00 40.00".split())
printed(8, 6, "16.67 33.33 33.33 16.67".split())
# A-8, years 1 and 2 for 2.5 to 9.5 years (note 15.39 and 11.77: the remaining percentage is rounded first).
for life2, y1, y2 in zip(range(5, 20),
                         "20.00 16.67 14.29 12.50 11.11 10.00 9.09 8.33 7.69 7.14 6.67 6.25 5.88 5.56 5.26".split(),
                         "40.00 33.33 28.57 25.00 22.22 20.00 18.18 16.67 15.39 14.29 13.33 12.50 11.77 11.11 10.53".split()):
    printed(8, life2, [y1, y2])
printed(14, 5, "30.00 42.00 28.00".split())
printed(14, 6, "25.00 37.50 25.00 12.50".split())
printed(14, 10, "15.00 25.50 17.85 16.66 16.66 8.33".split())
printed(14, 14, "10.71 19.13 15.03 12.25 12.25 12.25 12.25 6.13".split())
printed(14, 20, "7.50 13.88 11.79 10.02 8.74 8.74 8.74 8.74 8.74 8.74 4.37".split())
# The three-decimal pages of. Straight line over 20 years takes 5% a year and
# over 50 years 2%, the first year by the convention (half a year; 3.5, 2.5, 1.5 or 0.5 of
# four quarters) and the last year the rest; 150% declining balance takes 7.5% and 3% of
# what remains (the 20-year columns are those of, 20-year property being 150%
# property), switching to straight line as printed.
SL_FIRST = {8: 12, 9: 21, 10: 15, 11: 9, 12: 3}     # first-year share, 24ths
for no, f24 in SL_FIRST.items():
    for life, full in ((20, 5000), (50, 2000)):
        first = full * f24 // 24
        printed(no, 2 * life, [fmt(first, 3)] + [fmt(full, 3)] * (life - 1) + [fmt(full - first, 3)])
printed(8, 35, ["2.857", "5.714"])               # 17.5 years: the first three-decimal column
printed(8, 34, ["2.94", "5.88"])                 # 17 years: the last two-decimal column
printed(14, 36, ["4.167", "7.986"])              # 18 years, 150% declining balance
printed(14, 40, ("3.750 7.219 6.677 6.177 5.713 5.285 4.888 4.522 4.462 4.461 4.462 4.461 4.462 4.461 4.462 "
                 "4.461 4.462 4.461 4.462 4.461 2.231").split())
# A-15 to A-18, 20 years: A-2 to A-5 as printed, except A-2's year 2 (7.000 there; the
# declining balance gives 7.008, from which A-2's own year 3, 6.482, follows) and the last
# year of the first quarter, which takes the rest.
for no in (15, 16, 17, 18):
    for year in range(1, 22):
        if no == 15 and year in (2, 21):
            continue
        PRINTED_CHECKS[(no, 40, year)] = PRINTED_CHECKS[(no - 13, 40, year)]
# 50 years at 150%: 3% of what remains; the first year by the convention.
for no, y1, y2 in ((14, "1.500", "2.955"), (15, "2.625", "2.921"), (16, "1.875", "2.944"),
                   (17, "1.125", "2.966"), (18, "0.375", "2.989")):
    printed(no, 100, [y1, y2])
printed(19, 1, ["12"]); printed(19, 2, ["11"]); printed(19, 12, ["1"])
printed(24, 1, ["8.8"]); printed(24, 2, ["8.1"]); printed(24, 6, ["5.0"]); printed(24, 12, ["0.4"])

def cell(t, key, year):
    rates, dec = t["columns"][key]   # life tables are keyed by twice the life
    if year > len(rates):
        return fmt(0, dec) if t["zero_fill"] else ""
    return fmt(rates[year - 1], dec)

def main():
    by_no = {t["no"]: t for t in TABLES}
    bad = 0
    for (no, key, year), want in PRINTED_CHECKS.items():
        got = cell(by_no[no], key, year)
        if got != want:
            print(f"table {no} key {key} year {year}: printed {want}, computed {got}", file=sys.stderr)
            bad += 1
    if bad:
        sys.exit(f"{bad} cells differ from the printed tables")
    os.makedirs(OUT, exist_ok=True)
    for t in TABLES:
        keys = sorted(t["columns"])
        years = max(len(t["columns"][k][0]) for k in keys)
        label = (lambda k: life_label(k)) if t["key"] == "life" else (lambda k: str(k))
        path = os.path.join(OUT, f"table_{t['no']:02d}.csv")
        with open(path, "w", newline="\n") as f:
            f.write(f"# Table {t['no']}: {t['title']}\n")
            f.write(f"# Source: {t['source']}\n")
            f.write(f"# Produced: {t['how']}\n")
            f.write(f"# Columns: recovery year, then one column per "
                    f"{'recovery period in years' if t['key'] == 'life' else 'month placed in service in the tax year'}; "
                    f"rates in percent as printed; an empty cell has no row\n")
            f.write(f"TABLENO={t['no']}\n")
            f.write("NYEAR," + ",".join(label(k) for k in keys) + "\n")
            for y in range(1, years + 1):
                row = [str(y)]
                for k in keys:
                    rates, dec = t["columns"][k]
                    if y <= len(rates):
                        row.append(fmt(rates[y - 1], dec))
                    else:
                        row.append(fmt(0, dec) if t["zero_fill"] else "")
                f.write(",".join(row) + "\n")
        cells = len(keys) * years if t["zero_fill"] else sum(len(t["columns"][k][0]) for k in keys)
        print(f"{path}: {cells} cells")

if __name__ == "__main__":
    main()
