/*
 * Puts a test on a fresh copy of the master company whose fiscal year is calendar 2023 and whose
 * six books are switched on, then lets it fill asset rows without spelling out each column. The
 * set-up posts the company row before the module assigns its fields, so a test begins with settled
 * company options. A new asset row is left unposted in the module's own asset table for the test
 * to finish, and the short readers look at the current row of those same tables.
 */
#pragma once
// A company for the asset entry rules: a calendar-year company (2023) keeping every book,
// with helpers to start a new asset row and to post assets.
#include "engine/uVerifyAssetDataEntry.h"
#include "store/AppDataFixture.h"

class EntryTest : public AppDataTest
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        OpenCompany(NewCompany());
        tdb::Table& c = data->absTblClient;
        // Edit needs a row to work on, so an empty company table gets its row by Append and a
        // filled one is changed in place.
        if (c.IsEmpty())
            c.Append();
        else
            c.Edit();
        c.FieldByName("FYR_START").SetAsDate(QDate(2023, 1, 1));
        c.FieldByName("FYR_END").SetAsDate(QDate(2023, 12, 31));
        for (const char* b : {"TAX", "AMT", "FIN", "ACE", "ST", "OT"})
            c.FieldByName(QStringLiteral("OPT_BK_") + b).SetAsBoolean(true);
        for (const char* f : {"DEF_LIFE", "D_LIFE_FIN", "D_LIFE_ST", "D_LIFE_OT", "YEAR1", "YEAR2"})
            c.FieldByName(f).SetAsFloat(0);
        // The loop above has just zeroed YEAR1, so the real year must be written after it.
        c.FieldByName("YEAR1").SetAsFloat(2023);
        c.FieldByName("SHORTYR").SetAsBoolean(false);
        c.FieldByName("SHORTYR2").SetAsBoolean(false);
        c.FieldByName("CALCYR1").SetAsDate(QDate(2023, 1, 1));
        c.FieldByName("CALCYR2").SetAsDate(QDate(2023, 1, 1));
        c.Post();
        data->AssignFields();
    }

    tdb::Table& A() { return data->absTblAssets; }
    tdb::Table& C() { return data->absTblClient; }

    // The company made one never calculated, whose first year is `year`.
    void MakeNeverCalculatedFrom(int year)
    {
        C().Edit();
        C().FieldByName("YEAR_USED").SetAsDate(QDate(year, 1, 1));
        C().FieldByName("NEW_1ST_YR").SetAsBoolean(false);
        // Both dates go back to 1650, far before `year`, while YEAR_USED and CALCYRLAST both take
        // 1 January of `year`, for example 2023-01-01.
        C().FieldByName("CALCYR1").SetAsDate(QDate(1650, 1, 1));
        C().FieldByName("CALCYR2").SetAsDate(QDate(1650, 1, 1));
        C().FieldByName("CALCYRLAST").SetAsDate(QDate(year, 1, 1));
        C().Post();
    }

    // Starts a new asset row with plain defaults (Tax book only filled).
    void NewAsset(const QString& id, const QDate& serv, const QString& method = "200DB", double cost = 10000,
                  const QString& cls = "05M", double life = 5)
    {
        // The method returns without a Post, so a test can still change columns before the entry
        // rules see the row.
        A().Append();
        A().FieldByName("ASSET_ID").SetAsString(id);
        A().FieldByName("SERV_DATE").SetAsDate(serv);
        A().FieldByName("NEW_USED").SetAsBoolean(true);
        A().FieldByName("ITC_OPTION").SetAsString("N");
        A().FieldByName("LIST_PROP").SetAsString("N");
        A().FieldByName("AMT_TYPE").SetAsString("NA");
        A().FieldByName("TAX_CLASS").SetAsString(cls);
        A().FieldByName("METHOD_TAX").SetAsString(method);
        A().FieldByName("LIFE_TAX").SetAsFloat(life);
        A().FieldByName("BUS_TAX").SetAsFloat(100);
        A().FieldByName("COST_TAX").SetAsFloat(cost);
        A().FieldByName("BASIS_TAX").SetAsFloat(cost);
        A().FieldByName("CONVID_TAX").SetAsString("HY");
        A().FieldByName("EXPENSED").SetAsBoolean(false);
        for (const char* f : {"SEC179TAX", "SALV_VAL", "LAND_VAL", "ITC_TAKEN", "ADJUST_BAS", "FIRSTYRADD", "FISCALYR",
                              "INV_TAX"})
            A().FieldByName(f).SetAsFloat(0);
        // Replaces the zero the loop wrote. The service date's calendar year is also the fiscal
        // year because SetUp gives the company a calendar year: 2023-06-20 gives 2023.
        A().FieldByName("FISCALYR").SetAsFloat(serv.year());
    }

    double F(const char* column) { return A().FieldByName(column).AsFloat(); }
    QString S(const char* column) { return A().FieldByName(column).AsString(); }
    double CF(const char* column) { return C().FieldByName(column).AsFloat(); }
};
