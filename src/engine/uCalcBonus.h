#pragma once
// Special depreciation allowances ("bonus" depreciation) of the first year.
// Pure calculations: they read their arguments and the service date of the
// current row, and change nothing.

#include "engine/uCalcCore.h"

// Mode 0: the allowance that fits within the first-year limit, net of Section 179.
// Mode 1: the allowance limited by the extra first-year amount alone.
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
double BonusGOZone(bool CheckDisposal, bool FiveYear, const QString& MethodCode, const QString& Book,
                   std::uint8_t Mode, TDateValue DisposalDate, TDateValue ServiceDate, int FiscalYear,
                   double Sec179Amount, const QString& ListProp, double Basis);
double Bonus100(bool CheckDisposal, const QString& ListProp, int FiscalYear, std::uint8_t Mode,
                TDateValue DisposalDate, TDateValue ServiceDate, double Basis);

// The extra first-year amounts of the 40%/50%/100% and Gulf zone families.
double BonusAutoExtra40(TDateValue ServiceDate);
double BonusTruckExtra40(TDateValue ServiceDate);
