#pragma once
// A small company for the report-side calculator: a calendar (or July-to-June) fiscal
// year, assets posted with their own bases, calculated year by year by the driver.
#include "AppDataFixture.h"

#include "engine/AssetCalc.h"

#include "store/uMiscUtils.h"
#include "support/ScriptedShell.h"

#include <QFile>
#include <QVariantMap>

class AssetCalcTest : public AppDataTest
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        OpenCompany(NewCompany());
    }

    // The company's fiscal year starts on startMonth/1 of firstYear.
    void SetCompany(int firstYear, int startMonth = 1)
    {
        tdb::Table& c = data->absTblClient;
        c.Edit();
        const QDate start(firstYear, startMonth, 1);
        c.FieldByName("FYR_START").SetAsDate(start);
        c.FieldByName("FYR_END").SetAsDate(start.addYears(1).addDays(-1));
        c.FieldByName("YEAR_USED").SetAsDate(QDate(firstYear, 12, 1));
        c.FieldByName("CALCYRLAST").SetAsDate(QDate(firstYear, 1, 1));
        c.FieldByName("NEW_1ST_YR").SetAsBoolean(false);
        c.Post();
        FiscalMonthShift = false;
    }

    // One asset, its Tax book described by the values (column -> value); the basis is the cost
    // unless given. Staged as an import, past the asset record rules.
    void PutAsset(const QString& id, const QDate& serv, const QVariantMap& values)
    {
        tdb::Table& a = data->absTblAssets;
        Importing importing(*data);
        a.Append();
        a.FieldByName("ASSET_ID").SetAsString(id);
        a.FieldByName("DESCRIPT").SetAsString("Asset " + id);
        a.FieldByName("SERV_DATE").SetAsDate(serv);
        for (auto it = values.begin(); it != values.end(); ++it)
            a.FieldByName(it.key()).SetValue(it.value());
        if (!values.contains("BASIS_TAX"))
            a.FieldByName("BASIS_TAX").SetAsFloat(values.value("COST_TAX").toDouble());
        a.Post();
    }

    // A partial disposal of a Tax-book asset: the share's cost (its basis too), its sale date
    // and price.
    void PutPartial(const QString& id, const QDate& disp, double cost, double price)
    {
        tdb::Table& d = data->absTblDisposals;
        d.Append();
        d.FieldByName("Asset_ID").SetAsString(id);
        d.FieldByName("Disp_Date").SetAsDate(disp);
        d.FieldByName("Sale_Price").SetAsFloat(price);
        d.FieldByName("Cost_TAX").SetAsFloat(cost);
        d.FieldByName("Basis_TAX").SetAsFloat(cost);
        d.Post();
    }

    // Calculates every asset for each year from first to last, as the full-year run does.
    void Calculate(int first, int last)
    {
        RulesDetached detached(*data);
        for (int y = first; y <= last; ++y) {
            data->Cy = std::uint16_t(y);
            data->CalcLong(false, true, y == last, -1, true);
        }
    }

    // Calculate Full Year for 2024 as a user runs it on the shipped sample: the question
    // whether to convert the year's assets to mid-quarter answered Yes.
    void CalculateSample2024()
    {
        messages.AnswerDlg(mrYes);
        int first = 2024, last = 2024;
        ASSERT_TRUE(data->CalcFullYears(first, last, {})) << messages.Texts().join("\n").toStdString();
        messages.Clear();
    }

    std::unique_ptr<TAssetCalc> Calculator(int year, int month = 12, int book = 0)
    {
        auto c = std::make_unique<TAssetCalc>();
        c->SetDatabaseName("CompanyDB");
        c->SetReportYear(year);
        c->SetReportMonth(month);
        c->SetBookType(book);
        return c;
    }

    double Column(const QString& id, const QString& column)
    {
        return data->absCompanyDB.ScalarValue("select " + column + " from tblAssets where ASSET_ID = :id", {{"id", id}}).toDouble();
    }
};

// A copy of the shipped sample company, opened as the program opens it.
class SampleOpenedTest : public AssetCalcTest
{
protected:
    void SetUp() override
    {
        AssetCalcTest::SetUp();
        ASSERT_TRUE(data->CloseCompanyDB());
        const QString path = home.file("Sample data.ozra");
        ASSERT_TRUE(QFile::copy(Shipped("Sample Data.ozra"), path));
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        OpenCompany(path);
        data->absTblDisposals.Open();
        data->absTblAdjustments.Open();
        ResetMessageRoutine();
    }
};

// The shipped sample company, copied and calculated for 2024 as a user calculates it
// (Calculate Full Year, the mid-quarter question answered Yes).
class SampleCalculatedTest : public SampleOpenedTest
{
protected:
    void SetUp() override
    {
        SampleOpenedTest::SetUp();
        if (HasFatalFailure())
            return;
        CalculateSample2024();
    }
};

