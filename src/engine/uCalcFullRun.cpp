// Calculating a company for a range of full years: the proposal and check of the
// years, the run itself (totals, every year, report fields, adjustment schedules,
// warnings file) and the book switches kept around it.
#include "app/uConstants.h"
#include "engine/AssetCalc.h"
#include "engine/uCalcCore.h"
#include "engine/uCalcDriverRows.h"
#include "engine/uCalcDriverRun.h"
#include "engine/uTaxYear.h"
#include "engine/uCalcTaxTables.h"
#include "engine/uOzraConst.h"
#include "store/uAppData.h"
#include "store/uMainHost.h"
#include "store/uMessageService.h"
#include "store/uMiscUtils.h"
#include "store/uBatchChecks.h"

#include <QDir>

#include <optional>

namespace {

// CalcFullYears puts this sentence after the text of a failed run's error. It looks at the end of
// the text first, so an error that already carries the sentence does not get it twice.
const QString kNothingSaved =
    QStringLiteral("Nothing of this calculation was saved: the company file is as it was before.");

bool Editing(const tdb::DataSet& ds)
{
    return ds.State() == tdb::DataSetState::Edit || ds.State() == tdb::DataSetState::Insert;
}

// An empty date and the 1650 "never set" date both come back as 0, so a caller can compare day
// numbers without testing for 1650.
TDateValue DateValueOf(tdb::Table& c, const char* name)
{
    const QDate d = RowDate(c, name);
    return DateIsSet(d) ? DateToValue(d) : 0;
}

// The asset record rules stay detached while the years are calculated. The totals
// pass attaches them again when it ends, so the bracket can be taken up again.
class TRulesDetached
{
public:
    explicit TRulesDetached(TZelqData& d) : m_d(d) { m_d.DisableCons(false); }
    // A destructor must not throw: while another error is unwinding the stack, a second one would
    // end the program. That is why a failure to attach the rules is swallowed here, and why the
    // successful run calls Reattach itself first.
    ~TRulesDetached()
    {
        try {
            Reattach();
        } catch (...) {
            // The run's own error is the one to report.
        }
    }
    TRulesDetached(const TRulesDetached&) = delete;
    TRulesDetached& operator=(const TRulesDetached&) = delete;
    // Does nothing when the rules are still detached, so it can follow the totals pass whether or
    // not that pass attached them.
    void Again()
    {
        if (!m_d.ConsDisabled())
            m_d.DisableCons(false);
    }
    // Tests the state first, so an explicit call followed by the destructor attaches the rules
    // once.
    void Reattach()
    {
        if (m_d.ConsDisabled())
            m_d.EnableCons(false);
    }

private:
    TZelqData& m_d;
};

// The warnings of the totals pass are collected; collecting ends with it, whatever happens.
struct TCollectDuringTotals
{
    TCollectDuringTotals() { CollectWarnings = true; }
    // The flag is set to false, not back to what it was before, so two of these brackets cannot be
    // nested.
    ~TCollectDuringTotals() { CollectWarnings = false; }
    TCollectDuringTotals(const TCollectDuringTotals&) = delete;
    TCollectDuringTotals& operator=(const TCollectDuringTotals&) = delete;
};

} // namespace

bool TZelqData::PrepareCalcFullYears()
{
    bool ok = true;
    try {
        OpenCalcTaxTables(*this);
    } catch (const ECalcRunError& e) {
        ShowAppMessage(e.Message, MB_OK | MB_ICONERROR);
        ok = false;
    }
    // The company table is opened even when the tax tables failed to open, so it is open after a
    // false return as well.
    if (!absTblClient.Active())
        absTblClient.Open();
    if (!ok)
        return false;

    CalcRunFlags.CalcShortYear = false;
    tdb::Table& c = absTblClient;
    const QDate last = RowDate(c, "CALCYRLAST");
    // A last calculated year of 1650 means the company was never calculated; the start of its
    // fiscal year takes that place. The row is left in edit state here, and CalcFullYears posts an
    // edit still pending before its first year.
    if (last.isValid() && last.year() == 1650) {
        c.Edit();
        c.FieldByName(QStringLiteral("CALCYRLAST")).SetValue(c.FieldByName(QStringLiteral("FYR_START")).Value());
    }
    if (!absTblAssets.Active())
        absTblAssets.Open();
    if (absTblAssets.IsEmpty()) {
        ShowAppMessage(QStringLiteral("The assets table is empty.\rPlease enter one or more assets and then calculate."),
                       MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

// Reads the six switches for RestoreBookSwitches to write back later. With the table closed or
// without a row the record comes back as it was constructed, so it then says nothing about the
// company.
TZelqData::TSaveR TZelqData::SaveBookSwitches()
{
    TSaveR s;
    tdb::Table& c = absTblClient;
    if (!c.Active() || c.IsEmpty())
        return s;
    s.OPT_BK_TAX = RowFlag(c, "OPT_BK_TAX");
    s.OPT_BK_AMT = RowFlag(c, "OPT_BK_AMT");
    s.OPT_BK_FIN = RowFlag(c, "OPT_BK_FIN");
    s.OPT_BK_ACE = RowFlag(c, "OPT_BK_ACE");
    s.OPT_BK_ST = RowFlag(c, "OPT_BK_ST");
    s.OPT_BK_OT = RowFlag(c, "OPT_BK_OT");
    return s;
}

// Closes the company table at the end, so a caller that goes on reading the row must open it
// again. With the table already closed, neither the row nor BookFlags is changed.
void TZelqData::RestoreBookSwitches(const TSaveR& Saved)
{
    if (absTblTables.Active())
        absTblTables.Close();
    tdb::Table& c = absTblClient;
    if (!c.Active())
        return;
    if (!c.IsEmpty()) {
        // An edit already open is joined rather than started again, so other changes pending in
        // the row are posted together with the switches.
        if (!Editing(c))
            c.Edit();
        c.FieldByName(QStringLiteral("OPT_BK_TAX")).SetAsBoolean(Saved.OPT_BK_TAX);
        c.FieldByName(QStringLiteral("OPT_BK_AMT")).SetAsBoolean(Saved.OPT_BK_AMT);
        c.FieldByName(QStringLiteral("OPT_BK_FIN")).SetAsBoolean(Saved.OPT_BK_FIN);
        c.FieldByName(QStringLiteral("OPT_BK_ACE")).SetAsBoolean(Saved.OPT_BK_ACE);
        c.FieldByName(QStringLiteral("OPT_BK_ST")).SetAsBoolean(Saved.OPT_BK_ST);
        c.FieldByName(QStringLiteral("OPT_BK_OT")).SetAsBoolean(Saved.OPT_BK_OT);
        // The switches in memory follow the row in the same order: tax, AMT, FIN, ACE, ST, OT.
        // Changing one side alone would let the calculation and the stored row disagree about
        // which books are on.
        BookFlags = {Saved.OPT_BK_TAX, Saved.OPT_BK_AMT, Saved.OPT_BK_FIN,
                     Saved.OPT_BK_ACE, Saved.OPT_BK_ST,  Saved.OPT_BK_OT};
        c.Post();
    }
    c.Close();
}

void TZelqData::ResetFullYearShortYearContext()
{
    // These three are reset before the row is looked at, so they hold even without a company row.
    // The dates and lengths below keep their earlier values in that case.
    _SYRate = 1;
    _ShortYr = false;
    _ShortYrGroup = -1;
    tdb::Table& c = absTblClient;
    if (!c.Active() || c.IsEmpty())
        return;
    TCalcContext& x = CalcContext;
    const char* const quarters[6] = {"SYQTR2", "SYQTR3", "SYQTR4", "SYQTR22", "SYQTR32", "SYQTR42"};
    // SYQTR2 goes to slot 1 and SYQTR42 to slot 6; slot 0 is not written. A quarter without a date
    // becomes 0.
    for (int i = 0; i < 6; ++i)
        x.SYQuarterBounds[i + 1] = DateValueOf(c, quarters[i]);
    x._SyLen = int(c.FieldByName(QStringLiteral("SYLEN")).AsFloat());
    x._SYLen2 = int(c.FieldByName(QStringLiteral("SYLEN2")).AsFloat());
    x._ShortYrSt = DateValueOf(c, "SHORTYRST");
    x._ShortYrSt2 = DateValueOf(c, "SHORTYRST2");
    x._ShortYrEn = DateValueOf(c, "SHORTYREN");
    x._ShortYrEn2 = DateValueOf(c, "SHORTYREN2");
}

namespace {
// Form 4797 places a disposal by its property type and kind of disposal; one without
// them is left off the form, so the run names it.
void WarnUnclassifiedDisposals(tdb::Database& db, tdb::Table& c, int first, int last)
{
    // The period runs from the first day of the fiscal start month in the first year up to, but
    // not including, the same day after the last year. With a July start and the years 2020 to
    // 2021 it is 2020-07-01 to 2022-07-01. Without a start date January is used.
    const QDate fs = RowDate(c, "FYR_START");
    const int month = fs.isValid() ? fs.month() : 1;
    const QString from = QDate(first, month, 1).toString(Qt::ISODate);
    const QString to = QDate(last + 1, month, 1).toString(Qt::ISODate);
    // The dates are compared as ISO text, which sorts in date order. The exists test takes in
    // partial disposals while listing an asset once however many such rows it has, and the IDs are
    // matched without letter case as elsewhere. One missing type is enough to be named; expensed
    // assets are passed over.
    const auto rows = db.Rows(
        QStringLiteral("select a.ASSET_ID from tblAssets a where coalesce(a.EXPENSED, 0) = 0 and "
                       "(trim(coalesce(a.TaxPropertyType, '')) = '' or trim(coalesce(a.TaxDisposalType, '')) = '') and "
                       "((a.DISP_DATE >= :f and a.DISP_DATE < :t) or exists (select 1 from tblDisposals d where "
                       "d.Asset_ID = a.ASSET_ID collate nocase and d.Disp_Date >= :f and d.Disp_Date < :t)) "
                       "order by a.ASSET_ID"),
        {{QStringLiteral("f"), from}, {QStringLiteral("t"), to}});
    for (const QVariantList& r : rows) {
        const QString id = r.value(0).toString();
        AddCalcWarning(QStringLiteral("Asset ") + id +
                           QStringLiteral(" was disposed of without a Tax Property Type and Tax Disposal Type; "
                                          "Form 4797 does not list it."),
                       id);
    }
}
} // namespace

// Takes the later of the stored year and the tax year the current fiscal year begins. With 2021
// stored and a fiscal year that begins tax year 2022, it proposes 2022. While NEW_1ST_YR is set,
// YEAR_USED stands in for the last calculated year.
int TZelqData::ProposedCalcYear()
{
    tdb::Table& c = absTblClient;
    if (!c.Active())
        c.Open();
    const int year = RowFlag(c, "NEW_1ST_YR") ? RowYear(c, "YEAR_USED") : RowYear(c, "CALCYRLAST");
    // The number of the tax year the fiscal year in force begins.
    const QDate start = RowDate(c, "FYR_START");
    return std::max(year, start.isValid() ? TaxYearOf(c, start) : RowYear(c, "FYR_START"));
}

// Puts reversed years in order, then tests only the start year; the end may lie any number of
// years ahead. Both arguments are the caller's own variables and may come back changed.
bool TZelqData::CheckCalcYears(int& StartYear, int& EndYear, bool ShowMessage)
{
    if (EndYear < StartYear)
        std::swap(StartYear, EndYear);
    tdb::Table& c = absTblClient;
    if (!c.Active())
        c.Open();
    const int Y1 = RowYear(c, "CALCYR1");
    const int Y2 = RowYear(c, "CALCYR2");
    const int YL = RowYear(c, "CALCYRLAST");
    // With CALCYR1 2022 and CALCYR2 2021 a run may start in 2021, 2022 or 2023. A start in 2024 is
    // refused and the years come back as 2022 to 2021, a range that holds no year. A CALCYR1 of
    // 1650 means nothing was calculated yet, so any start passes.
    if (Y1 != 1650 && (StartYear < Y2 || StartYear > Y1 + 1)) {
        StartYear = Y2 + 1;
        EndYear = Y2;
        if (ShowMessage)
            ShowAppMessage(QStringLiteral("You can not skip years. Last calculation year was ") + QString::number(YL) +
                               QStringLiteral(".") + QStringLiteral("\r") + QStringLiteral("You may calculate for ") +
                               QString::number(Y2) + QStringLiteral(", ") + QString::number(Y1) +
                               QStringLiteral(" or ") + QString::number(Y1 + 1),
                           MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

// Returns false only when the years are refused; a run that fails throws. Totals, years, report
// fields and schedules go into one transaction, so either all of them are stored or none.
bool TZelqData::CalcFullYears(int& StartYear, int& EndYear, const std::function<void(bool)>& DialogControls)
{
    // Answers left from an earlier run are cleared before the years are checked, so a refused run
    // clears them too.
    AskedConvertToMQ = false;
    ManualDeduction = 0;
    if (!CheckCalcYears(StartYear, EndYear, true))
        return false;

    tdb::Table& c = absTblClient;
    // The loop works on copies, because StartYear and EndYear are the caller's variables and could
    // change while the dialog is still alive.
    const int first = StartYear, last = EndYear;
    bool controlsOff = false;
    // The run's ending: the record rules back, no progress bar or status, the dialog's
    // controls back. Runs once, on success and on failure alike.
    std::optional<TRulesDetached> rules;
    auto restore = [&] {
        if (rules)
            rules.reset();
        Host().SetProgressVisible(false);
        Host().DisplayStatus(QString());
        // Cleared before the call, so the dialog's controls are given back once even if the ending
        // is reached again.
        if (controlsOff && DialogControls) {
            controlsOff = false;
            DialogControls(true);
        }
    };

    std::optional<tdb::Transaction> tx;
    try {
        rules.emplace(*this);
        // Lives as long as the try block, so it is already gone when the catch block cancels,
        // rolls back and refreshes.
        const TCalcRowLocks rowLocks(*this);
        if (DialogControls) {
            controlsOff = true;
            DialogControls(false);
        }
        // One transaction for the whole run: totals, years, report fields and schedules.
        tx.emplace(absCompanyDB);
        {
            TCollectDuringTotals collect;
            RecalcTotals();
        }

        AskManualDeduction = true;
        FinalCalcYear = true;
        if (!c.Active())
            c.Open();
        if (Editing(c))
            c.Post();

        rules->Again();
        for (int y = first; y <= last; ++y) {
            const QString year = QString::number(y);
            Host().DisplayStatus(QStringLiteral("Calculating year ") + year);
            // CalcLong is not handed the year as an argument; it is set in Cy beforehand.
            Cy = std::uint16_t(y);
            // Each year starts with the company row in edit and ends with it posted, so the next
            // year reads what this one stored.
            if (!Editing(c))
                c.Edit();
            try {
                // The third argument is true for the last year alone: for 2020 to 2022 it is
                // false, false, true.
                CalcLong(false, false, y == last, -1, false);
            } catch (...) {
                throw ECalcRunError(QStringLiteral("Error calculating year: ") + year + QStringLiteral("\r\n\r\n") +
                                    CalcErrorText(std::current_exception()));
            }
            try {
                if (Editing(c))
                    c.Post();
            } catch (...) {
                throw ECalcRunError(QStringLiteral("Error posting client data for year : ") + year +
                                    QStringLiteral("\r\n\r\n") + CalcErrorText(std::current_exception()));
            }
        }

        {
            // The report fields of every asset and partial disposal, as of the end of the last year.
            TAssetCalc calc;
            calc.SetDatabaseName(QStringLiteral("CompanyDB"));
            calc.SetReportYear(last);
            calc.SetReportMonth(12);
            calc.SetShortYr1(RowFlag(c, "SHORTYR"));
            calc.SetShortYr2(RowFlag(c, "SHORTYR2"));
            calc.SetSecYear(false);
            calc.SetSortOption(0);
            UpdateAllRptFlds(calc);
            // The schedules come after the last year is posted and the report fields are written,
            // and before the commit, so a failure here still undoes the whole run.
            calc.CalcAllAdjustments(first, last);
        }
        WarnUnclassifiedDisposals(absCompanyDB, c, first, last);
        tx->Commit();
    } catch (...) {
        // Taken before the clean-up, whose own errors are caught below and must not replace it.
        const std::exception_ptr error = std::current_exception();
        // Nothing of a failed run is kept: neither its rows nor the warnings it collected.
        ClearCalcWarnings();
        try {
            // Open edits still hold values of the failed run. They are cancelled first, so that
            // none is posted over the rolled-back rows when the tables are refreshed.
            for (tdb::Table* t : {&absTblAssets, &c, &absTblDisposals, &absTblAdjustments})
                if (t->Active() && Editing(*t))
                    t->Cancel();
            // Empty when the run failed before its transaction began; there is then nothing to
            // roll back or show again.
            if (tx) {
                tx->Rollback();
                // The datasets show the file as it is again.
                for (tdb::Table* t : {&absTblAssets, &c, &absTblDisposals, &absTblAdjustments})
                    if (t->Active())
                        t->Refresh();
            }
        } catch (...) {
            // The first error is the one to report.
        }
        restore();
        QString text = CalcErrorText(error);
        if (!text.endsWith(kNothingSaved))
            text += QStringLiteral("\r\r") + kNothingSaved;
        throw ECalcRunError(text);
    }
    try {
        // Done openly here so that an error is reported; inside restore() the destructor would
        // swallow it. The years are already committed by now, so such an error leaves without the
        // "nothing saved" sentence.
        rules->Reattach();
    } catch (...) {
        restore();
        throw;
    }
    restore();
    MessageService().ProcessMessages();
    SaveCompanyCalcWarnings(*this);
    return true;
}

void SaveCompanyCalcWarnings(const TZelqData& data)
{
    const QString prefix = data.CompanyDBFileName();
    // Worked out before the save, so the message depends on the warnings as they stood then.
    // Without a company file name no message is shown.
    const bool any = !CalcWarnings().isEmpty() && !prefix.isEmpty();
    SaveCalcWarnings(prefix);
    // Where no window shows the file, the user is told where it is.
    if (any && !LastCalcWarningsOpened())
        ShowAppMessage(QStringLiteral("The calculation wrote warnings to the warnings file ") +
                           QDir::toNativeSeparators(CalcWarningsFileName(prefix)) +
                           QStringLiteral(", which could not be opened here."),
                       MB_ICONINFORMATION);
}
