#pragma once
// A data module over real files: a temporary home, company files copied from the
// shipped master copy, the shipped tax tables read in place and per-test copies of
// the writable shared files; scripted messages and a scripted main window.
#include "app/uAppProps.h"
#include "platform/shell/uFolders.h"
#include "engine/uCalcCore.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "support/ScriptedHost.h"
#include "support/ScriptedMessages.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <memory>

class AppDataTest : public ::testing::Test
{
protected:
    static QString Shipped(const QString& name) { return QDir(BuiltDataFolder()).filePath(name); }

    void SetUp() override
    {
        CreateAppProps();
        TAppProps& p = *AppProps();
        p.TablesDBPath = Shipped("zelq.dat");
        p.MasterDBPath = Shipped("master.ozram");
        p.PreparerDBPath = home.file("Preparers.dat");
        p.ReportsDBPath = home.file("reports.dat");
        ASSERT_TRUE(QFile::copy(Shipped("Preparers.dat"), p.PreparerDBPath));
        ASSERT_TRUE(QFile::copy(Shipped("reports.dat"), p.ReportsDBPath));
        data = std::make_unique<TZelqData>();
        AppState = asReady;
    }

    void TearDown() override
    {
        data.reset();
        FreeAppProps();
        AppState = asStarting;
    }

    // A new company file made the way the New command makes one: a copy of the master.
    QString NewCompany(const QString& name = QStringLiteral("Company.ozra"))
    {
        const QString path = home.file(name);
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(Shipped("master.ozram"), path));
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

    // A new company as the calculation tests use it: opened with its disposal and adjustment
    // tables, the company row named with its first fiscal year (plus `more` columns), and the
    // engine's manual-deduction and fiscal-month flags clear.
    QString OpenCalcCompany(const QString& name, const QDate& fyStart, const QDate& fyEnd, const QDate& yearUsed,
                            const QVariantMap& more = {})
    {
        const QString path = NewCompany();
        OpenCompany(path);
        data->absTblDisposals.Open();
        data->absTblAdjustments.Open();
        tdb::Table& c = data->absTblClient;
        c.Edit();
        c.FieldByName("CO_NAME").SetAsString(name);
        c.FieldByName("FYR_START").SetAsDate(fyStart);
        c.FieldByName("FYR_END").SetAsDate(fyEnd);
        c.FieldByName("YEAR_USED").SetAsDate(yearUsed);
        c.FieldByName("NEW_1ST_YR").SetAsBoolean(false);
        for (auto it = more.begin(); it != more.end(); ++it)
            c.FieldByName(it.key()).SetValue(it.value());
        c.Post();
        AskManualDeduction = false;
        FinalCalcYear = false;
        FiscalMonthShift = false;
        return path;
    }

    // Stages an asset with one Tax book: cost = basis, 100% business use, a 5-year MACRS class
    // with the half-year convention, plus `more` columns; posted as an import, past the record rules.
    void TaxAsset(const QString& id, const QDate& serv, int fiscalYr, double cost, const char* method,
                  const QVariantMap& more = {})
    {
        tdb::Table& a = data->absTblAssets;
        Importing importing(*data);
        a.Append();
        a.FieldByName("ASSET_ID").SetAsString(id);
        a.FieldByName("DESCRIPT").SetAsString("Asset " + id);
        a.FieldByName("SERV_DATE").SetAsDate(serv);
        a.FieldByName("FISCALYR").SetAsFloat(fiscalYr);
        a.FieldByName("TAX_CLASS").SetAsString("05M");
        a.FieldByName("LIST_PROP").SetAsString("N");
        a.FieldByName("TABLES").SetAsBoolean(true);
        a.FieldByName("COST_TAX").SetAsFloat(cost);
        a.FieldByName("BASIS_TAX").SetAsFloat(cost);
        a.FieldByName("METHOD_TAX").SetAsString(method);
        a.FieldByName("CONVID_TAX").SetAsString("HY");
        a.FieldByName("LIFE_TAX").SetAsFloat(5);
        a.FieldByName("BUS_TAX").SetAsFloat(100);
        for (auto it = more.begin(); it != more.end(); ++it)
            a.FieldByName(it.key()).SetValue(it.value());
        a.Post();
    }

    // Every row of a company-file table in rowid order, its cells joined by "|".
    QStringList Dump(const QString& table)
    {
        QStringList out;
        for (const QVariantList& row : data->absCompanyDB.Rows("select * from " + table + " order by rowid")) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << v.toString();
            out << cells.join('|');
        }
        return out;
    }

    // Opens a company file and the asset tables the way the open road does.
    void OpenCompany(const QString& path)
    {
        ASSERT_TRUE(data->OpenCompanyDB(path, false, true)) << messages.Texts().join("\n").toStdString();
        data->absTblClient.Open();
        data->absTblAssets.Open();
    }

    // Rows a test stages go in as an import posts them, past the asset record rules.
    struct Importing
    {
        TZelqData& d;
        explicit Importing(TZelqData& data) : d(data) { d.fImporting = true; }
        ~Importing() { d.fImporting = false; }
        Importing(const Importing&) = delete;
        Importing& operator=(const Importing&) = delete;
    };

    // A calculation runs with the asset record rules detached, as the Calculate command runs it.
    struct RulesDetached
    {
        TZelqData& d;
        explicit RulesDetached(TZelqData& data) : d(data) { d.DisableCons(false); }
        ~RulesDetached()
        {
            try {
                d.EnableCons(false);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "EnableCons: " << e.what();
            }
        }
        RulesDetached(const RulesDetached&) = delete;
        RulesDetached& operator=(const RulesDetached&) = delete;
    };

    // Appends one asset and posts it as an import does, past the asset record rules.
    void AddAsset(const QString& id, const QString& descript, double costTax = 1000.0)
    {
        tdb::Table& a = data->absTblAssets;
        Importing importing(*data);
        a.Append();
        a.FieldByName("ASSET_ID").SetAsString(id);
        a.FieldByName("DESCRIPT").SetAsString(descript);
        a.FieldByName("SERV_DATE").SetAsDate(QDate(2024, 3, 1));
        a.FieldByName("COST_TAX").SetAsFloat(costTax);
        a.FieldByName("AccumEnd_TAX").SetAsFloat(costTax / 10);
        a.Post();
    }

    QByteArray Bytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TestHome home;
    ScriptedMessages messages;
    ScriptedHost host;
    std::unique_ptr<TZelqData> data;
};
