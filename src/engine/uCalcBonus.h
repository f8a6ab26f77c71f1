#pragma once
// Special depreciation allowances ("bonus" depreciation) of the first year.
// Pure calculations: they read their arguments and the service date of the
// current row, and change nothing.

#include "engine/uCalcCore.h"

// Mode 0: the allowance that fits within the first-year limit, net of Section 179.
// Mode 1: the allowance as taken: for a listed vehicle the part of it its first-year limit leaves
//         room for (VehicleAllowanceTaken); the 30% and Gulf zone routines keep their own rules.
// Mode 2: the allowance the law computes, which the basis of the regular deduction is reduced by
//         (for a listed vehicle too, whatever part of it the limit leaves out).
double Bonus30(bool CheckDisposal, bool FiveYear, const QString& MethodCode, const QString& Book,
               std::uint8_t Mode, TDateValue DisposalDate, TDateValue ServiceDate, int FiscalYear,
               double Sec179Amount, const QString& ListProp, double Basis);
double Bonus40(bool CheckDisposal, bool FiveYear, const QString& MethodCode, const QString& Book,
               std::uint8_t Mode, TDateValue DisposalDate, TDateValue ServiceDate, int FiscalYear,
               double Sec179Amount, const QString& ListProp, double Basis);
double Bonus50(bool CheckDisposal, bool FiveYear, const QString& MethodCode, const QString& Book,
               std::uint8_t Mode, TDateValue DisposalDate, TDateValue ServiceDate, int FiscalYear,
               double Sec179Amount, const QString& ListProp, double Basis);
double Bonus60(bool CheckDisposal, bool FiveYear, const QString& MethodCode, const QString& Book,
               std::uint8_t Mode, TDateValue DisposalDate, TDateValue ServiceDate, int FiscalYear,
               double Sec179Amount, const QString& ListProp, double Basis);
double Bonus80(bool CheckDisposal, bool FiveYear, const QString& MethodCode, const QString& Book,
               std::uint8_t Mode, TDateValue DisposalDate, TDateValue ServiceDate, int FiscalYear,
               double Sec179Amount, const QString& ListProp, double Basis);
double Bonus20(bool CheckDisposal, bool FiveYear, const QString& MethodCode, const QString& Book,
               std::uint8_t Mode, TDateValue DisposalDate, TDateValue ServiceDate, int FiscalYear,
               double Sec179Amount, const QString& ListProp, double Basis);
double BonusGOZone(bool CheckDisposal, bool FiveYear, const QString& MethodCode, const QString& Book,
                   std::uint8_t Mode, TDateValue DisposalDate, TDateValue ServiceDate, int FiscalYear,
                   double Sec179Amount, const QString& ListProp, double Basis);
double Bonus100(bool CheckDisposal, const QString& ListProp, int FiscalYear, std::uint8_t Mode,
                TDateValue DisposalDate, TDateValue ServiceDate, double Basis, const QString& Book = QString());

// The extra first-year amounts of the 40%/50%/100% and Gulf zone families.
double BonusAutoExtra40(TDateValue ServiceDate);
double BonusTruckExtra40(TDateValue ServiceDate);
