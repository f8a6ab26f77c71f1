#include "mainwindow/asset/uVerifyData.h"

#include "app/uConstants.h"
#include "engine/uVerifyAssetDataEntry.h"
#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "store/uBatchChecks.h"
#include "store/uMainHost.h"
#include "store/uMiscUtils.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

const QString kLog = QStringLiteral("TNewMain.VerifyData");

void Trace(const QString& text)
{
    if (LogEnabled())
        WriteLog(text);
}

QString ErrorText(const std::exception& e)
{
    if (const auto* engine = dynamic_cast<const tdb::EngineError*>(&e))
        return engine->ErrorMessage();
    return QString::fromUtf8(e.what());
}

bool Editing(const tdb::DataSet& ds)
{
    return ds.State() == tdb::DataSetState::Edit || ds.State() == tdb::DataSetState::Insert;
}

// The asset table detached from its controls and rules for the run, the main window
// disabled, and both put back however the run ends.
class TVerifyBracket
{
public:
    TVerifyBracket(TZelqData& data, const std::function<void(bool)>& enableWindow)
        : m_data(data), m_enableWindow(enableWindow)
    {
        Host().DisplayStatus(QStringLiteral("Verifying data..."));
        if (m_enableWindow)
            m_enableWindow(false);
        m_data.DisableCons(false);
    }
    ~TVerifyBracket()
    {
        Host().DisplayStatus(QString());
        Host().SetProgress(-1);
        if (m_enableWindow)
            m_enableWindow(true);
        try {
            m_data.EnableCons(true);
        } catch (const std::exception& e) {
            Trace(kLog + QStringLiteral(" ERROR : ") + ErrorText(e));
        }
    }
    TVerifyBracket(const TVerifyBracket&) = delete;
    TVerifyBracket& operator=(const TVerifyBracket&) = delete;

private:
    TZelqData& m_data;
    std::function<void(bool)> m_enableWindow;
};

// The stored values of the current row, column by column.
QVariantList RowValues(const tdb::DataSet& ds)
{
    QVariantList values;
    values.reserve(qsizetype(ds.Fields().size()));
    for (const tdb::Field* f : ds.Fields())
        values << f->Value();
    return values;
}

} // namespace

TVerifyData::TVerifyData(TZelqData& data) : Exits(data), m_data(data)
{
    // Stored books keep their own percentages and the Tax method its own code: nothing
    // was typed into the Tax book or the class editor.
    Exits.CarryFromTax = false;
    Exits.ClassSetsMethod = false;
    // The classification exits on the record, as the General page's editors run them.
    ListedPropertyExit = [this] { Exits.ListedPropertyExit(); };
    ITCOptionExit = [this] { Exits.ITCOptionExit(); };
    TaxClassExit = [this] { Exits.TaxClassExit(); };
    AmtTypeExit = [this] { Exits.AmtTypeExit(); };
}

QString TVerifyData::NotFoundText(const QString& id)
{
    return QStringLiteral("ERROR: ") + id + QStringLiteral(" The specified AssetID was not found  - VerifyData.!");
}

void TVerifyData::VerifyData1Click(QObject* Sender)
{
    if (Sender) {
        VerifyData(Sender, QString());
        return;
    }
    TCollectWarnings collect;
    VerifyData(Sender, QString());
}

bool TVerifyData::VerifyCurrent(QString& reason)
{
    tdb::Table& a = m_data.absTblAssets;
    bool failed = false;
    auto guarded = [&](const std::function<void()>& step) {
        if (!step)
            return;
        try {
            step();
        } catch (const tdb::AbortError&) {
            failed = true;
        } catch (const std::exception& e) {
            failed = true;
            if (reason.isEmpty())
                reason = ErrorText(e);
        }
    };
    TBookExits& x = Exits;
    guarded([&] { x.ServiceDateExit(); });
    guarded([&] { x.AcquiredDateExit(); });
    guarded(ListedPropertyExit);
    guarded(ITCOptionExit);
    if (!a.FieldByName(QStringLiteral("EXPENSED")).AsBoolean()) {
        const TBookFlags& f = m_data.BookFlags;
        const bool kept[6] = {f.Tax, f.Amt, f.Fin, f.Ace, f.St, f.Ot};
        for (int book = 1; book <= 6; ++book) {
            if (!kept[book - 1])
                continue;
            if (book == 1) {
                guarded(TaxClassExit);
                guarded(AmtTypeExit);
            }
            guarded([&] { x.CostExit(book); });
            guarded([&] { x.MethodExit(book, false); });
            guarded([&] { x.LifeExit(book); });
            guarded([&] { x.BusExit(book); });
            guarded([&] { x.InvExit(book); });
            guarded([&] { x.Sec179Exit(book); });
            if (book == 1)
                guarded(TaxClassExit);
        }
        // A method the picker left invalid (its Cancel keeps the stored code) computes
        // nothing: the asset fails.
        for (int book = 1; book <= 6 && !failed; ++book) {
            const QString method = a.FieldByName(QStringLiteral("METHOD_") + TBookExits::Suffix(book)).AsString().trimmed();
            if (kept[book - 1] && !method.isEmpty() && !TBookExits::IsAcceptedMethod(method.toUpper())) {
                failed = true;
                if (reason.isEmpty())
                    reason = TBookExits::InvalidMethodText(book, method);
            }
        }
    }
    if (failed) {
        if (Editing(a))
            a.Cancel();
        return false;
    }
    // The record rules are detached for the run; the save's own rules still apply, read
    // from the row itself (the main window's editors show another asset meanwhile). A check
    // of Save that refuses the asset fails it, also while its messages are collected.
    try {
        const int refusals = EntryCheckRefusals();
        {
            TNullHost rowOnly;
            struct HostBack
            {
                TMainHost* host;
                ~HostBack() { SetHost(host); }
            } back{SetHost(&rowOnly)};
            TAppStateGuard saving(asSavingAsset);
            if (m_data.AssetEvents.BeforePost)
                m_data.AssetEvents.BeforePost(a);
        }
        if (EntryCheckRefusals() != refusals)
            throw tdb::AbortError();
        if (Editing(a))
            a.Post();
        if (m_data.AssetEvents.AfterPost)
            m_data.AssetEvents.AfterPost(a);
    } catch (const tdb::AbortError&) {
        failed = true;
    } catch (const std::exception& e) {
        failed = true;
        reason = ErrorText(e);
    }
    if (failed && Editing(a))
        a.Cancel();
    return !failed;
}

void TVerifyData::LifeMessages()
{
    tdb::Table& a = m_data.absTblAssets;
    if (a.FieldByName(QStringLiteral("EXPENSED")).AsBoolean())
        return;
    tdb::Table& c = m_data.absTblClient;
    if (!c.Active())
        c.Open();
    for (int book = 1; book <= 6; ++book) {
        const QString x = TBookExits::Suffix(book);
        if (c.FieldByName(QStringLiteral("OPT_BK_") + x).AsBoolean() &&
            a.FieldByName(QStringLiteral("LIFE_") + x).AsFloat() < 1 &&
            !entry::IsManualMethod(a.FieldByName(QStringLiteral("METHOD_") + x).AsString()))
            ShowAppMessage(QStringLiteral("Useful Life in ") + x +
                               QStringLiteral(" Book needs to be 1 year or greater. Please correct."),
                           MB_ICONINFORMATION, true);
    }
}

void TVerifyData::VerifyData(QObject* /*Sender*/, const QString& CurrentID)
{
    Trace(kLog + QStringLiteral(" BEGIN"));
    m_failed.clear();
    m_changed.clear();
    m_changedFields.clear();
    m_warningsFile.clear();
    m_warningsOpened = true;
    m_stopped = false;
    tdb::Table& a = m_data.absTblAssets;
    if (!a.Active())
        return;
    m_data.IgnoreAllWrongLife = false;
    const QString selectedBefore = Host().SelectedAssetID();
    QString lastFailed;
    {
        TVerifyBracket bracket(m_data, EnableMainWindow);
        try {
            if (Editing(a))
                a.Cancel();
            a.First();
            const bool single = !CurrentID.isEmpty();
            if (single) {
                tdb::LocateOptions o;
                o.caseInsensitive = true;
                if (!a.Locate(QStringLiteral("ASSET_ID"), CurrentID, o)) {
                    // A copy asks for the asset it has just written: its absence is a fault to see.
                    m_stopped = true;
                    const QString text = NotFoundText(CurrentID);
                    Trace(kLog + QStringLiteral(" ") + text);
                    ShowAppMessage(text, MB_ICONERROR);
                }
            }
            if (!m_stopped) {
                tdb::Transaction run(m_data.absCompanyDB);
                const int total = single ? 1 : a.RecordCount();
                int done = 0;
                while (single ? done == 0 : !a.Eof()) {
                    ++done;
                    if (single)
                        Host().SetProgress(100);
                    else
                        Host().SetProgress(int(std::lround(double(done) / double(std::max(total, 1)) * 100.0)));
                    MessageService().ProcessMessages();
                    const QString id = a.FieldByName(QStringLiteral("ASSET_ID")).AsString();
                    QString reason;
                    bool ok = false;
                    QStringList changedHere;
                    {
                        tdb::Transaction asset(m_data.absCompanyDB);
                        try {
                            const QVariantList before = RowValues(a);
                            // The row is read afresh: the record rules take their snapshot here.
                            if (m_data.AssetEvents.BeforeEdit)
                                m_data.AssetEvents.BeforeEdit(a);
                            a.Edit();
                            ok = VerifyCurrent(reason);
                            if (ok) {
                                const QVariantList after = RowValues(a);
                                for (qsizetype i = 0; i < before.size() && i < after.size(); ++i)
                                    if (before[i] != after[i] && !a.Fields()[size_t(i)]->Calculated())
                                        changedHere << a.Fields()[size_t(i)]->FieldName();
                            }
                        } catch (const tdb::AbortError&) {
                            ok = false;
                        } catch (const std::exception& e) {
                            ok = false;
                            reason = ErrorText(e);
                        }
                        if (Editing(a))
                            a.Cancel();
                        if (ok)
                            asset.Commit();
                        else
                            asset.Rollback();
                    }
                    if (ok && !changedHere.isEmpty()) {
                        m_changed << id;
                        for (const QString& f : changedHere)
                            ++m_changedFields[f];
                    }
                    if (!ok) {
                        lastFailed = id;
                        m_failed << id;
                        Trace(kLog + QStringLiteral(" ") + id + QStringLiteral(" failed: ") + reason);
                        // Shown messages need no list: the closing message names the failures.
                        if (CollectWarnings)
                            AddCalcWarning(QStringLiteral("The checks of this asset failed; its stored values were kept.") +
                                               (reason.isEmpty() ? QString() : QStringLiteral(" ") + reason),
                                           id);
                    }
                    LifeMessages();
                    if (single || done >= total)
                        break;
                    a.Next();
                }
                run.Commit();
            }
        } catch (const std::exception& e) {
            // The run itself failed: everything it wrote is rolled back, and the user told.
            m_stopped = true;
            m_changed.clear();
            m_changedFields.clear();
            if (Editing(a))
                a.Cancel();
            const QString text = ErrorText(e);
            Trace(kLog + QStringLiteral(" ERROR : ") + text);
            ShowAppMessage(QStringLiteral("Verify Data stopped: ") + text +
                               QStringLiteral("\rNo change of this run was saved."),
                           MB_ICONERROR);
        }
    }
    if (!m_stopped) {
        try {
            Host().SetSelectedAssetID(lastFailed.isEmpty() ? selectedBefore : lastFailed);
        } catch (...) {
        }
    }
    try {
        const QString prefix = m_data.CompanyDBFileName();
        const bool any = !CalcWarnings().isEmpty() && !prefix.isEmpty();
        SaveCalcWarnings(prefix);
        if (any) {
            m_warningsFile = CalcWarningsFileName(prefix);
            m_warningsOpened = LastCalcWarningsOpened();
        }
    } catch (const std::exception& e) {
        ShowAppMessage(ErrorText(e), MB_ICONERROR);
    }
    Trace(kLog + QStringLiteral(" END"));
}

QString TVerifyData::Summary(qlonglong assets) const
{
    QString text = QStringLiteral("Verify Data checked ") + QString::number(assets) +
                   (assets == 1 ? QStringLiteral(" asset.") : QStringLiteral(" assets."));
    auto listed = [](const QStringList& ids) {
        QStringList shown = ids.mid(0, 10);
        if (ids.size() > 10)
            shown << QStringLiteral("...");
        return shown.join(QStringLiteral(", "));
    };
    if (m_failed.isEmpty()) {
        text += QStringLiteral(" Every asset passed its checks.");
    } else {
        text += QStringLiteral("\r") + QString::number(m_failed.size()) +
                (m_failed.size() == 1 ? QStringLiteral(" asset failed its checks and kept its stored values: ")
                                      : QStringLiteral(" assets failed their checks and kept their stored values: ")) +
                listed(m_failed) + QLatin1Char('.');
    }
    if (m_changed.isEmpty()) {
        text += QStringLiteral("\rNo stored value was changed.");
    } else {
        // The columns changed in most assets first.
        QList<QPair<QString, int>> fields;
        for (auto it = m_changedFields.begin(); it != m_changedFields.end(); ++it)
            fields << qMakePair(it.key(), it.value());
        std::stable_sort(fields.begin(), fields.end(),
                         [](const auto& x, const auto& y) { return x.second > y.second; });
        QStringList parts;
        for (const auto& [name, count] : fields)
            parts << QStringLiteral("%1 (%2)").arg(name).arg(count);
        text += QStringLiteral("\r") + QString::number(m_changed.size()) +
                (m_changed.size() == 1 ? QStringLiteral(" asset was changed: ") : QStringLiteral(" assets were changed: ")) +
                listed(m_changed) + QStringLiteral(".\rFields changed (in how many assets): ") +
                parts.join(QStringLiteral(", ")) + QLatin1Char('.');
    }
    if (!m_warningsFile.isEmpty())
        text += m_warningsOpened
                    ? QStringLiteral("\rThe messages of the checks are in the warnings file ") +
                          QDir::toNativeSeparators(m_warningsFile) + QLatin1Char('.')
                    : QStringLiteral("\rThe messages of the checks were written to the warnings file ") +
                          QDir::toNativeSeparators(m_warningsFile) + QStringLiteral(", which could not be opened here.");
    return text;
}
