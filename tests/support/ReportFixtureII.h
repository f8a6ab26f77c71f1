#pragma once
// Report runs of the options dialog on a small company built by the test: the rendered
// document, its PDF text and first-page picture, its spreadsheet rows.
#include "reports/ReportFiles.h"
#include "reports/ReportsFixture.h"

#include "platform/report/Devices.h"
#include "platform/report/Document.h"
#include "platform/widgets/RadioGroup.h"
#include "reports/uReportSetup.h"
#include "support/RenderCheck.h"

#include <QComboBox>
#include <QDir>
#include <QFile>

class ReportsIITest : public ReportsTest
{
protected:
    // Runs the dialog's report; the document it rendered, or null when none was.
    std::shared_ptr<rep::Document> Run(TfrmReportSetup& dlg)
    {
        std::shared_ptr<rep::Document> shown;
        dlg.PreviewHook = [&](std::shared_ptr<rep::Document> doc) { shown = doc; };
        dlg.OkButtonClick();
        return shown;
    }

    // The dialog for a report with the first tax year, a book and a sort chosen.
    std::unique_ptr<TfrmReportSetup> Options(int number, const QString& name, int book = 0, int sort = 0, int year = 0)
    {
        auto dlg = Dialog(number, name);
        dlg->rgTaxYear->SetItemIndex(year);
        if (dlg->rgBook->isEnabled())
            dlg->rgBook->SetItemIndex(book);
        if (dlg->rgSort->isEnabled())
            dlg->rgSort->SetItemIndex(sort);
        return dlg;
    }

    static void ChooseAsset(TfrmReportSetup& dlg, const QString& id)
    {
        const int i = dlg.cboAssetIDs->findData(id);
        ASSERT_GE(i, 0) << id.toStdString();
        dlg.cboAssetIDs->setCurrentIndex(i);
    }

    static QString OutFile(const QString& name) { return QDir(TestHome::outputDir()).filePath(name); }

    static QString Export(const rep::Document& doc, const QString& device, const QString& name)
    {
        const QString path = OutFile(name);
        QFile::remove(path);
        rep::ExportDocument(doc, device, path);
        return path;
    }

    // The PDF's text; its first page is left as <name>-1.png beside the test output.
    static QString Pdf(const rep::Document& doc, const QString& name)
    {
        const QString pdf = Export(doc, QStringLiteral("PDF"), name + QStringLiteral(".pdf"));
        PdfFirstPageImage(pdf, OutFile(name));
        return PdfText(pdf);
    }

    static std::vector<QVariantList> Xlsx(const rep::Document& doc, const QString& name)
    {
        return XlsxRows(Export(doc, QStringLiteral("XLSReport"), name + QStringLiteral(".xlsx")));
    }

    // The numbers of the first spreadsheet row whose first text cell is text.
    static std::vector<double> XlsxNumbers(const std::vector<QVariantList>& rows, const QString& text)
    {
        for (const QVariantList& row : rows) {
            bool hit = false;
            std::vector<double> nums;
            for (const QVariant& v : row) {
                if (v.typeId() == QMetaType::Double)
                    nums.push_back(v.toDouble());
                else if (v.isValid() && v.toString().trimmed() == text)
                    hit = true;
            }
            if (hit)
                return nums;
        }
        return {};
    }

    // The numbers of a text line that holds what, or none.
    static std::vector<double> Figures(const QString& text, const QString& what) { return NumbersOf(LineWith(text, what)); }

    // An asset with its Tax book and more columns, the basis the cost unless given.
    void Asset(const QString& id, const QDate& serv, int fy, double cost, const QVariantMap& more = {})
    {
        QVariantMap v{{"FISCALYR", fy}, {"COST_TAX", cost}, {"METHOD_TAX", "200DB"}, {"LIFE_TAX", 5.0},
                      {"BUS_TAX", 100}, {"TAX_CLASS", "05M"}, {"CONVID_TAX", "HY"}, {"TABLES", true},
                      {"LIST_PROP", "N"}};
        for (auto it = more.begin(); it != more.end(); ++it)
            v.insert(it.key(), it.value());
        PutAsset(id, serv, v);
    }
};
