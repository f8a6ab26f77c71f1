#pragma once
// Run-local state of the calculation driver, shared by its source files.
#include "store/uAppData.h"
#include "store/uAssetFields.h"

#include <QDate>
#include <QHash>
#include <QStringList>
#include <QString>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

// The company row's years the lock test reads, kept while the row stays as they were read
// (its change count has not moved).
struct TLockYears
{
    const tdb::DataSet* row = nullptr;
    quint64 count = 0;
    double y1 = 0, y2 = 0;
    QDate last, used;
};

// The row tables' fields the split of an asset's amounts reads and writes (cost or
// adjustment, prior, accumulated; by table and book), found once per run: the tables keep
// their fields while it lasts.
struct TSplitFields
{
    tdb::Field* f[2][3][6] = {};
};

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
    // The text an ID field shows, read again only when its dataset's change count moved (a
    // move, a write, a re-read): the walk asks for the asset's ID many times per row.
    const QString& IdOf(const tdb::Field& field);
    struct TIdMemo
    {
        const tdb::Field* field = nullptr;
        quint64 count = 0;
        QString id;
    } idMemo;
    TLockYears lockYears;
    TSplitFields splitFields;
    // Whether the asset of an ID owns partial-disposal (0) or adjustment (1) rows: the walk
    // asks several times per asset, the answer is worked out once.
    bool Owns(int table, const QString& id);
    struct TOwner
    {
        QString id;
        bool owns[2] = {false, false};
        qsizetype owners[2] = {-1, -1};  // the sizes of the owner lists it was worked out on
    } owner;
    // The owners' keys that are plain ASCII, as bytes: an ASCII ID's key is its lower case,
    // looked up without building a folded string (most assets own no rows).
    std::unordered_set<std::string> asciiOwners[2];
    qsizetype asciiOwnersFrom[2] = {-1, -1};
    // The rowids of each owner's rows (same keys, read with them): an asset's sums over its
    // rows read just those rows instead of scanning the whole table for every asset.
    QHash<QString, QList<qint64>> disposalRowids, adjustmentRowids;
    // The six books' sums of one asset's prior amounts handed to its rows (tblDisposals,
    // tblAdjustments), kept while this connection has changed nothing since they were read.
    // Only changes to the rows' own table (counted by the connection per table), changes no
    // such count saw and rollbacks make them stale; the asset's own posts do not.
    struct TPriorSums
    {
        QString id;
        quint64 changes = ~quint64(0);
        qint64 uncounted = -1;
        quint64 rollbacks = ~quint64(0);
        double sums[6] = {0, 0, 0, 0, 0, 0};
    };
    TPriorSums priorSums[2];
    const quint64* rowTableChanges[2] = {nullptr, nullptr};
    // The sums' statements, prepared once per number of rows summed (reset after each read).
    std::map<int, std::unique_ptr<tdb::Statement>> priorSumStatements[2];
    // The asset whose rows a row table shows, as SelectAssetRows picked them, and the table's
    // change count when the run last left it: while that count holds, nothing else moved the
    // table or re-read its rows, so the same asset's rows need not be selected again.
    struct TRowSelection
    {
        QString id;
        quint64 count = 0;
        bool valid = false;
    };
    TRowSelection rowSelection[2];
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
    // ---- tables2: what the split of an owner's rows reads besides the split columns, found
    // once per run: the row tables' Ded1_Tax and Ded2_Tax fields (by table), and the company
    // row's years, read again only when that row's change count moved.
    tdb::Field* rowDeductions[2][2] = {};
    struct TSplitYears
    {
        const tdb::DataSet* row = nullptr;
        quint64 count = 0;
        int y1 = 0;
        bool sameYears = false;
    } splitYears;
    // The owners' plain-ASCII keys (by table) as bits of a cheap hash of their bytes: an
    // ASCII ID whose bit is clear owns no rows, told without a set's look-up.
    struct TOwnerBits
    {
        qsizetype from = -1;   // the size of the owner list the bits were made from
        std::vector<std::uint64_t> bits;
    } ownerBits[2];
    // Owns, with most assets (those that own no rows) answered from the bits.
    bool OwnsRows(int table, const QString& id);
    // ---- end tables2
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

inline const QString& TZelqData::TCalcRunState::IdOf(const tdb::Field& field)
{
    const tdb::DataSet* ds = field.GetDataSet();
    if (!ds || idMemo.field != &field || idMemo.count != ds->ChangeCount()) {
        idMemo.id = field.AsString();
        idMemo.field = ds ? &field : nullptr;
        idMemo.count = ds ? ds->ChangeCount() : 0;
    }
    return idMemo.id;
}

inline bool TZelqData::TCalcRunState::Owns(int table, const QString& id)
{
    if (owner.owners[0] == withDisposals.size() && owner.owners[1] == withAdjustments.size() && owner.id == id)
        return owner.owns[table];
    const TRowOwners* lists[2] = {&withDisposals, &withAdjustments};
    for (int t = 0; t < 2; ++t) {
        if (asciiOwnersFrom[t] == lists[t]->size())
            continue;
        asciiOwners[t].clear();
        for (auto it = lists[t]->constBegin(); it != lists[t]->constEnd(); ++it) {
            const QString& key = it.key();
            if (std::all_of(key.cbegin(), key.cend(), [](QChar ch) { return ch.unicode() < 0x80; }))
                asciiOwners[t].insert(key.toStdString());
        }
        asciiOwnersFrom[t] = lists[t]->size();
    }
    owner.id = id;
    std::string lower;
    lower.reserve(size_t(id.size()));
    bool ascii = true;
    for (const QChar ch : id) {
        const char16_t u = ch.unicode();
        if (u >= 0x80) {
            ascii = false;
            break;
        }
        lower += char(u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u);
    }
    if (ascii) {
        // Case folding leaves ASCII as its lower case: the key, if there is one, is `lower`.
        for (int t = 0; t < 2; ++t)
            owner.owns[t] = asciiOwners[t].count(lower) != 0;
    } else {
        const QString key = RowOwnerKey(id);
        for (int t = 0; t < 2; ++t)
            owner.owns[t] = lists[t]->contains(key);
    }
    owner.owners[0] = withDisposals.size();
    owner.owners[1] = withAdjustments.size();
    return owner.owns[table];
}

// Writes a run's collected warnings to the company file's warnings file (its full name
// followed by "_CalcWarnings.txt", CalcWarningsFileName) and opens it.
void SaveCompanyCalcWarnings(const TZelqData& data);

// "Never set" dates (1650) count as empty.
inline bool DateIsSet(const QDate& d) { return d.isValid() && d.year() > 1650; }
// A currency value (four decimals), rounded as a float goes into one.
double ToCurrency(double x);
