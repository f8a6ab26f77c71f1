#pragma once
// Run-local state of the calculation driver, shared by its source files.
#include "store/uAppData.h"
#include "store/uAssetFields.h"

#include <QDate>
#include <QHash>
#include <QStringList>
#include <QString>

struct TZelqData::TCalcRunState
{
    bool report = false;
    int iBook = -1;
    bool finalYearOfLoop = false;
    bool doPartials = false;
    // Fiscal-year end (month, day) used by this run.
    int fm = 12, fd = 31;
    int calcYr1 = 0;         // the CALCYR1 year as the run found it
    int lastYr = 0;          // the CALCYRLAST year of the run
    // Short years of the company row, and the one in use.
    bool sy1 = false, sy2 = false;
    int range1 = 0, range2 = 0;
    QDate st1, en1, st2, en2;
    int syYear = 0;
    QDate syStart, syEnd;
    int syLen = 360;
    bool shortYrAtStart = false;
    // Book switches of the company.
    bool bookOn[6] = {false, false, false, false, false, false};
    // Results of the convention test, fresh for each run.
    int convYear = 0;
    bool convAnswered = false;
    // Assets that own partial-disposal / adjustment rows (one read per run), by their ID
    // without letter case (RowOwnerKey), each with the spellings its rows carry.
    using TRowOwners = QHash<QString, QStringList>;
    TRowOwners withDisposals, withAdjustments;
    // The rowids of each owner's rows (same keys, read with them): an asset's sums over its
    // rows read just those rows instead of scanning the whole table for every asset.
    QHash<QString, QList<qint64>> disposalRowids, adjustmentRowids;
    // The six books' sums of one asset's prior amounts handed to its rows (tblDisposals,
    // tblAdjustments), kept while this connection has changed nothing since they were read.
    struct TPriorSums
    {
        QString id;
        qint64 changes = -1;
        double sums[6] = {0, 0, 0, 0, 0, 0};
    };
    TPriorSums priorSums[2];
    // The row tables' own filter, kept while the run picks an asset's rows by a handler.
    bool rowFilterSet[2] = {false, false};
    bool keptFiltered[2] = {false, false};
    QString keptFilter[2];
    tdb::FilterRecordEvent keptFilterRecord[2];
    bool partialsAssigned = false;
    // The references as AssignFields points them at a partial-disposal row, kept
    // for the run: the tables do not change shape while it lasts.
    bool disposalRefsReady = false;
    TAssetFieldRefs disposalRefs;
    // The table rates the books asked for (table, key, recovery year), while the in-memory copy
    // of the rate tables shows the same values: each book of each asset asks for one.
    struct TRateSlot
    {
        quint64 count = 0;
        bool used = false, found = false;
        int table = 0, year = 0;
        double key = 0, rate = 0;
    };
    TRateSlot rates[512];
};

// Asset IDs match without letter case: the key of an ID among the row owners.
inline QString RowOwnerKey(const QString& id)
{
    // One asset's key is asked for several times in a row.
    static thread_local QString lastId, lastKey;
    if (id != lastId || lastKey.isNull()) {
        lastId = id;
        lastKey = id.toCaseFolded();
    }
    return lastKey;
}

// Writes a run's collected warnings to the company file's warnings file (its full name
// followed by "_CalcWarnings.txt", CalcWarningsFileName) and opens it.
void SaveCompanyCalcWarnings(const TZelqData& data);

// "Never set" dates (1650) count as empty.
inline bool DateIsSet(const QDate& d) { return d.isValid() && d.year() > 1650; }
// A currency value (four decimals), rounded as a float goes into one.
double ToCurrency(double x);
