// The calculation driver: every asset of the company, year by year, for every kept book.
#include "engine/uCalcBook.h"
#include "engine/uCalcDriverRows.h"
#include "engine/uCalcDriverRun.h"
#include "engine/uCalcTaxTables.h"

#include "app/uConstants.h"
#include "store/uAssetFields.h"
#include "store/uMainHost.h"
#include "store/uMessageService.h"
#include "store/uMiscUtils.h"

#include "platform/data/LockFile.h"

#include <QElapsedTimer>
#include <QThread>
#include <QLatin1String>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

using tdb::DataSetState;
using tdb::Field;
using tdb::Table;

double ToCurrency(double x) { return std::nearbyint(x * 10000.0) / 10000.0; }

namespace {
bool editing(const tdb::DataSet& ds)
{
    return ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert;
}
void ensureEdit(tdb::DataSet* ds)
{
    if (ds && ds->Active() && !editing(*ds))
        ds->Edit();
}
void cancelEdit(tdb::DataSet* ds)
{
    if (ds && ds->Active() && editing(*ds))
        ds->Cancel();
}
// A short year's length as the short-year calculation stores it (SYLEN, SYLEN2): days of a
// 360-day year, so whole months count 30 days each. A row without a stored length (never
// prepared by the short-year command) is counted from its dates the same way: 30 days a
// month when it runs from the first of a month to the last day of a month, otherwise its
// calendar days; 360 when it has no dates.
int shortYearLength(Table& c, const char* lengthField, const QDate& start, const QDate& end)
{
    const Field* f = c.FindField(QLatin1String(lengthField));
    const double stored = f ? f->AsFloat() : 0;
    if (stored > 0)
        return int(stored);
    if (!DateIsSet(start) || !DateIsSet(end))
        return 360;
    if (start.day() == 1 && end.day() == end.daysInMonth())
        return ((end.year() - start.year()) * 12 + end.month() - start.month() + 1) * 30;
    return int(start.daysTo(end)) + 1;
}
tdb::DataSet* refsRow()
{
    const TAssetFieldRefs& r = AssetFields();
    return r.COST_[0] ? r.COST_[0]->GetDataSet() : nullptr;
}
QDate assetServDate()
{
    const TAssetFieldRefs& r = AssetFields();
    return r.SERV_DATE ? FieldDate(*r.SERV_DATE) : QDate();
}
// The progress bar exists only with the main window.
struct TProgress
{
    bool on = Host().Exists();
    void show() { if (on) { Host().SetProgressVisible(true); Host().SetProgressPercent(0); } }
    void total(int parts) { if (on) Host().SetProgressTotalParts(parts); }
    void step() { if (on) Host().IncProgressPartsByOne(); }
    void hide() { if (on) { Host().SetProgressPercent(0); Host().SetProgressVisible(false); } }
};
} // namespace

void SkipAssetSavedByOther(const QString& assetID, bool reportColumnsOnly, THeldRows held)
{
    const QString id = assetID.trimmed();
    const QString what = held == THeldRows::Disposal     ? QStringLiteral("one of its partial disposals")
                         : held == THeldRows::Adjustment ? QStringLiteral("one of its adjustments")
                                                         : QStringLiteral("it");
    AddCalcWarning(QStringLiteral("Asset ") + id +
                       (reportColumnsOnly
                            ? QStringLiteral(": its report columns were not brought up to date, as another user was "
                                             "saving ") + what + QStringLiteral("; calculate again to bring them up to date.")
                            : QStringLiteral(" was not calculated: another user was saving ") + what +
                                  QStringLiteral(". Its figures are those it had before; calculate again to bring them "
                                                 "up to date.")),
                   id);
}

bool IsRowLockedByOther(const std::exception& e)
{
    const auto* ee = dynamic_cast<const tdb::EngineError*>(&e);
    return ee && ee->ErrorCode() == tdb::code::RowLocked;
}

namespace {
TCalcRowLocks* runLocks = nullptr;
// The rowid of a table's current row (0 when there is none): its bookmark's key.
qint64 rowidOf(const tdb::Table& t)
{
    const tdb::Bookmark b = t.GetBookmark();
    return b ? b.key : 0;
}
const QString kRowTables[3] = {QStringLiteral("tblAssets"), QStringLiteral("tblDisposals"),
                               QStringLiteral("tblAdjustments")};
} // namespace

TCalcRowLocks::TCalcRowLocks(TZelqData& d)
    : m_client(d.absTblClient), m_assets(d.absTblAssets), m_disposals(d.absTblDisposals),
      m_adjustments(d.absTblAdjustments), m_clientError(m_client.OnEditError), m_assetError(m_assets.OnEditError),
      m_disposalError(m_disposals.OnEditError), m_adjustmentError(m_adjustments.OnEditError)
{
    // One wait for the whole run, as long as a write waits for the file.
    auto waited = std::make_shared<QElapsedTimer>();
    const int limit = d.absCompanyDB.BusyTimeout();
    tdb::DataSetErrorEvent previous = m_clientError;
    m_client.OnEditError = [waited, limit, previous](tdb::DataSet& ds, const std::exception& e, tdb::DataAction& action) {
        if (!IsRowLockedByOther(e)) {
            if (previous)
                previous(ds, e, action);
            return;
        }
        if (!waited->isValid()) {
            waited->start();
            Host().DisplayStatus(QStringLiteral("Waiting for another user to finish with the company's setup"));
        }
        if (waited->elapsed() >= limit)
            throw ECalcRunError(QStringLiteral("The company's setup is locked: another user is changing it. "
                                               "Calculate again when they have saved it."));
        QThread::msleep(20);
        MessageService().ProcessMessages();
        action = tdb::DataAction::Retry;
    };
    // The assets' and their rows' locks are never asked about: the run holds the rows of every
    // asset it writes, and leaves out those it cannot take.
    for (auto [table, kept] : {std::pair{&m_assets, &m_assetError}, std::pair{&m_disposals, &m_disposalError},
                               std::pair{&m_adjustments, &m_adjustmentError}}) {
        previous = *kept;
        table->OnEditError = [previous](tdb::DataSet& ds, const std::exception& e, tdb::DataAction& action) {
            if (IsRowLockedByOther(e)) {
                action = tdb::DataAction::Fail;
                return;
            }
            if (previous)
                previous(ds, e, action);
        };
    }

    // The outermost guard holds the run's rows.
    if (runLocks)
        return;
    m_holds = true;
    runLocks = this;
    tdb::Database& db = d.absCompanyDB;
    tdb::LockFile* locks = db.Locks();
    if (!locks || db.IsReadOnly() || locks->HoldsExclusivePresence())
        return;
    bool all = true;
    for (int t = 0; t < 3; ++t)
        all = (m_all[t] = locks->LockAllRows(kRowTables[t])) && all;
    if (!all)
        m_locks = locks;
}

TCalcRowLocks::~TCalcRowLocks()
{
    m_client.OnEditError = m_clientError;
    m_assets.OnEditError = m_assetError;
    m_disposals.OnEditError = m_disposalError;
    m_adjustments.OnEditError = m_adjustmentError;
    if (!m_holds)
        return;
    runLocks = nullptr;
    if (tdb::LockFile* locks = m_assets.GetDatabase() ? m_assets.GetDatabase()->Locks() : nullptr) {
        for (const auto& [t, rowid] : m_held)
            locks->UnlockRow(kRowTables[t], rowid);
        for (int t = 0; t < 3; ++t)
            if (m_all[t])
                locks->UnlockAllRows(kRowTables[t]);
    }
}

TCalcRowLocks* TCalcRowLocks::Run() { return runLocks; }

void TCalcRowLocks::readOwnedRows()
{
    if (m_ownedRead)
        return;
    m_ownedRead = true;
    tdb::Database& db = *m_assets.GetDatabase();
    for (int t = 0; t < 2; ++t) {
        tdb::Statement st(db, QStringLiteral("select rowid, Asset_ID from ") + kRowTables[t + 1] +
                                  QStringLiteral(" order by rowid"));
        while (st.Step())
            m_owned[t][RowOwnerKey(st.Value(1).toString())].append(st.Int64(0));
    }
}

void TCalcRowLocks::leaveOut(qint64 rowid, const QString& id, bool reportColumnsOnly, THeldRows held)
{
    m_leftOut.insert(rowid);
    SkipAssetSavedByOther(id, reportColumnsOnly, held);
}

bool TCalcRowLocks::LeftOut(tdb::Table& assets)
{
    if (!m_locks)
        return false;
    const qint64 rowid = rowidOf(assets);
    if (rowid <= 0 || m_admitted.contains(rowid))
        return false;
    if (m_leftOut.contains(rowid))
        return true;
    if (m_all[0] || !assets.CurrentRowLockedByOther())
        return false;
    leaveOut(rowid, assets.FieldByName(QStringLiteral("ASSET_ID")).AsString(), false, THeldRows::Asset);
    return true;
}

bool TCalcRowLocks::Admit(tdb::Table& assets, bool reportColumnsOnly)
{
    if (!m_locks)
        return true;
    const qint64 rowid = rowidOf(assets);
    if (rowid <= 0 || m_admitted.contains(rowid))
        return true;
    if (m_leftOut.contains(rowid))
        return false;
    const QString id = assets.FieldByName(QStringLiteral("ASSET_ID")).AsString();
    const size_t taken = m_held.size();
    auto take = [&](int t, qint64 row) {
        if (m_all[t])
            return true;
        if (!m_locks->LockRow(kRowTables[t], row))
            return false;
        m_held.emplace_back(t, row);
        return true;
    };
    THeldRows held = THeldRows::Asset;
    bool ok = take(0, rowid);
    if (ok && !(m_all[1] && m_all[2])) {
        readOwnedRows();
        const QString key = RowOwnerKey(id);
        for (int t = 0; t < 2 && ok; ++t) {
            const auto it = m_owned[t].constFind(key);
            if (it == m_owned[t].constEnd())
                continue;
            for (const qint64 row : *it)
                if (!take(t + 1, row)) {
                    ok = false;
                    held = t == 0 ? THeldRows::Disposal : THeldRows::Adjustment;
                    break;
                }
        }
    }
    if (!ok) {
        while (m_held.size() > taken) {
            m_locks->UnlockRow(kRowTables[m_held.back().first], m_held.back().second);
            m_held.pop_back();
        }
        leaveOut(rowid, id, reportColumnsOnly, held);
        return false;
    }
    m_admitted.insert(rowid);
    return true;
}

std::uint16_t TZelqData::FindMethod(const QString& M)
{
    return std::uint16_t(MethodSlot(M));
}

bool TZelqData::Included() const
{
    const TAssetFieldRefs& r = AssetFields();
    const QString c = r.TAX_CLASS ? r.TAX_CLASS->AsString() : QString();
    for (const char* x : {"RR", "NR", "RGB", "ADR", "LM"})
        if (c.compare(QLatin1String(x), Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

long double TZelqData::Convention(const QString& ConventionId, std::uint16_t Fym, std::uint16_t M) const
{
    const TAssetFieldRefs& r = AssetFields();
    if (ConventionId.isEmpty() && r.AGROUP && SameCode(r.AGROUP->AsString(), "proJection"))
        return 1.5L;
    const QString code = TidyCode(ConventionId);
    const int fm = FiscalMonthOf(Fym, M);
    if (SameCode(code, "MQ") || SameCode(code, "FMQ")) {
        if (fm <= 3)
            return 2.875L;
        if (fm <= 6)
            return 3.625L;
        if (fm <= 9)
            return 4.375L;
        return 5.125L;
    }
    if (SameCode(code, "HY") || SameCode(code, "FHY"))
        return 1.5L;
    const long double r6 = std::floor((12 - fm + 0.5L) / 12 * 1000000.0L + 0.5L);
    return 6 + r6 / 1000000.0L;
}

int TZelqData::RateTableNumber(int MethodNo, const QString& ConvCode, int Fym, int ServMonth, const QDate& ServDate,
                               double Life) const
{
    const int T = int(Convention(ConvCode, std::uint16_t(Fym), std::uint16_t(ServMonth)));  // truncated
    static const QDate may12(1993, 5, 12), jan1994(1994, 1, 1);
    switch (MethodNo) {
    case 1: case 9: case 14: case 21: case 27: case 28: case 33: case 40: case 44: case 47: case 88:
        return T;
    case 2: case 7: case 10: case 22: case 29: case 45: case 48: case 89:
        return T + 13;
    case 3: case 11: case 20: case 23: case 30: case 39: case 46: case 49: case 90:
        return T + 7;
    case 4: case 17: case 36: case 43:
        return 6;
    case 5: case 13: case 16: case 25: case 32: case 35: case 42:
        if (ServDate > may12 && ServDate < jan1994 && Life == 31.5)
            return 7;
        return ServDate > may12 ? 36 : 7;
    case 8: case 18: case 19: case 26: case 37: case 38:
        return Life == 31.5 ? 7 : T + 7;
    case 53: return 19;
    case 54: return 23;
    case 55: return 22;
    case 56: return 24;
    case 58: case 62: case 72: return 29;
    case 59: case 64: case 73: return 33;
    case 60: return 26;
    case 61: return 25;
    case 63: return 28;
    case 65: case 68: return 32;
    case 66: return 27;
    case 67: return 31;
    case 70: return 20;
    case 71: return 21;
    case 74: return 30;
    case 76: return 34;
    case 77: return 35;
    default:
        return 0;
    }
}

int TZelqData::RecoveryYearOf(int Year, const QDate& ServDate, int Fym, int Fyd)
{
    const int SY = ServDate.year(), SM = ServDate.month(), SD = ServDate.day();
    if (Fym == 12)
        return Year - SY + 1;
    const bool afterEnd = SM > Fym || (SM == Fym && SD > Fyd);
    if ((SY == Year && afterEnd) || (SY == Year + 1 && SM < Fym) || (SY == Year + 1 && SM <= Fym && SD <= Fyd))
        return 1;
    return afterEnd ? Year + 1 - SY : Year + 2 - SY;
}

void TZelqData::LookupBookRate(int TableNo, double Life, int RecYear, int ServMonth, int Book)
{
    const TCalcRunState& run = *fCalcRun;
    if (kbmTblTable.Active())
        kbmTblTable.CheckBrowseMode();
    static const int byMonth[] = {6, 7, 13, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 35, 36};
    const bool monthKey = std::find(std::begin(byMonth), std::end(byMonth), TableNo) != std::end(byMonth);
    const double key = monthKey ? double(FiscalMonthOf(run.fm, ServMonth)) : Life;
    double rate = 0;
    quint64 keyBits = 0;
    std::memcpy(&keyBits, &key, sizeof keyBits);
    const size_t at = size_t(quint64(TableNo) * 131 + quint64(RecYear) * 17 + (keyBits ^ (keyBits >> 29))) %
                      std::size(run.rates);
    TCalcRunState::TRateSlot& slot = fCalcRun->rates[at];
    bool found = false;
    if (slot.used && slot.count == kbmTblTable.ChangeCount() && kbmTblTable.Active() && slot.table == TableNo &&
        slot.year == RecYear && slot.key == key) {
        found = slot.found;
        rate = slot.rate;
    } else {
        found = TTablesRateLookup(*this).FindRate(TableNo, key, RecYear, rate);
        if (kbmTblTable.Active())
            slot = {kbmTblTable.ChangeCount(), true, found, TableNo, RecYear, key, rate};
    }
    if (found) {
        TRate = rate / 100.0;
        return;
    }
    const TAssetFieldRefs& r = AssetFields();
    const QString lp = r.LIST_PROP ? r.LIST_PROP->AsString().toUpper() : QString();
    const bool disposed = r.DISP_DATE && DateIsSet(FieldDate(*r.DISP_DATE));
    if (lp != QLatin1String("A") && lp != QLatin1String("T") && Book <= 2 && !disposed && Life >= RecYear) {
        ShowAppMessage(QStringLiteral("No matching table found for Asset Id ") + r.ASSET_ID->AsString() +
                           QStringLiteral("\rIn ") + QLatin1String(BookNames[Book - 1]) +
                           QStringLiteral(" Book\rThe current rate will be set to 0"),
                       MB_ICONINFORMATION, true);
        TRate = 0;
    } else {
        TRate = 1;
    }
}

void TZelqData::PerBookLoop(bool AProjectionReport, bool AIsFinalYearOfLoop, int iBook)
{
    TCalcRunState& run = *fCalcRun;
    const TAssetFieldRefs& r = AssetFields();
    const QDate serv = assetServDate();
    if (!DateIsSet(serv))
        return;   // never calculated without a service date
    // The year's text is the same for every asset of the year: built once, then shared.
    static int calcDateYear = -1;
    static QString calcDateText;
    if (calcDateYear != Cy) {
        calcDateText = QString::number(Cy);
        calcDateYear = Cy;
    }
    CalcDate = calcDateText;
    // The mid-quarter test below compares the asset's fiscal year with the run's year.
    CalcRunFlags.Cy = Cy;
    CalcFullRecordLocked(1, false);

    const bool inSY1 = run.sy1 && run.st1 <= serv && serv <= run.en1;
    const bool inSY2 = run.sy2 && run.st2 <= serv && serv <= run.en2;
    const bool locked = r.LOCKRECORD && r.LOCKRECORD->AsBoolean();
    if (AIsFinalYearOfLoop && !locked && !inSY1 && !inSY2)
        CalcConvention(run.convYear, run.convAnswered);

    // A fiscal year numbered by the calendar year it ends in is counted from the year it begins in.
    CalcRunFlags._ShortYr = _ShortYr;
    const int recYear = RecoveryYearOf(run.fm == 12 ? Cy : Cy - TaxYearShiftOfYear(Cy), serv, run.fm, run.fd);
    if (!AProjectionReport) {
        if (_ShortYr && Cy == run.syYear && serv < run.syStart) {
            const long double n = RoundHalfEven(run.syLen / 30.0L + 0.4999L);
            _SYRate = n / 12;
        } else {
            _SYRate = 1;
        }
    }

    const int servMonth = serv.month();
    const int first = iBook < 0 ? 1 : iBook + 1;
    const int last = iBook < 0 ? BookCount : iBook + 1;
    // The book's method, life and convention as the book's calculation reads them again: through
    // the engine's row, which keeps them, when it is the row over these references. They are
    // mostly the asset's first reads of these columns.
    const TFieldRefsRow* row = CalcFieldRefsRow && CalcAssetRow == CalcFieldRefsRow
                                   ? CalcFieldRefsRow
                                   : dynamic_cast<const TFieldRefsRow*>(CalcAssetRow);
    const auto textOf = [&](const Field* f, TBookCol prefix, int b) {
        if (row && (f->DataType() == tdb::FieldType::String || f->DataType() == tdb::FieldType::Memo) &&
            row->FieldAt(CalcColumnOf(prefix, b)) == f && f->GetDataSet()->Active())
            return row->FirstTextAt(CalcColumnOf(prefix, b));
        return FieldText(*f);
    };
    const auto numberOf = [&](const Field* f, TBookCol prefix, int b) {
        const tdb::FieldType t = f->DataType();
        const bool plainNumber = t != tdb::FieldType::Date && t != tdb::FieldType::DateTime &&
                                 t != tdb::FieldType::String && t != tdb::FieldType::Memo &&
                                 t != tdb::FieldType::Boolean;
        if (row && plainNumber && row->FieldAt(CalcColumnOf(prefix, b)) == f &&
            f->GetDataSet()->Active())
            return row->FirstNumberAt(CalcColumnOf(prefix, b));
        return f->AsFloat();
    };
    for (int b = first; b <= last && b <= BookCount; ++b) {
        CurrentBook = b;
        const QString method = textOf(r.METHOD_[b - 1], TBookCol::METHOD_, b);
        const double life = numberOf(r.LIFE_[b - 1], TBookCol::LIFE_, b);
        const bool allowed = run.bookOn[b - 1] || (AProjectionReport && (b == 3 || b == 5));
        if (IsBlank(method) || !allowed || life <= 0)
            continue;
        const int M = FindMethod(method);
        if (M == NoCalculation) {
            // A code the method table does not hold computes nothing: the user hears of it.
            const QString id = r.ASSET_ID ? r.ASSET_ID->AsString().trimmed() : QString();
            static const char* const books[6] = {"Tax", "Amt", "Fin", "Ace", "State", "Other"};
            AddCalcWarning(QStringLiteral("Asset ") + id + QStringLiteral(": the depreciation method \"") +
                               method.trimmed() + QStringLiteral("\" of the ") + QLatin1String(books[b - 1]) +
                               QStringLiteral(" book is not a valid method; the book was not calculated."),
                           id);
        }
        const QString conv = TidyCode(textOf(r.CONVID_[b - 1], TBookCol::CONVID_, b));
        const int table = RateTableNumber(M, conv, run.fm, servMonth, serv, life);
        if (table != 0)
            LookupBookRate(table, life, recYear, servMonth, b);

        CalcContext.TRate = TRate;
        CalcContext._SYRate = _SYRate;
        CalcContext._ShortYrGroup = _ShortYrGroup;
        CalcRunFlags.Cy = Cy;
        CalcRunFlags._ShortYr = _ShortYr;
        CalcRunFlags.IsLastCalculatedYear = IsLastCalculatedYear;
        CalcBook(Cy, AProjectionReport);
        TRate = CalcContext.TRate;
    }
}

void TZelqData::CalcLong(bool AProjectionReport, bool Calc1, bool AIsFinalYearOfLoop, int iBook, bool DoPartials)
{
    (void)Calc1;
    Table& a = absTblAssets;
    Table& c = absTblClient;
    const bool rep = AProjectionReport;

    // A changed first year clears the accumulated amounts first; when the flag is still
    // set afterwards (the clearing was declined) the run ends.
    if (!rep && RowFlag(c, "NEW_1ST_YR")) {
        ClearAccum(false);
        if (RowFlag(c, "NEW_1ST_YR"))
            return;
    }

    TCalcRunState run;
    run.report = rep;
    run.iBook = iBook;
    run.finalYearOfLoop = AIsFinalYearOfLoop;
    run.doPartials = DoPartials;
    struct RunGuard {
        TCalcRunState*& slot; TCalcRunState* prev;
        ~RunGuard() { slot = prev; }
    } runGuard{fCalcRun, fCalcRun};
    fCalcRun = &run;
    TEngineRowsGuard engineRows(*this);

    const bool savedCollect = CollectWarnings;
    const bool savedShift = FiscalMonthShift;
    TProgress progress;
    bool openedTables = false;
    const QString disposalsIndex = absTblDisposals.IndexName(), disposalsFields = absTblDisposals.IndexFieldNames();
    const QString adjustmentsIndex = absTblAdjustments.IndexName(),
                  adjustmentsFields = absTblAdjustments.IndexFieldNames();
    bool rowsOrdered = false;
    auto restoreRowTables = [&] {
        if (!rowsOrdered)
            return;
        int k = 0;
        for (auto [t, name, fields] : {std::tuple{&absTblDisposals, disposalsIndex, disposalsFields},
                                       std::tuple{&absTblAdjustments, adjustmentsIndex, adjustmentsFields}}) {
            const int i = k++;
            if (run.rowFilterSet[i]) {
                run.rowFilterSet[i] = false;
                t->SetFiltered(false);
                t->OnFilterRecord = run.keptFilterRecord[i];
                t->Filter = run.keptFilter[i];
                t->SetFiltered(run.keptFiltered[i]);
            }
            if (!t->Active())
                continue;
            t->CancelRange();
            if (!name.isEmpty())
                t->SetIndexName(name);
            else
                t->SetIndexFieldNames(fields);
        }
    };
    auto finish = [&] {
        if (openedTables)
            CloseTablesDB();
        progress.hide();
    };

    // No grid or detail query follows the walk row by row; they catch up at the end. A row
    // whose figures come out as they were is not written again. The asset rows are read
    // with the columns the calculation looks at, not all of them.
    struct ControlsOff {
        std::vector<tdb::DataSet*> sets;
        tdb::DataSet* narrow = nullptr;
        ~ControlsOff()
        {
            if (narrow)
                narrow->EndNarrowReads();
            for (tdb::DataSet* ds : sets) {
                ds->EndChangedValuesOnly();
                ds->EnableControls();
            }
        }
    } controlsOff;
    if (!rep) {
        for (tdb::DataSet* ds : {static_cast<tdb::DataSet*>(&a), static_cast<tdb::DataSet*>(&c),
                                 static_cast<tdb::DataSet*>(&absTblDisposals), static_cast<tdb::DataSet*>(&absTblAdjustments)}) {
            ds->DisableControls();
            ds->BeginChangedValuesOnly();
            controlsOff.sets.push_back(ds);
        }
        a.BeginNarrowReads();
        controlsOff.narrow = &a;
    }

    std::optional<TCalcRowLocks> rowLocks;
    if (!rep)
        rowLocks.emplace(*this);
    TCalcRowLocks* const heldRows = rep ? nullptr : TCalcRowLocks::Run();

    // The walk edits every asset inside its write transaction: their row locks are taken at
    // once (released after the transaction ends), unless another user holds one of them.
    struct AllRows {
        Table* t = nullptr;
        ~AllRows() { if (t) t->UnlockAllRows(); }
    } allAssetRows, allDisposalRows, allAdjustmentRows;

    // Anything posted belongs to one transaction (a savepoint inside the caller's).
    std::optional<tdb::Transaction> tx;
    if (!rep || DoPartials)
        tx.emplace(absCompanyDB);
    if (!rep && a.Active() && a.LockAllRows())
        allAssetRows.t = &a;
    // So are the partial-disposal and adjustment rows the walk splits and recalculates.
    for (auto [rows, held] : {std::pair{&absTblDisposals, &allDisposalRows}, std::pair{&absTblAdjustments, &allAdjustmentRows}})
        if (!rep && rows->Active() && rows->LockAllRows())
            held->t = rows;

    try {
        if (!rep) {
            a.First();
            CollectWarnings = true;
            progress.show();
        }
        // What the run reads of the company row.
        const int yearUsed = RowYear(c, "YEAR_USED");
        run.calcYr1 = RowYear(c, "CALCYR1");
        run.lastYr = RowYear(c, "CALCYRLAST");
        run.sy1 = RowFlag(c, "SHORTYR");
        run.sy2 = RowFlag(c, "SHORTYR2");
        run.range1 = RowInt(c, "RANGE");
        run.range2 = RowInt(c, "RANGE2");
        run.st1 = RowDate(c, "SHORTYRST");
        run.en1 = RowDate(c, "SHORTYREN");
        run.st2 = RowDate(c, "SHORTYRST2");
        run.en2 = RowDate(c, "SHORTYREN2");
        const bool second = _ShortYrGroup > 0;
        run.syYear = RowYear(c, second ? "SHORTYEAR2" : "SHORTYEAR");
        run.syStart = second ? run.st2 : run.st1;
        run.syEnd = second ? run.en2 : run.en1;
        run.syLen = shortYearLength(c, second ? "SYLEN2" : "SYLEN", run.syStart, run.syEnd);
        const QDate fyEnd = RowDate(c, "FYR_END");
        const int baseFm = fyEnd.isValid() ? fyEnd.month() : run.fm;
        const int baseFd = fyEnd.isValid() ? fyEnd.day() : run.fd;
        static const char* const switches[6] = {"OPT_BK_TAX", "OPT_BK_AMT", "OPT_BK_FIN",
                                                "OPT_BK_ACE", "OPT_BK_ST",  "OPT_BK_OT"};
        for (int b = 0; b < 6; ++b)
            run.bookOn[b] = RowFlag(c, switches[b]);

        // A short year that changes the fiscal-year end: an asset placed in service before it
        // ends keeps the fiscal year that ended the day before it began. Judged on each asset
        // of the walk, so that the assets after the first keep their own fiscal-year end.
        auto useFiscalEndOf = [&](const QDate& serv) {
            run.fm = baseFm;
            run.fd = baseFd;
            FiscalMonthShift = savedShift;
            auto shiftTo = [&](const QDate& start) {
                const QDate d = start.addDays(-1);
                run.fm = d.month();
                run.fd = d.day();
                if (d.month() == start.month())
                    FiscalMonthShift = true;
            };
            if (!serv.isValid())
                return;
            if (run.sy1 && (run.range1 == 2 || run.range1 == 3) && serv < run.en1 && run.st1.isValid())
                shiftTo(run.st1);
            if (run.sy2 && (run.range2 == 2 || run.range2 == 3) && serv > run.en1 && serv < run.en2 &&
                run.st2.isValid())
                shiftTo(run.st2);
        };
        useFiscalEndOf(a.Active() && !a.IsEmpty() ? assetServDate() : QDate());

        c.Edit();
        if (run.calcYr1 == 1650 || run.calcYr1 == 0) {
            c.FieldByName("CALCYRLAST").SetAsDate(QDate(yearUsed, 1, 1));
            const QDate fs = RowDate(c, "FYR_START");
            c.FieldByName("CALCYR1").SetAsDate(fs);
            c.FieldByName("CALCYR2").SetAsDate(fs);
            run.lastYr = yearUsed;
        }

        const int startYear = Cy;
        const int target = std::max<int>(Cy, run.lastYr);
        run.shortYrAtStart = _ShortYr;
        const bool savedShortYr = _ShortYr;
        const long double savedSYRate = _SYRate;
        progress.total(a.Active() ? a.RecordCount() : 0);
        // The rates come from the in-memory copy of the tax tables; once it is loaded the
        // tables file (and its key derivation) is not opened again for every run. A file
        // that cannot be read ends the run before any asset is touched.
        openedTables = OpenCalcTaxTables(*this);

        // The short-year windows the per-book calculation reads.
        CalcContext._ShortYrSt = DateIsSet(run.st1) ? DateToValue(run.st1) : 0;
        CalcContext._ShortYrEn = DateIsSet(run.en1) ? DateToValue(run.en1) : 0;
        CalcContext._ShortYrSt2 = DateIsSet(run.st2) ? DateToValue(run.st2) : 0;
        CalcContext._ShortYrEn2 = DateIsSet(run.en2) ? DateToValue(run.en2) : 0;
        if (DateIsSet(run.st1) && DateIsSet(run.en1))
            CalcContext._SyLen = shortYearLength(c, "SYLEN", run.st1, run.en1);
        if (DateIsSet(run.st2) && DateIsSet(run.en2))
            CalcContext._SYLen2 = shortYearLength(c, "SYLEN2", run.st2, run.en2);

        // Which assets own rows of their own: one read instead of one per asset.
        for (auto [set, table] : {std::pair{&run.withDisposals, "tblDisposals"}, std::pair{&run.withAdjustments, "tblAdjustments"}})
            for (const QVariantList& row :
                 absCompanyDB.Rows(QStringLiteral("select distinct Asset_ID from ") + QLatin1String(table))) {
                const QString id = row.value(0).toString();
                (*set)[RowOwnerKey(id)].append(id);
            }
        for (auto [ids, table] : {std::pair{&run.disposalRowids, "tblDisposals"}, std::pair{&run.adjustmentRowids, "tblAdjustments"}}) {
            tdb::Statement st(absCompanyDB, QStringLiteral("select rowid, Asset_ID from ") + QLatin1String(table) +
                                                QStringLiteral(" order by rowid"));
            while (st.Step())
                (*ids)[RowOwnerKey(st.Value(1).toString())].append(st.Int64(0));
        }
        for (Table* t : {&absTblDisposals, &absTblAdjustments})
            if (t->Active()) {
                t->SetIndexFieldNames(QStringLiteral("Asset_ID"));
                rowsOrdered = true;
            }

        // The year before the run's year is calculated again with its partial disposals only
        // when it is one of the company's calculation columns, whose figures the books
        // recalculate in place; any earlier year would add its deduction to the accumulated
        // amount once more at every run.
        auto recalculatedInPlace = [&](int year) {
            const int y1 = RowYear(c, "CALCYR1"), y2 = RowYear(c, "CALCYR2");
            return year == y1 || (year == y2 && y1 != y2 && !_ShortYr);
        };

        const TAssetFieldRefs& r = AssetFields();
        const bool canWalk = a.Active() && !a.IsEmpty();
        QElapsedTimer pumpClock;
        while (canWalk && !(!rep && a.Eof())) {
            // The asset's first year of this walk (a later start year below is still its first).
            const bool firstOfAsset = Cy == startYear;
            if (!rep && firstOfAsset && heldRows && heldRows->LeftOut(a)) {
                // Another user is saving this asset, and the save waits for this run to end,
                // or the run left it out in an earlier year: the run leaves the asset as it
                // was and says so.
                progress.step();
                a.Next();
                if (!a.Eof())
                    Cy = std::uint16_t(startYear);
                continue;
            }
            const QDate serv = assetServDate();
            const bool undated = !DateIsSet(serv);
            if (!rep) {
                // Undated assets are judged on a date ten years after acquisition, never stored.
                const Field* acq = undated ? a.FindField(QStringLiteral("Acquired")) : nullptr;
                const QDate probe = undated ? (acq && FieldDate(*acq).isValid() ? FieldDate(*acq).addMonths(120) : QDate()) : serv;
                CalcRunFlags._ShortYr = _ShortYr;
                auto placedAfter = [&](int year) {
                    TDateValue fyS, fyE;
                    FiscalYearDates(year, fyS, fyE);
                    return probe.isValid() && DateToValue(probe) > fyE;
                };
                // An asset placed in service after this year starts with the year it enters
                // service, when the run reaches that year; otherwise it is left out.
                if (placedAfter(Cy)) {
                    int y = Cy;
                    while (y < target && placedAfter(y))
                        ++y;
                    if (placedAfter(y)) {
                        a.Next();
                        continue;
                    }
                    // Its first year is asked about as any asset's first year of the run.
                    Cy = std::uint16_t(y);
                    _ShortYr = false;
                    _SYRate = 1;
                }
                progress.step();
                // The window stays alive with events pumped every 50 ms; pumping them for
                // every asset costs more than the asset's calculation.
                if (!pumpClock.isValid() || pumpClock.elapsed() >= 50) {
                    MessageService().ProcessMessages();
                    pumpClock.start();
                }
            }
            if (undated) {
                // Nothing of an undated asset is calculated or written.
                if (!rep)
                    Cy = std::uint16_t(target);
            } else {
                if (!rep && firstOfAsset && heldRows && !heldRows->Admit(a)) {
                    // Another user took the asset's lock since it was looked at, or holds one
                    // of its partial-disposal or adjustment rows: left out as above, never the
                    // whole run. Taken, the asset and its rows stay the run's to its end.
                    _ShortYr = savedShortYr;
                    _SYRate = savedSYRate;
                    a.Next();
                    if (!a.Eof())
                        Cy = std::uint16_t(startYear);
                    continue;
                }
                ensureEdit(&a);
                ensureEdit(refsRow());
                useFiscalEndOf(serv);
                const double fiscalYr = r.FISCALYR->AsFloat();
                if (fiscalYr <= target && !(_ShortYr && serv > run.syEnd)) {
                    PreparePartialRows(false);
                    PreparePartialRows(true);
                    int from = Cy, to = Cy;
                    if (IsPartialRecalculationNeeded) {
                        if (Cy < run.lastYr)
                            to = run.lastYr;
                        else if (recalculatedInPlace(Cy - 1))
                            from = Cy - 1;
                    }
                    const std::uint16_t keptCy = Cy;
                    for (int y = from; y <= to; ++y) {
                        Cy = std::uint16_t(y);
                        ensureEdit(&a);
                        PerBookLoop(rep, AIsFinalYearOfLoop, iBook);
                        if (!rep)
                            a.Post();
                        if (!rep || DoPartials)
                            CalcPartialRows(rep, AIsFinalYearOfLoop, iBook);
                    }
                    Cy = keptCy;
                }
            }
            if (Cy == target) {
                if (!rep) {
                    _ShortYr = savedShortYr;
                    _SYRate = savedSYRate;
                    if (editing(c))
                        c.Post();
                    a.Next();
                    if (!a.Eof())
                        Cy = std::uint16_t(startYear);
                }
                FinalCalcYear = true;
            } else {
                _ShortYr = false;
                _SYRate = 1;
                Cy = std::uint16_t(Cy + 1);
                FinalCalcYear = false;
            }
            if (rep)
                break;
        }

        // The company's calculation years follow the year the walk ended on: a full run
        // calculated its assets up to the target year, whichever row came last.
        if (!rep && canWalk)
            Cy = std::uint16_t(target);
        ensureEdit(&c);
        if (Cy > run.calcYr1) {
            c.FieldByName("CALCYR2").SetValue(c.FieldByName("CALCYR1").Value());
            c.FieldByName("CALCYR1").SetAsDate(QDate(Cy, 1, 1));
        } else if (run.shortYrAtStart) {
            c.FieldByName("CALCYR2").SetAsDate(QDate(run.syYear, 1, 1));
        }
        c.FieldByName("CALCYRLAST").SetAsDate(QDate(Cy, 1, 1));
        c.FieldByName("RECALC").SetAsBoolean(false);
        FiscalMonthShift = savedShift;
        if (!rep) {
            c.Post();
            CollectWarnings = savedCollect;
        }
        restoreRowTables();
        if (tx)
            tx->Commit();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        try {
            if (run.partialsAssigned)
                AssignFields(nullptr);
            for (tdb::DataSet* ds : {static_cast<tdb::DataSet*>(&absTblDisposals), static_cast<tdb::DataSet*>(&absTblAdjustments)})
                cancelEdit(ds);
            if (!rep || tx) {
                cancelEdit(&a);
                cancelEdit(&c);
            }
            if (tx) {
                tx->Rollback();
                // The datasets show the file again as it is.
                for (Table* t : {&a, &c, &absTblDisposals, &absTblAdjustments})
                    if (t->Active())
                        t->Refresh();
            }
            restoreRowTables();
        } catch (...) {
            // The first error is the one to report.
        }
        FiscalMonthShift = savedShift;
        if (!rep)
            CollectWarnings = savedCollect;
        finish();
        if (tx)
            throw ECalcRunError(CalcErrorText(error) +
                                QStringLiteral("\r\rNothing of this calculation was saved: the company file is as it was before."));
        std::rethrow_exception(error);
    }
    finish();
}

void TZelqData::CalcFull(bool Prj, bool Calc1, bool DoPartials, int iBook)
{
    Table& c = absTblClient;
    // A short year is prepared in the company row's edit buffer, which moves the calculation
    // years past it; the year the latest full-year column belongs to is read from the file
    // before that edit is posted.
    struct LatestColumn {
        ~LatestColumn() { SetShortYearLatestColumnYear(0); }
    } latestColumn;
    if (_ShortYr && !Prj) {
        const QVariant v = absCompanyDB.ScalarValue(QStringLiteral("select CALCYR1 from tblClient"));
        QDate d = v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime
                      ? v.toDate()
                      : QDate::fromString(v.toString().left(10), Qt::ISODate);
        SetShortYearLatestColumnYear(DateIsSet(d) ? d.year() : 0);
    }
    if (!Prj)
        c.CheckBrowseMode();
    if (_ShortYr && !Prj) {
        if (_ShortYrGroup == 0)
            Cy = std::uint16_t(RowYear(c, "SHORTYEAR"));
        else if (_ShortYrGroup == 1)
            Cy = std::uint16_t(RowYear(c, "SHORTYEAR2"));
    } else if (!Calc1) {
        Cy = std::uint16_t(RowYear(c, "CALCYRLAST"));
    }
    CalcLong(Prj, Calc1, false, iBook, DoPartials);
}

double TZelqData::CalcOne(const QString& AssetId, int CalcYr, std::uint8_t PostingMonth, int Divi, const QString& vMet,
                          int iBook, int AReportType)
{
    Table& a = absTblAssets;
    Table& c = absTblClient;
    const TAssetFieldRefs& r = AssetFields();
    double result = 0;
    try {
        if (!r.ASSET_ID || r.ASSET_ID->AsString() != AssetId) {
            if (!a.Locate(QStringLiteral("ASSET_ID"), AssetId, {.caseInsensitive = true}))
                throw EEngineError(QStringLiteral("ERROR: \"") + AssetId + QStringLiteral("\" Asset Id not found!"));
        }
        ensureEdit(refsRow());
        ensureEdit(&a);
        ensureEdit(&c);
        const QDate serv = assetServDate();
        const QDate fyEnd = RowDate(c, "FYR_END");
        int fym = fyEnd.isValid() ? fyEnd.month() : 12;
        if (serv.isValid()) {
            const int range1 = RowInt(c, "RANGE"), range2 = RowInt(c, "RANGE2");
            const QDate st1 = RowDate(c, "SHORTYRST"), en1 = RowDate(c, "SHORTYREN");
            const QDate st2 = RowDate(c, "SHORTYRST2"), en2 = RowDate(c, "SHORTYREN2");
            if (RowFlag(c, "SHORTYR") && (range1 == 2 || range1 == 3) && serv < en1 && st1.isValid())
                fym = st1.addDays(-1).month();
            if (RowFlag(c, "SHORTYR2") && (range2 == 2 || range2 == 3) && serv > en1 && serv < en2 && st2.isValid())
                fym = st2.addDays(-1).month();
        }
        const QDate disp = r.DISP_DATE ? FieldDate(*r.DISP_DATE) : QDate();
        const int dispMonth = DateIsSet(disp) ? disp.month() : 0;

        CalcDate = QString::number(CalcYr);
        Cy = std::uint16_t(CalcYr);
        ManualDedMonth = (vMet.compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0 &&
                          PostingMonth < FiscalMonthOf(fym, dispMonth))
                             ? 0
                             : PostingMonth;
        if (iBook >= 0)
            CurrentBook = iBook + 1;
        const int book = std::clamp(CurrentBook, 1, BookCount);
        double keptAccum = 0;
        if (AReportType == 12)
            keptAccum = r.ACCUM_[book - 1]->AsFloat();
        else if (r.DISP_DATE)
            r.DISP_DATE->Clear();
        _SYRate = 1;
        CalcFull(true, true, false, iBook);
        if (AReportType == 12)
            r.ACCUM_[book - 1]->SetAsFloat(keptAccum);
        const double value =
            CalcYr == RowYear(c, "CALCYR1") ? r.DED1_[book - 1]->AsFloat() : r.DED2_[book - 1]->AsFloat();
        if (ManualDedMonth != 0) {
            result = value;
        } else {
            if (Divi == 0)
                throw EEngineError(QStringLiteral("Division by zero"));
            result = RoundMoney(value / Divi).ToDouble();
        }
    } catch (...) {
        result = 0;
        ShowAppMessage(CalcErrorText(std::current_exception()), MB_ICONWARNING, true);
    }
    ManualDedMonth = 0;
    try {
        cancelEdit(&c);
        if (AReportType != 12) {
            cancelEdit(&a);
            cancelEdit(refsRow());
        }
    } catch (...) {
    }
    return result;
}
