// One user calculates the company while another user saves an asset of it, each a real
// process with its own data module. Wherever in the run the save comes, the outcome is one
// of: the save is refused with the lock question and the calculated figures stand; the save
// lands and the asset keeps the figures the calculation gave it; or the save lands and the
// calculation's warnings say it left the asset as it was. Never figures silently lost.
#include "support/ForkedChild.h"
#include "store/OtherUserEditsRow.h"
#include "support/ScriptedShell.h"
#include "EntryFixture.h"

#include "platform/data/Database.h"
#include "platform/data/LockFile.h"
#include "store/uMiscUtils.h"

#include <QFile>

#include <functional>
#include <map>
#include <iostream>
#include <memory>
#include <utility>

using namespace tdb;

namespace {

using Child = ForkedChild;

// The calculating user's main window: every progress or status call is one step of the run;
// at the chosen step the run stops until the other user has begun their save.
class PausingHost : public ScriptedHost
{
public:
    int PauseAt = -1;
    int Steps = 0;
    std::function<void()> OnPause;

    void DisplayStatus(const QString& text) override
    {
        ScriptedHost::DisplayStatus(text);
        step();
    }
    void SetProgressPercent(int percent) override
    {
        ScriptedHost::SetProgressPercent(percent);
        step();
    }
    void IncProgressPartsByOne() override
    {
        ScriptedHost::IncProgressPartsByOne();
        step();
    }

private:
    void step()
    {
        if (Steps++ == PauseAt && OnPause)
            OnPause();
    }
};

const char* const kAccum[6] = {"ACCUM_TAX", "ACCUM_AMT", "ACCUM_FIN", "ACCUM_ACE", "ACCUM_ST", "ACCUM_OT"};
const QString kTarget = QStringLiteral("A12");

struct Stored
{
    std::vector<double> accum;
    QString serial;
};

Stored StoredAsset(const QString& path, const QString& id)
{
    Database db;
    db.Open(path, OpenMode::ReadOnly);
    Stored s;
    for (const char* c : kAccum)
        s.accum.push_back(db.ScalarValue(QStringLiteral("SELECT %1 FROM tblAssets WHERE ASSET_ID = :id").arg(c),
                                         {{"id", id}})
                              .toDouble());
    s.serial = db.ScalarValue("SELECT SERIAL_NUM FROM tblAssets WHERE ASSET_ID = :id", {{"id", id}}).toString();
    db.Close();
    return s;
}

QString Figures(const std::vector<double>& v)
{
    QStringList out;
    for (double d : v)
        out << QString::number(d, 'f', 2);
    return out.join(" / ");
}

class CalcWhileAnotherUserSaves : public EntryTest
{
protected:
    void SetUp() override
    {
        EntryTest::SetUp();
        path = data->CompanyDBFileName();
        // A company never calculated, whose first year is 2023.
        MakeNeverCalculatedFrom(2023);
        for (int i = 1; i <= 24; ++i) {
            NewAsset(QStringLiteral("A%1").arg(i, 2, 10, QChar('0')), QDate(2023, 1 + i % 12, 5), "200DB",
                     1000 + 250 * i, i % 2 ? "05M" : "07M", i % 2 ? 5 : 7);
            A().Post();
        }
        ASSERT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();
        ASSERT_TRUE(data->CloseCompanyDB());
    }

    bool Open(const QString& file)
    {
        if (!data->OpenCompanyDB(file, false, true))
            return false;
        C().Open();
        A().Open();
        data->absTblDisposals.Open();
        data->absTblAdjustments.Open();
        return true;
    }

    QString Copy(const QString& name)
    {
        const QString to = home.file(name);
        QFile::remove(to);
        EXPECT_TRUE(QFile::copy(path, to));
        return to;
    }

    bool Calculate()
    {
        int first = 2023, last = 2023;
        return data->CalcFullYears(first, last, {});
    }

    // The second user's save of the asset: a new serial number.
    bool SaveSerial(const QString& serial)
    {
        if (!A().Locate("ASSET_ID", kTarget))
            return false;
        try {
            A().Edit();
        } catch (const std::exception&) {
            return false;
        }
        if (A().State() != DataSetState::Edit)
            return false;
        A().FieldByName("SERIAL_NUM").SetAsString(serial);
        try {
            A().Post();
        } catch (const std::exception&) {
        }
        if (A().State() == DataSetState::Edit)
            A().Cancel();
        return true;
    }

    QString path;
    ScriptedShell shell;
};

TEST_F(CalcWhileAnotherUserSaves, TheAssetKeepsItsFiguresOrTheRunOrTheSaveSaysWhy)
{
    // The two steps one after the other: the figures the calculation gives, and the steps it
    // takes (every progress or status call), where the trials below stop it.
    const QString alone = Copy("Alone.ozra");
    int steps = 0;
    std::vector<double> calculated, afterSave;
    {
        PausingHost counting;
        ASSERT_TRUE(Open(alone));
        ASSERT_TRUE(Calculate()) << messages.Texts().join("\n").toStdString();
        steps = counting.Steps;
        calculated = StoredAsset(alone, kTarget).accum;
        ASSERT_TRUE(SaveSerial("SN-B"));
        ASSERT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();
        ASSERT_TRUE(data->CloseCompanyDB());
        const Stored s = StoredAsset(alone, kTarget);
        ASSERT_EQ(s.serial, "SN-B");
        afterSave = s.accum;
    }
    ASSERT_GT(calculated[0], 0);
    ASSERT_GT(steps, 30);
    const std::vector<double> before = StoredAsset(path, kTarget).accum;

    // The save comes at steps spread over the whole run: before the walk, while it walks the
    // assets, after it, while the report fields are written.
    std::vector<int> pauses;
    for (int k = 0; k < 12; ++k)
        pauses.push_back(k * (steps - 1) / 11);
    QStringList outcomes;
    for (const int at : pauses) {
        SCOPED_TRACE(at);
        const QString trial = Copy(QStringLiteral("Trial%1.ozra").arg(at));
        messages.Clear();
        Child calc([&](Child& me) {
            if (!Open(trial))
                return 4;
            PausingHost pausing;
            pausing.PauseAt = at;
            pausing.OnPause = [&] {
                me.send('P');
                me.receive();
            };
            me.send('O');
            if (me.receive() != 'G')
                return 5;
            try {
                if (!Calculate())
                    return 6;
            } catch (const std::exception&) {
                return 7;
            }
            // The run went through without a question or an error.
            if (!messages.Shown().empty()) {
                std::cerr << "the calculating user was told: " << messages.Texts().join("\n").toStdString() << "\n";
                return 8;
            }
            me.send('E');
            me.receive();
            return 0;
        });
        ASSERT_EQ(calc.receive(), 'O');
        ASSERT_TRUE(Open(trial));
        calc.send('G');
        ASSERT_EQ(calc.receive(), 'P');
        // The edit begins while the run stands still; the save goes on with the run.
        bool edited = false;
        if (A().Locate("ASSET_ID", kTarget)) {
            try {
                A().Edit();
                edited = A().State() == DataSetState::Edit;
            } catch (const std::exception&) {
                if (A().State() == DataSetState::Edit)
                    A().Cancel();
            }
        }
        if (edited)
            A().FieldByName("SERIAL_NUM").SetAsString("SN-B");
        calc.send('C');
        if (edited) {
            try {
                A().Post();
            } catch (const std::exception&) {
            }
            if (A().State() == DataSetState::Edit)
                A().Cancel();
        }
        EXPECT_EQ(calc.receive(), 'E');
        calc.send('Q');
        EXPECT_EQ(calc.wait(), 0) << "the calculation failed or asked something";
        ASSERT_TRUE(data->CloseCompanyDB());

        const Stored s = StoredAsset(trial, kTarget);
        QFile warningsFile(CalcWarningsFileName(trial));
        const QString warnings = warningsFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(warningsFile.readAll()) : QString();
        const bool skipped = warnings.contains("Asset " + kTarget + " was not calculated");
        const bool landed = s.serial == "SN-B";
        const QString told = messages.Texts().join("\n");
        outcomes << QStringLiteral("%1:%2").arg(at).arg(skipped ? "left out by the run" : !landed ? "save refused" : "both");
        if (skipped) {
            // Left out by the run, which says so: the figures it had before.
            EXPECT_EQ(Figures(s.accum).toStdString(), Figures(before).toStdString());
        } else if (!landed) {
            // Refused: with the lock question, and the calculation's figures stand.
            EXPECT_TRUE(told.contains("locked")) << told.toStdString();
            EXPECT_EQ(Figures(s.accum).toStdString(), Figures(calculated).toStdString());
        } else {
            // Both went through: the figures of the two steps one after the other.
            EXPECT_EQ(Figures(s.accum).toStdString(), Figures(afterSave).toStdString()) << told.toStdString();
        }
        // Whatever came first, the other assets were calculated.
        EXPECT_GT(StoredAsset(trial, "A13").accum[0], 0);
    }
    std::cout << "outcomes at each step: " << outcomes.join(", ").toStdString() << "\n";
}

// The calculating user's main window that stops the run where a test needs it: when the run
// steps on the given asset, or when it says it is waiting for another user.
class HookedHost : public ScriptedHost
{
public:
    QString StopAtAsset;
    int StopAtStep = 1;   // the run's step on that asset to stop at (one per asset and year)
    QString StopAtStatus;
    std::function<void()> OnAsset, OnWaiting, OnStatus;
    TZelqData* data = nullptr;

    void DisplayStatus(const QString& text) override
    {
        ScriptedHost::DisplayStatus(text);
        if (text.contains("Waiting") && OnWaiting)
            std::exchange(OnWaiting, nullptr)();
        if (OnStatus && !StopAtStatus.isEmpty() && text == StopAtStatus)
            std::exchange(OnStatus, nullptr)();
    }
    void IncProgressPartsByOne() override
    {
        ScriptedHost::IncProgressPartsByOne();
        if (OnAsset && data->absTblAssets.FieldByName("ASSET_ID").AsString().trimmed() == StopAtAsset &&
            --StopAtStep <= 0)
            std::exchange(OnAsset, nullptr)();
    }
};

qint64 RowidOf(const QString& path, const QString& id)
{
    Database db;
    db.Open(path, OpenMode::ReadOnly);
    const qint64 rowid = db.ScalarValue("SELECT rowid FROM tblAssets WHERE ASSET_ID = :id", {{"id", id}}).toLongLong();
    db.Close();
    return rowid;
}

TEST_F(CalcWhileAnotherUserSaves, AnAssetLockedAfterTheRunLookedAtItIsLeftOutAndNamed)
{
    // The other user is editing the last asset when the run begins, so the run takes the
    // assets' locks one by one; between the run's look at A12 and its edit, the other user
    // begins editing A12 as well.
    const QString trial = Copy("LockedAfterLook.ozra");
    const qint64 last = RowidOf(trial, "A24"), target = RowidOf(trial, kTarget);
    ASSERT_GT(last, 0);
    ASSERT_GT(target, 0);
    Child other([&](Child& me) {
        std::unique_ptr<LockFile> locks = LockFile::Open(trial, true);
        if (!locks || !locks->AcquirePresence(false) || !locks->LockRow("tblAssets", last))
            return 4;
        me.send('O');
        if (me.receive() != 'L')
            return 5;
        if (!locks->LockRow("tblAssets", target))
            return 6;
        me.send('L');
        me.receive();
        return 0;
    });
    ASSERT_EQ(other.receive(), 'O');
    ASSERT_TRUE(Open(trial));
    HookedHost host;
    host.data = data.get();
    host.StopAtAsset = kTarget;
    host.OnAsset = [&] {
        other.send('L');
        ASSERT_EQ(other.receive(), 'L');
    };
    bool calculated = false;
    QString error;
    try {
        calculated = Calculate();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(calculated);
    EXPECT_TRUE(host.OnAsset == nullptr) << "the run never came to " << kTarget.toStdString();
    // The calculating user was asked nothing; the run names the two assets it left out.
    EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();
    other.send('Q');
    EXPECT_EQ(other.wait(), 0);
    ASSERT_TRUE(data->CloseCompanyDB());
    QFile warningsFile(CalcWarningsFileName(trial));
    const QString warnings = warningsFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(warningsFile.readAll()) : QString();
    EXPECT_TRUE(warnings.contains("Asset A12 was not calculated")) << warnings.toStdString();
    EXPECT_TRUE(warnings.contains("Asset A24 was not calculated")) << warnings.toStdString();
    EXPECT_EQ(StoredAsset(trial, kTarget).accum[0], 0);
    EXPECT_GT(StoredAsset(trial, "A11").accum[0], 0);
    EXPECT_GT(StoredAsset(trial, "A13").accum[0], 0);
}

// The other user holds the company's setup row when the run comes to write it.
class CalcWhileTheSetupIsHeld : public CalcWhileAnotherUserSaves
{
protected:
    // The other user: the company's setup in edit until told to let it go.
    std::unique_ptr<Child> HoldSetup(const QString& trial)
    {
        auto other = std::make_unique<Child>([this, trial](Child& me) {
            if (!Open(trial))
                return 4;
            C().Edit();
            if (C().State() != DataSetState::Edit)
                return 5;
            me.send('H');
            if (me.receive() != 'R')
                return 0;
            C().Cancel();
            me.send('R');
            me.receive();
            return 0;
        });
        EXPECT_EQ(other->receive(), 'H');
        return other;
    }
};

TEST_F(CalcWhileTheSetupIsHeld, TheRunWaitsForItAndCalculatesEveryAsset)
{
    const QString trial = Copy("SetupHeld.ozra");
    auto other = HoldSetup(trial);
    ASSERT_TRUE(Open(trial));
    HookedHost host;
    host.data = data.get();
    bool waited = false;
    // The run says it waits; while it waits the other user lets the row go.
    host.OnWaiting = [&] {
        waited = true;
        other->send('R');
        ASSERT_EQ(other->receive(), 'R');
    };
    bool calculated = false;
    QString error;
    try {
        calculated = Calculate();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(calculated);
    EXPECT_TRUE(waited);
    EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();
    other->send('Q');
    EXPECT_EQ(other->wait(), 0);
    ASSERT_TRUE(data->CloseCompanyDB());
    for (const char* id : {"A01", "A12", "A24"})
        EXPECT_GT(StoredAsset(trial, id).accum[0], 0) << id;
}

TEST_F(CalcWhileTheSetupIsHeld, ARowNeverLetGoEndsTheRunNamingTheSetup)
{
    const QString trial = Copy("SetupKept.ozra");
    auto other = HoldSetup(trial);
    ASSERT_TRUE(Open(trial));
    data->absCompanyDB.SetBusyTimeout(300);
    HookedHost host;
    host.data = data.get();
    QString error;
    try {
        Calculate();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    EXPECT_TRUE(error.contains("The company's setup is locked: another user is changing it")) << error.toStdString();
    EXPECT_TRUE(error.contains("Nothing of this calculation was saved")) << error.toStdString();
    EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();
    other->send('Q');
    EXPECT_EQ(other->wait(), 0);
    ASSERT_TRUE(data->CloseCompanyDB());
    EXPECT_EQ(StoredAsset(trial, kTarget).accum[0], 0);
}

// Every stored column of the rows a query gives, numbers to the last bit.
QString RowsText(const QString& path, const QString& sql, const Params& params = {})
{
    Database db;
    db.Open(path, OpenMode::ReadOnly);
    QStringList out;
    for (const QVariantList& row : db.Rows(sql, params)) {
        QStringList cells;
        for (const QVariant& v : row)
            cells << (v.isNull() ? QStringLiteral("null")
                      : v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 17)
                                                        : v.toString());
        out << cells.join(QLatin1Char('|'));
    }
    db.Close();
    return out.join(QLatin1Char('\n'));
}

// What the calculation gives every asset: its deductions and accumulated amounts in every book.
std::map<QString, QString> AllFigures(const QString& path)
{
    QStringList cols;
    for (const char* b : {"TAX", "AMT", "FIN", "ACE", "ST", "OT"})
        for (const char* stem : {"ACCUM_", "DED1_", "DED2_", "PRIOR_"})
            cols << QLatin1String(stem) + QLatin1String(b);
    std::map<QString, QString> out;
    const QStringList rows =
        RowsText(path, "SELECT ASSET_ID, " + cols.join(", ") + " FROM tblAssets ORDER BY ASSET_ID").split('\n');
    for (const QString& row : rows)
        out[row.section('|', 0, 0)] = row.section('|', 1);
    return out;
}

// An asset's row and its partial-disposal and adjustment rows, every column.
QString AssetAndRows(const QString& path, const QString& id)
{
    const Params p{{"id", id}};
    return RowsText(path, "SELECT * FROM tblAssets WHERE ASSET_ID = :id", p) + "\n" +
           RowsText(path, "SELECT * FROM tblDisposals WHERE Asset_ID = :id ORDER BY rowid", p) + "\n" +
           RowsText(path, "SELECT * FROM tblAdjustments WHERE Asset_ID = :id ORDER BY rowid", p);
}

// How many times the run's warnings name an asset as left out.
int TimesLeftOut(const QString& warnings, const QString& id)
{
    return int(warnings.count("Asset " + id + " was not calculated") + warnings.count("Asset " + id + ": its report columns"));
}

QString WarningsOf(const QString& path)
{
    QFile f(CalcWarningsFileName(path));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The other user holds rows of the company while one user calculates it, each a real process:
// whatever the run meets, it never asks, never loses the other assets' work, and never saves an
// asset half calculated.
class CalcWhileAnotherUserHoldsRows : public CalcWhileAnotherUserSaves
{
protected:
    void SetUp() override
    {
        CalcWhileAnotherUserSaves::SetUp();
        // A12 sells part of itself in 2024; A13 is raised in 2023.
        ASSERT_TRUE(Open(path));
        data->absCompanyDB.Execute("INSERT INTO tblDisposals (Asset_ID, Disp_Date, Cost_Tax, Basis_Tax, Cost_Fin, "
                                   "Basis_Fin) VALUES ('A12', '2024-06-01', 1000, 1000, 1000, 1000)");
        data->absCompanyDB.Execute("INSERT INTO tblAdjustments (Asset_ID, Adj_Date, Adj_Tax) VALUES ('A13', '2023-09-01', 300)");
        ASSERT_TRUE(data->CloseCompanyDB());
    }

    bool CalculateYears(int first, int last) { return data->CalcFullYears(first, last, {}); }

    // A copy of the company calculated for those years with nobody else about: what the run
    // gives alone.
    QString CalculatedAlone(const QString& name, int first, int last)
    {
        const QString alone = Copy(name);
        EXPECT_TRUE(Open(alone));
        ExpectRunSaved([&] { return CalculateYears(first, last); });
        EXPECT_TRUE(data->CloseCompanyDB());
        return alone;
    }

    // After a run the other user tried to take A12 during (and was refused: 'N') while holding
    // A24 from before it: A24 is named once and as it was in `before`, A12 is not named, and
    // every asset but A24 is as the run alone left it in `alone`.
    void ExpectA12HeldByTheRunAndA24LeftOut(Child& other, char answer, const QString& trial, const QString& before,
                                            const QString& alone)
    {
        EXPECT_EQ(answer, 'N');
        other.send('Q');
        EXPECT_EQ(other.wait(), 0);
        ASSERT_TRUE(data->CloseCompanyDB());
        const QString warnings = WarningsOf(trial);
        EXPECT_EQ(TimesLeftOut(warnings, "A12"), 0) << warnings.toStdString();
        EXPECT_EQ(TimesLeftOut(warnings, "A24"), 1) << warnings.toStdString();
        EXPECT_TRUE(warnings.contains("Asset A24 was not calculated")) << warnings.toStdString();
        EXPECT_EQ(AssetAndRows(trial, "A24").toStdString(), AssetAndRows(before, "A24").toStdString());
        ExpectOthersAsAlone(trial, alone, {"A24"});
    }

    // The other user, in a process of their own, editing the first row of an asset in one of
    // the company's tables until told to let it go ('R') or to end ('Q').
    std::unique_ptr<Child> EditRowOf(const QString& trial, const QString& table, const QString& id)
    {
        return OtherUserEditsRowOf([this, trial] { return Open(trial); }, [this]() -> TZelqData& { return *data; },
                                   table, id);
    }

    // The other user, holding one asset from before the run (so that the run takes the assets
    // one by one) and asked during it ('L') to take another: answers 'Y' when they got it, 'N'
    // when the run holds it.
    std::unique_ptr<Child> HoldAndLater(const QString& trial, const QString& held, const QString& later)
    {
        const qint64 heldRow = RowidOf(trial, held), laterRow = RowidOf(trial, later);
        auto other = std::make_unique<Child>([trial, heldRow, laterRow](Child& me) {
            std::unique_ptr<LockFile> locks = LockFile::Open(trial, true);
            if (!locks || !locks->AcquirePresence(false) || !locks->LockRow("tblAssets", heldRow))
                return 4;
            me.send('O');
            if (me.receive() != 'L')
                return 0;
            me.send(locks->LockRow("tblAssets", laterRow) ? 'Y' : 'N');
            me.receive();
            return 0;
        });
        EXPECT_EQ(other->receive(), 'O');
        return other;
    }

    // The run as the calculating user starts it: it goes through, asking nothing.
    void ExpectRunSaved(const std::function<bool()>& run)
    {
        bool calculated = false;
        QString error;
        try {
            calculated = run();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_TRUE(calculated);
        EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();
    }

    // The figures of every asset but `except` are those a run alone gives.
    void ExpectOthersAsAlone(const QString& trial, const QString& alone, const QStringList& except)
    {
        const auto got = AllFigures(trial), want = AllFigures(alone);
        ASSERT_EQ(got.size(), want.size());
        for (const auto& [id, figures] : want)
            if (!except.contains(id))
                EXPECT_EQ(got.at(id).toStdString(), figures.toStdString()) << id.toStdString();
    }
};

struct HeldRowCase
{
    const char* table;
    const char* asset;
    const char* named;   // what the warning says the other user was saving
};

TEST_F(CalcWhileAnotherUserHoldsRows, AnAssetWhoseDisposalOrAdjustmentIsInEditIsLeftOutAndNamed)
{
    const QString alone = Copy("RowsAlone.ozra");
    {
        ASSERT_TRUE(Open(alone));
        ExpectRunSaved([&] { return Calculate(); });
        ASSERT_TRUE(data->CloseCompanyDB());
    }
    for (const HeldRowCase& k : {HeldRowCase{"tblDisposals", "A12", "one of its partial disposals"},
                                 HeldRowCase{"tblAdjustments", "A13", "one of its adjustments"}}) {
        SCOPED_TRACE(k.table);
        const QString id = k.asset;
        // The run alone writes the asset and its row, so leaving them as they were means something.
        ASSERT_NE(AssetAndRows(alone, id).toStdString(), AssetAndRows(path, id).toStdString());
        const QString trial = Copy(QStringLiteral("RowHeld-%1.ozra").arg(k.table));
        messages.Clear();
        auto other = EditRowOf(trial, k.table, id);
        ASSERT_TRUE(Open(trial));
        ExpectRunSaved([&] { return Calculate(); });
        other->send('Q');
        EXPECT_EQ(other->wait(), 0);
        ASSERT_TRUE(data->CloseCompanyDB());

        const QString warnings = WarningsOf(trial);
        EXPECT_TRUE(warnings.contains("Asset " + id + " was not calculated: another user was saving " + k.named))
            << warnings.toStdString();
        EXPECT_EQ(TimesLeftOut(warnings, id), 1) << warnings.toStdString();
        // The asset, in every book, and its rows are as they were; every other asset as the run alone gives it.
        EXPECT_EQ(AssetAndRows(trial, id).toStdString(), AssetAndRows(path, id).toStdString());
        ExpectOthersAsAlone(trial, alone, {id});
        EXPECT_EQ(AssetAndRows(trial, id == "A12" ? "A13" : "A12").toStdString(),
                  AssetAndRows(alone, id == "A12" ? "A13" : "A12").toStdString());
    }
}

TEST_F(CalcWhileAnotherUserHoldsRows, AnAssetTheRunHasBegunIsNotTakenInALaterYear)
{
    // Three years in one run; the other user holds A24 throughout and tries to take A12 as the
    // run begins its second year.
    const QString alone = CalculatedAlone("YearsAlone.ozra", 2023, 2025);
    const QString trial = Copy("TakenInYear2.ozra");
    auto other = HoldAndLater(trial, "A24", kTarget);
    ASSERT_TRUE(Open(trial));
    HookedHost host;
    host.data = data.get();
    host.StopAtStatus = "Calculating year 2024";
    char answer = 0;
    host.OnStatus = [&] {
        other->send('L');
        answer = other->receive();
    };
    ExpectRunSaved([&] { return CalculateYears(2023, 2025); });
    EXPECT_TRUE(host.OnStatus == nullptr) << "the run never came to its second year";
    // The run held A12 from its first year on: the other user could not take it.
    ExpectA12HeldByTheRunAndA24LeftOut(*other, answer, trial, path, alone);
}

TEST_F(CalcWhileAnotherUserHoldsRows, AnAssetLeftOutInItsFirstYearIsLeftOutOfTheWholeRun)
{
    // The other user edits A12 as a three-year run begins and lets it go as the run begins its
    // second year: the asset stays as it was, never calculated for the later years alone.
    const QString alone = CalculatedAlone("LetGoAlone.ozra", 2023, 2025);
    const QString trial = Copy("LetGoInYear2.ozra");
    auto other = EditRowOf(trial, "tblAssets", kTarget);
    ASSERT_TRUE(Open(trial));
    HookedHost host;
    host.data = data.get();
    host.StopAtStatus = "Calculating year 2024";
    host.OnStatus = [&] {
        other->send('R');
        ASSERT_EQ(other->receive(), 'R');
    };
    ExpectRunSaved([&] { return CalculateYears(2023, 2025); });
    EXPECT_TRUE(host.OnStatus == nullptr) << "the run never came to its second year";
    other->send('Q');
    EXPECT_EQ(other->wait(), 0);
    ASSERT_TRUE(data->CloseCompanyDB());
    const QString warnings = WarningsOf(trial);
    EXPECT_TRUE(warnings.contains("Asset A12 was not calculated")) << warnings.toStdString();
    EXPECT_EQ(TimesLeftOut(warnings, "A12"), 1) << warnings.toStdString();
    EXPECT_EQ(AssetAndRows(trial, kTarget).toStdString(), AssetAndRows(path, kTarget).toStdString());
    ExpectOthersAsAlone(trial, alone, {kTarget});
}

TEST_F(CalcWhileAnotherUserHoldsRows, AnAssetIsNotTakenBetweenItsYearsOfOneWalk)
{
    // The company is calculated to 2024; calculating 2023 again carries every asset through
    // 2023 and 2024 in one walk. The other user holds A24 throughout and tries to take A12
    // after the walk wrote A12's 2023, before its 2024.
    const QString base = Copy("To2024.ozra");
    {
        ASSERT_TRUE(Open(base));
        ExpectRunSaved([&] { return CalculateYears(2023, 2024); });
        ASSERT_TRUE(data->CloseCompanyDB());
    }
    auto copyOf = [&](const QString& name) {
        const QString to = home.file(name);
        QFile::remove(to);
        EXPECT_TRUE(QFile::copy(base, to));
        return to;
    };
    const QString alone = copyOf("AgainAlone.ozra");
    {
        ASSERT_TRUE(Open(alone));
        ExpectRunSaved([&] { return CalculateYears(2023, 2023); });
        ASSERT_TRUE(data->CloseCompanyDB());
    }
    const QString trial = copyOf("TakenBetweenYears.ozra");
    auto other = HoldAndLater(trial, "A24", kTarget);
    ASSERT_TRUE(Open(trial));
    HookedHost host;
    host.data = data.get();
    host.StopAtAsset = kTarget;
    host.StopAtStep = 2;
    char answer = 0;
    host.OnAsset = [&] {
        other->send('L');
        answer = other->receive();
    };
    ExpectRunSaved([&] { return CalculateYears(2023, 2023); });
    EXPECT_TRUE(host.OnAsset == nullptr) << "the walk never came to A12's second year";
    ExpectA12HeldByTheRunAndA24LeftOut(*other, answer, trial, base, alone);
}

TEST_F(CalcWhileAnotherUserHoldsRows, AnAssetOnlyTheReportPassWritesIsLeftOutThereAndNamed)
{
    // A25 enters service after the year calculated, so only the report fields' pass writes it
    // and its partial disposal; the other user is editing that disposal.
    ASSERT_TRUE(Open(path));
    NewAsset("A25", QDate(2025, 3, 5), "200DB", 9000, "05M", 5);
    A().Post();
    data->absCompanyDB.Execute("INSERT INTO tblDisposals (Asset_ID, Disp_Date, Cost_Tax, Basis_Tax) "
                               "VALUES ('A25', '2026-02-01', 3000, 3000)");
    ASSERT_TRUE(data->CloseCompanyDB());
    const QString alone = Copy("LaterAlone.ozra");
    {
        ASSERT_TRUE(Open(alone));
        ExpectRunSaved([&] { return Calculate(); });
        ASSERT_TRUE(data->CloseCompanyDB());
    }
    ASSERT_NE(AssetAndRows(alone, "A25").toStdString(), AssetAndRows(path, "A25").toStdString());
    const QString trial = Copy("LaterHeld.ozra");
    auto other = EditRowOf(trial, "tblDisposals", "A25");
    ASSERT_TRUE(Open(trial));
    ExpectRunSaved([&] { return Calculate(); });
    other->send('Q');
    EXPECT_EQ(other->wait(), 0);
    ASSERT_TRUE(data->CloseCompanyDB());
    const QString warnings = WarningsOf(trial);
    EXPECT_TRUE(warnings.contains("Asset A25: its report columns were not brought up to date, as another user was "
                                  "saving one of its partial disposals"))
        << warnings.toStdString();
    EXPECT_EQ(TimesLeftOut(warnings, "A25"), 1) << warnings.toStdString();
    EXPECT_EQ(AssetAndRows(trial, "A25").toStdString(), AssetAndRows(path, "A25").toStdString());
    ExpectOthersAsAlone(trial, alone, {"A25"});
    EXPECT_EQ(AssetAndRows(trial, "A12").toStdString(), AssetAndRows(alone, "A12").toStdString());
}

TEST_F(CalcWhileAnotherUserHoldsRows, TheShortYearsPreparationLeavesAHeldAssetOutAndNamesIt)
{
    // The short year's preparation and its calculation, from the calendar year to a fiscal
    // year ending in June 2023 (the preparation writes the assets placed in service in the
    // short year and moves the fiscal year of those placed after it); the convention question
    // is answered No beforehand.
    auto shortYear = [&] {
        C().Edit();
        C().FieldByName("SHORTYR").SetAsBoolean(true);
        C().FieldByName("RANGE").SetAsInteger(2);
        C().FieldByName("SHORTYEAR").SetAsDate(QDate(2023, 1, 1));
        C().FieldByName("SHORTYRST").SetAsDate(QDate(2023, 1, 1));
        C().FieldByName("SHORTYREN").SetAsDate(QDate(2023, 6, 30));
        C().Post();
        data->_ShortYrGroup = 0;
        data->_ShortYr = false;
        data->AskedConvertToMQ = true;
        data->ConvertToMQ = false;
        ClearCalcWarnings();
        data->DisableCons(false);
        data->CalcShortYr();
        data->EnableCons(false);
        return true;
    };
    auto costTotal = [](const QString& file) { return RowsText(file, "SELECT SYCOSTTOT FROM tblClient").toDouble(); };
    const QString alone = Copy("ShortAlone.ozra");
    {
        ASSERT_TRUE(Open(alone));
        ExpectRunSaved(shortYear);
        ASSERT_TRUE(CalcWarnings().isEmpty()) << CalcWarnings().join("\n").toStdString();
        ASSERT_TRUE(data->CloseCompanyDB());
    }
    ASSERT_GT(costTotal(alone), 0);
    for (const HeldRowCase& k : {HeldRowCase{"tblAssets", "A12", "it"}, HeldRowCase{"tblAssets", "A20", "it"},
                                 HeldRowCase{"tblDisposals", "A12", "one of its partial disposals"}}) {
        SCOPED_TRACE(std::string(k.table) + " " + k.asset);
        const QString id = k.asset;
        ASSERT_NE(AssetAndRows(alone, id).toStdString(), AssetAndRows(path, id).toStdString());
        const QString trial = Copy(QStringLiteral("ShortHeld-%1-%2.ozra").arg(k.table, id));
        messages.Clear();
        auto other = EditRowOf(trial, k.table, id);
        ASSERT_TRUE(Open(trial));
        ExpectRunSaved(shortYear);
        const QString warnings = CalcWarnings().join("\n");
        other->send('Q');
        EXPECT_EQ(other->wait(), 0);
        ASSERT_TRUE(data->CloseCompanyDB());
        EXPECT_TRUE(warnings.contains("Asset " + id + " was not calculated: another user was saving " + k.named))
            << warnings.toStdString();
        EXPECT_EQ(TimesLeftOut(warnings, id), 1) << warnings.toStdString();
        EXPECT_EQ(AssetAndRows(trial, id).toStdString(), AssetAndRows(path, id).toStdString());
        ExpectOthersAsAlone(trial, alone, {id});
        // Only an asset of the short year counts in its Section 179 cost total.
        const double share = RowsText(trial, "SELECT COST_TAX * BUS_TAX / 100 FROM tblAssets WHERE ASSET_ID = :id "
                                             "AND SERV_DATE <= '2023-06-30'",
                                      {{"id", id}})
                                 .toDouble();
        EXPECT_DOUBLE_EQ(costTotal(trial), costTotal(alone) - share);
    }
}

} // namespace
