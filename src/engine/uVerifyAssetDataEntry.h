#pragma once
// The checks an asset's entries pass before it is saved (operations of TZelqData,
// declared in store/uAppData.h) and what they share.

#include "store/uAppData.h"

#include <QDate>
#include <QString>
#include <stdexcept>

// The AMT property type does not fit the tax life; the before-post rule shows it.
class EBadAmtPeriod : public std::runtime_error
{
public:
    explicit EBadAmtPeriod(const QString& message) : std::runtime_error(message.toStdString()), Message(message) {}
    QString Message;
};

namespace entry {

// Book column suffixes of books 1..6 as the column names carry them.
QString Sfx(int Book);

bool Editing(const TZelqData& d);     // tblAssets in edit or insert state
bool Inserting(const TZelqData& d);

tdb::Field& A(TZelqData& d, const QString& column);       // a column of the asset row
QString AText(TZelqData& d, const QString& column);
double ANum(TZelqData& d, const QString& column);
QDate ADate(TZelqData& d, const QString& column);         // null when unset ("never set" included)
tdb::Table& Client(TZelqData& d);                         // the company row, opened when closed
double CNum(TZelqData& d, const QString& column);
bool CFlag(TZelqData& d, const QString& column);
QDate CDate(TZelqData& d, const QString& column);
bool Kept(TZelqData& d, int Book);                        // the company keeps that book

bool Same(const QString& a, const char* b);               // equal ignoring case and blanks around
bool OneOf(const QString& code, std::initializer_list<const char*> list);

// A book of method "NONE" has no computed deduction: nothing here asks it for a tax class,
// a life or a convention, and with no life it is not depreciated at all (land).
bool IsManualMethod(const QString& method);
bool NotDepreciated(const QString& method, double life);

// The convention a book's method gets when it has none: mid-month for real property
// (the classes the mid-quarter test leaves out, ACRS real property, the real-property
// methods), half year otherwise; empty for the methods that take no convention.
QString DefaultConvention(const QString& taxClass, const QString& method);

// The Tax method a MACRS or ACRS personal-property class proposes when the Tax book has
// none (empty where the class leaves the choice to the user).
QString DefaultTaxMethod(const QString& taxClass);

// Fiscal-year end month and day for an asset placed in service on ServDate: those of
// FYR_END, or of the day before a short year's start when that short year applies.
void FiscalEnd(TZelqData& d, const QDate& ServDate, int& FM, int& FD);
// Whether a date lies on or before the fiscal-year end in its own calendar year, that is
// in the fiscal year that began in the calendar year before.
bool EarlyInYear(const QDate& date, int FM, int FD);
// The fiscal year a date falls in, numbered by the calendar year it begins in.
int FiscalYearOf(const QDate& date, int FM, int FD);

// The message routine with the current asset's ID.
int Msg(const QString& text, int flags);

// A walk of the asset lookup table in service-date order from the first asset placed in
// service on or after the start of fiscal year `fiscalYr` (Eof when there is none). The
// table's index and open state are put back when the walk ends, however it ends.
class TFiscalYearWalk
{
public:
    TFiscalYearWalk(TZelqData& d, double fiscalYr, bool refresh);
    ~TFiscalYearWalk();
    TFiscalYearWalk(const TFiscalYearWalk&) = delete;
    TFiscalYearWalk& operator=(const TFiscalYearWalk&) = delete;
    tdb::Table& Table() const { return m_lk; }

private:
    void restore() noexcept;
    tdb::Table& m_lk;
    bool m_wasOpen;
    QString m_oldIndex;
};

} // namespace entry
