#pragma once
// The method calculators: each computes the deduction of the current book for
// the calculation year from CalcContext, leaves it in Deduction and sets Rate.

#include "engine/uCalcCore.h"

double CalcNone();
bool ReachesLimitOnDisposal(bool OnRemaining, double R);
void ServiceMonthCount(int& Months, int Month, bool SecondShortYear);

double CalcSL();
double CalcSFW(bool Raw);
double CalcAmort();
double CalcDB(double Factor);
double CalcSYD();
double CalcTable();
double CalcMacrsSL(bool Raw);
double CalcMacrsDB(double Factor);
double CalcASL();
double CalcPRE();

// The rate table a method number is computed from when the table branch is
// taken for the current book and row, or 0 when a formula calculator runs.
int MethodTableNumber(int M);
// Runs the calculator of method number M (87: nothing); not for "NONE" (86),
// whose proposal CalcNone gives and the per-book calculation completes.
double CalcByMethod(int M);

// Looks the table rate up for the current book and year and sets TRate (rate / 100,
// 0 when the table holds no such cell). Returns whether the cell was found.
bool SetTableRate(const IRateLookup& lookup, int TableNo, int Recovery, int NYear);
