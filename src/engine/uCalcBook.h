#pragma once
// One book of one asset for one calculation year: the context is filled from
// the row, the method's calculator runs, and the year's deduction and rate and
// the new accumulated depreciation are written back to the row.

#include "engine/uCalcCore.h"

// Computes book CurrentBook (1..6) of the row behind CalcAssetRow for
// calculation year Year and writes DED1_/DED2_, RATE1_/RATE2_ (or in a
// short-year run SYDED_/SYDED2_, SYRATE_/SYRAT2_) and ACCUM_ of that book, and
// for old Ace property METHOD_ACE and LIFE_ACE. Never posts the row.
//
// Before the call the caller sets: CalcAssetRow and CalcClientRow, CurrentBook,
// CalcContext.TRate (the table rate of the book and year, when its method uses
// a table), the short-year part of CalcContext (_ShortYrSt/_ShortYrEn,
// _ShortYrSt2/_ShortYrEn2, _SyLen/_SYLen2, _ShortYrGroup, _SYRate,
// SYQuarterBounds), CalcRunFlags (_ShortYr, Cy, IsLastCalculatedYear), and
// AskManualDeduction, FinalCalcYear, ManualDeduction for "NONE" books.
// CalcAssetRow->Edit() is called first: the data module puts tblAssets (and the
// row the references point at) into edit mode there.
// Errors of the calculators (EEngineError) and of the row pass to the caller.
void CalcBook(int Year, bool AProjectionReport);

// The short-year opening of the accumulated amount: in a short-year run it takes
// the year's stored deductions out of CalcContext.Accum (clearing them in the
// row) and gives the short-year deduction S that the accumulated amount must
// also lose, and the short-year slot (1 or 2) the result goes to.
void OpenShortYearAccum(bool AProjectionReport, double& S, int& Slot);

// While the second short year is calculated: the year the books' latest full-year column
// (DED1_) was calculated for, as the company row held it before the short year's
// preparation moved the calculation years on; 0 when it is not known.
void SetShortYearLatestColumnYear(int Year);
