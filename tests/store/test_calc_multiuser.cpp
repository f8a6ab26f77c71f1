// One user calculates the company while another user saves an asset of it, each a real
// process with its own data module. Wherever in the run the save comes, the outcome is one
// of: the save is refused with the lock question and the calculated figures stand; the save
// lands and the asset keeps the figures the calculation gave it; or the save lands and the
// calculation's warnings say it left the asset as it was. Never figures silently lost.
#include "support/ForkedChild.h"
#include "support/ScriptedShell.h"
#include "EntryFixture.h"

#include "platform/data/Database.h"
#include "platform/data/LockFile.h"
#include "store/uMiscUtils.h"

#include <QFile>

#include <functional>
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
        C().Edit();
        C().FieldByName("YEAR_USED").SetAsDate(QDate(2023, 1, 1));
        C().FieldByName("NEW_1ST_YR").SetAsBoolean(false);
        C().FieldByName("CALCYR1").SetAsDate(QDate(1650, 1, 1));
        C().FieldByName("CALCYR2").SetAsDate(QDate(1650, 1, 1));
        C().FieldByName("CALCYRLAST").SetAsDate(QDate(2023, 1, 1));
        C().Post();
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
    std::function<void()> OnAsset, OnWaiting;
    TZelqData* data = nullptr;

    void DisplayStatus(const QString& text) override
    {
        ScriptedHost::DisplayStatus(text);
        if (text.contains("Waiting") && OnWaiting)
            std::exchange(OnWaiting, nullptr)();
    }
    void IncProgressPartsByOne() override
    {
        ScriptedHost::IncProgressPartsByOne();
        if (OnAsset && data->absTblAssets.FieldByName("ASSET_ID").AsString().trimmed() == StopAtAsset)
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

} // namespace
