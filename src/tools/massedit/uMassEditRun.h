#pragma once
// The work of a mass edit without its windows: the column change over a set of assets
// and the mass disposal, each as one transaction on the company file. The wizard's
// pages collect what to do; these routines do it and either change every target or,
// when anything fails, nothing at all.
#include "platform/data/DataSet.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class TZelqData;

// What a field editor changes: one asset column, the value it gets, and the value a row
// must hold to be changed (unless All).
struct TMassEditChange
{
    enum class TKind { Date, Text, Number };
    QString Column;      // SERV_DATE, METHOD_x, LIFE_x, CONVID_x
    TKind Kind = TKind::Text;
    QVariant NewValue;
    bool All = true;
    QVariant CurrentValue;
};

struct TMassEditProgress
{
    // Called after every row with the count done and the total; return false to stop (abort).
    std::function<bool(int done, int total)> Step;
};

// The rows a change goes to: the selected rows of the table, or every row it shows.
std::vector<tdb::Bookmark> MassEditTargets(tdb::DataSet& assets, const std::vector<tdb::Bookmark>& selected);

// Whether a row's value qualifies for the change (All, or equal to the current value).
bool MassEditRowQualifies(const TMassEditChange& change, const tdb::Field& field);

// Applies the change to the targets of the data module's asset table in one transaction:
// each qualifying row gets the new value, the bases that value feeds recomputed (a method
// its book's, a service date all six), and is posted past
// the record rules (as a mass edit posts); the company is marked for recalculation.
// Returns the number of rows changed. Throws on failure after rolling everything back
// (the table is re-read, so it shows the file as it is). An abort between rows keeps
// what was done so far; the caller's question said it cannot be undone.
int ApplyMassChange(TZelqData& data, const TMassEditChange& change, const std::vector<tdb::Bookmark>& targets,
                    const TMassEditProgress& progress = {});

// One allocated disposal of a mass disposal.
struct TMassDisposalRow
{
    QString AssetID;
    QVariant SalePrice;    // null: not allocated
    QVariant SaleExpense;  // null: not allocated
};

// Writes the disposal date and the allocated amounts into the assets and one history row
// each, in one transaction, and marks the company for recalculation. Throws after
// rolling back on failure. Returns the number of assets disposed.
int ApplyMassDisposal(TZelqData& data, const QDate& dispDate, const std::vector<TMassDisposalRow>& rows,
                      const TMassEditProgress& progress = {});

// The unallocated rest of a total at cent precision (total - sum of the allocations,
// rounded to cents), in cents.
qint64 UnallocatedCents(double total, const std::vector<double>& allocations);
