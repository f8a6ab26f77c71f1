#pragma once
// A small company for the report tests: calendar or July-to-June fiscal year, the books
// it keeps, calculated years, and a few assets; the options dialog opened on it.
#include "store/AssetCalcFixture.h"

#include "reports/uReportSetup.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

class ReportsTest : public AssetCalcTest
{
protected:
    void SetUp() override
    {
        AssetCalcTest::SetUp();
        data->absTblDisposals.Open();
        data->absTblAdjustments.Open();
        QDir().mkpath(home.file("Export"));
        AppProps()->ExportPath = home.file("Export");
        AppProps()->ExportOpen = false;
        AskManualDeduction = false;
    }

    // The shipped sample company, copied and opened in place of the small one.
    void OpenShippedSample()
    {
        ASSERT_TRUE(data->CloseCompanyDB());
        const QString path = home.file("Sample data.ozra");
        ASSERT_TRUE(QFile::copy(Shipped("Sample Data.ozra"), path));
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        OpenCompany(path);
        data->absTblDisposals.Open();
        data->absTblAdjustments.Open();
    }

    // The company row: name, first fiscal year (and its start month), the two calculation
    // years (the latest first, as the calculation leaves them) and the kept books (Tax..Ot).
    void Company(int year, int startMonth = 1, std::array<bool, 6> books = {true, true, true, true, true, true},
                 const QVariantMap& more = {})
    {
        SetCompany(year, startMonth);
        tdb::Table& c = data->absTblClient;
        c.Edit();
        c.FieldByName("CO_NAME").SetAsString("Sample Company");
        c.FieldByName("CALCYR1").SetAsDate(QDate(year, startMonth, 1));
        c.FieldByName("CALCYR2").SetAsDate(QDate(year - 1, startMonth, 1));
        const char* const fields[] = {"OPT_BK_TAX", "OPT_BK_AMT", "OPT_BK_FIN", "OPT_BK_ACE", "OPT_BK_ST", "OPT_BK_OT"};
        for (int i = 0; i < 6; ++i)
            c.FieldByName(fields[i]).SetAsBoolean(books[size_t(i)]);
        for (auto it = more.begin(); it != more.end(); ++it)
            c.FieldByName(it.key()).SetValue(it.value());
        c.Post();
        data->UpdateUseFlags(c);
    }

    static void Settle(int rounds = 6)
    {
        for (int i = 0; i < rounds; ++i)
            QApplication::processEvents();
    }

    // The dialog for one report, shown (not modal) with its timers run.
    std::unique_ptr<TfrmReportSetup> Dialog(int number, const QString& name = {})
    {
        data->LastReport = number;
        data->LastReportName = name;
        auto dlg = std::make_unique<TfrmReportSetup>();
        dlg->SetReportName(number, name);
        dlg->show();
        Settle();
        QTest::qWait(80);   // the late restore of preparer and asset
        Settle();
        return dlg;
    }

    static void Shot(QWidget& w, const QString& name)
    {
        EXPECT_TRUE(w.grab().save(QDir(TestHome::outputDir()).filePath(name + ".png")));
    }
};
