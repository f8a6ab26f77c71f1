#pragma once
// Small companies for the tax-form and annual book reports, each calculated the way the
// full-year calculation leaves it, with figures the tests compute by hand; running a
// report from the options dialog and reading back what it wrote.
#include "reports/ReportFiles.h"
#include "reports/ReportsFixture.h"

#include "platform/report/Devices.h"
#include "platform/report/Document.h"
#include "reports/uReportControls.h"

#include <QComboBox>
#include <QDir>
#include <QFile>

class FormReportsTest : public ReportsTest
{
protected:
    // One asset (Tax book); the basis is the cost unless given.
    void Put(const QString& id, const QDate& serv, const QVariantMap& values)
    {
        QVariantMap v{{"BUS_TAX", 100.0}, {"METHOD_TAX", "SL"}, {"LIFE_TAX", 5.0}, {"FISCALYR", serv.isValid() ? serv.year() : 0}};
        for (auto it = values.begin(); it != values.end(); ++it)
            v[it.key()] = it.value();
        PutAsset(id, serv, v);
    }

    // Calculates the years and writes the report fields of the last, as the full-year run does.
    void Finish(int first, int last)
    {
        data->RecalcTotals();
        Calculate(first, last);
        auto c = Calculator(last);
        data->UpdateAllRptFlds(*c);
        data->absTblAssets.Refresh();
        data->absTblClient.Refresh();
    }

    // The company of the tax forms: a calendar year from 2021, report year 2023.
    //
    // Form 4562 (all placed in 2023, 5-year property is MACRS 200DB half year, year 1 = 20%):
    //   BIG  cost 2,950,000, Section 179 20,000, basis 2,930,000: 2,930,000 x 20% = 586,000
    //   B1   7-year, 80% special allowance of 10,000 = 8,000; (10,000 - 8,000) x 14.29% = 285.80
    //   CAR  car used 60%, cost 70,000, basis 42,000: 42,000 x 20% = 8,400, over the
    //        60% share of the first-year car limit (12,200 x 60% = 7,320): 7,320
    //   L1   car used 60%, cost 30,000, Section 179 1,000, basis 17,000: 17,000 x 20% = 3,400
    //   Line 2: 2,950,000 + 10,000 + 70,000 x 60% + 30,000 x 60% + SHORT's 3,000 (placed in
    //           2023 too) = 3,023,000
    //   Line 4: 3,023,000 - 2,890,000 threshold = 133,000 (the phase-out)
    //   Line 5: 1,160,000 limit - 133,000 = 1,027,000.00
    //
    // Form 4797 (straight line, five years, no convention: 1/60 of the cost a month):
    //   G1245 MACRS 200DB from 1/15/2021, cost 10,000, Section 179 2,000, expense of sale 200,
    //         sold 6/30/2023 for 7,000: depreciation 1,600 + 2,560 + 768 = 4,928;
    //         gain 7,000 - (10,200 - 2,000 - 4,928) = 3,728, section 1245 (Part III)
    //   Z1250 real property, 10 years from 1/1/2021, cost 12,000, sold 6/30/2023 for 9,000:
    //         depreciation 1,200 + 1,200 + 600 = 3,000; gain 9,000 - (12,000 - 3,000) = 0 (Part III)
    //   LOSS  from 1/1/2021, cost 6,000, sold 3/31/2023 for 1,000: 1,200 + 1,200 + 300 = 2,700;
    //         loss 1,000 - (6,000 - 2,700) = -2,300 (Part I, held more than a year)
    //   SHORT from 1/1/2023, cost 3,000, sold 6/30/2023 for 3,500: 300; gain 800 (Part II)
    //   PART  a share of 4,000 sold 4/30/2023 for 1,000 at a loss (Part I, a partial disposal)
    void FormsCompany()
    {
        Company(2021);
        const QVariantMap m5 = {{"TAX_CLASS", "05M"}, {"METHOD_TAX", "200DB"}, {"CONVID_TAX", "HY"}, {"TABLES", true}};
        auto with = [](QVariantMap m, const QVariantMap& more) {
            for (auto it = more.begin(); it != more.end(); ++it)
                m[it.key()] = it.value();
            return m;
        };
        Put("BIG", {2023, 3, 1}, with(m5, {{"COST_TAX", 2950000.0}, {"SEC179TAX", 20000.0}, {"BASIS_TAX", 2930000.0}}));
        Put("B1", {2023, 5, 1}, {{"TAX_CLASS", "07M"}, {"METHOD_TAX", "80SDA"}, {"LIFE_TAX", 7.0}, {"CONVID_TAX", "HY"},
                                 {"TABLES", true}, {"COST_TAX", 10000.0}});
        Put("CAR", {2023, 2, 1}, with(m5, {{"LIST_PROP", "A"}, {"BUS_TAX", 60.0}, {"COST_TAX", 70000.0}, {"BASIS_TAX", 42000.0}}));
        Put("L1", {2023, 2, 1}, with(m5, {{"LIST_PROP", "A"}, {"BUS_TAX", 60.0}, {"COST_TAX", 30000.0}, {"SEC179TAX", 1000.0},
                                          {"BASIS_TAX", 17000.0}}));
        const QVariantMap sale = {{"TaxPropertyType", "1245"}, {"TaxDisposalType", "Sale"}};
        Put("G1245", {2021, 1, 15},
            with(with(m5, sale), {{"COST_TAX", 10000.0}, {"SEC179TAX", 2000.0}, {"BASIS_TAX", 8000.0}, {"SALE_PRICE", 7000.0},
                                  {"SaleExpense", 200.0}, {"DISP_DATE", QDate(2023, 6, 30)}}));
        Put("Z1250", {2021, 1, 1}, with(sale, {{"TaxPropertyType", "1250"}, {"LIFE_TAX", 10.0}, {"COST_TAX", 12000.0},
                                               {"SALE_PRICE", 9000.0}, {"DISP_DATE", QDate(2023, 6, 30)}}));
        Put("LOSS", {2021, 1, 1}, with(sale, {{"COST_TAX", 6000.0}, {"SALE_PRICE", 1000.0}, {"DISP_DATE", QDate(2023, 3, 31)}}));
        Put("SHORT", {2023, 1, 1}, with(sale, {{"COST_TAX", 3000.0}, {"SALE_PRICE", 3500.0}, {"DISP_DATE", QDate(2023, 6, 30)}}));
        Put("PART", {2021, 1, 1}, with(sale, {{"COST_TAX", 10000.0}}));
        PutPartial("PART", {2023, 4, 30}, 4000, 1000);
        Finish(2021, 2023);
    }

    // The dialog for a report with Year 1, the Tax book and a sort chosen.
    std::unique_ptr<TfrmReportSetup> Ready(int number, const QString& name, int sort = 0)
    {
        auto dlg = Dialog(number, name);
        dlg->rgTaxYear->SetItemIndex(0);
        dlg->rgBook->SetItemIndex(0);
        dlg->rgSort->SetItemIndex(sort);
        return dlg;
    }

    // Runs the report from the dialog and returns the one document it rendered.
    std::shared_ptr<rep::Document> Run(TfrmReportSetup& dlg)
    {
        std::shared_ptr<rep::Document> shown;
        dlg.PreviewHook = [&](std::shared_ptr<rep::Document> doc) { shown = doc; };
        dlg.OkButtonClick();
        EXPECT_EQ(dlg.LastDocuments.size(), 1u) << messages.Texts().join("\n").toStdString();
        return shown;
    }

    static QString Export(const rep::Document& doc, const QString& device, const QString& name)
    {
        const QString path = QDir(TestHome::outputDir()).filePath(name);
        QFile::remove(path);
        rep::ExportDocument(doc, device, path);
        return path;
    }

    // The PDF of the document, its first page as a picture beside it, and its text.
    static QString PdfOf(const rep::Document& doc, const QString& name)
    {
        const QString pdf = Export(doc, "PDF", name + ".pdf");
        PdfFirstPageImage(pdf, QDir(TestHome::outputDir()).filePath(name));
        return PdfText(pdf);
    }

    // The numbers of the first spreadsheet row whose first text cell starts with what (dates,
    // which are numbers in a sheet, included).
    static std::vector<double> XlsxNumbers(const std::vector<QVariantList>& rows, const QString& what)
    {
        for (const QVariantList& row : rows) {
            QString first;
            for (const QVariant& v : row)
                if (v.typeId() == QMetaType::QString) {
                    first = v.toString();
                    break;
                }
            if (!first.startsWith(what))
                continue;
            std::vector<double> nums;
            for (const QVariant& v : row)
                if (v.typeId() == QMetaType::Double)
                    nums.push_back(v.toDouble());
            return nums;
        }
        return {};
    }
    // The last n of them: the amounts at the end of a row.
    static std::vector<double> XlsxAmounts(const std::vector<QVariantList>& rows, const QString& what, size_t n)
    {
        const std::vector<double> all = XlsxNumbers(rows, what);
        return all.size() < n ? all : std::vector<double>(all.end() - long(n), all.end());
    }
};
