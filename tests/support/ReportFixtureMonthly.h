#pragma once
// A small calculated company for the month, quarterly and disposal reports, with the
// helpers that run a report from the options dialog and read back what it printed.
#include "reports/ReportFiles.h"
#include "reports/ReportsFixture.h"

#include "platform/report/Devices.h"
#include "platform/report/Document.h"
#include "reports/uReportControls.h"
#include "reports/uReportNames.h"
#include "support/RenderCheck.h"
#include "support/XlsxReadBack.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPlainTextEdit>

#include <cmath>
#include <tuple>

class MonthlyReportsTest : public ReportsTest
{
protected:
    // One Tax-book asset, straight line unless told otherwise (basis = cost).
    void Put(const QString& id, const QDate& serv, int fy, double cost, double life, const QVariantMap& more = {})
    {
        QVariantMap v{{"FISCALYR", fy},       {"COST_TAX", cost}, {"METHOD_TAX", "SL"}, {"LIFE_TAX", life},
                      {"BUS_TAX", 100},       {"TAX_CLASS", "05M"}, {"LIST_PROP", "N"}};
        for (auto it = more.begin(); it != more.end(); ++it)
            v.insert(it.key(), it.value());
        PutAsset(id, serv, v);
    }

    void Account(const char* table, const QString& number, const QString& name)
    {
        data->absCompanyDB.Execute(QStringLiteral("insert into %1 (ACNUM, \"DESC\") values (:a, :d)").arg(QLatin1String(table)),
                                   {{"a", number}, {"d", name}});
    }

    // Runs the chosen report and returns the one document it rendered.
    std::shared_ptr<rep::Document> Run(TfrmReportSetup& dlg)
    {
        std::shared_ptr<rep::Document> shown;
        dlg.PreviewHook = [&](std::shared_ptr<rep::Document> doc) { shown = doc; };
        dlg.OkButtonClick();
        EXPECT_EQ(dlg.LastDocuments.size(), 1u) << messages.Texts().join("\n").toStdString();
        return shown;
    }

    // The dialog for a report with book Tax, the first year, a sort and a month item.
    std::unique_ptr<TfrmReportSetup> Report(int number, int sort = 0, int monthIndex = 11, int period = -1)
    {
        auto dlg = Dialog(number, ReportCaption(number));
        dlg->rgTaxYear->SetItemIndex(0);
        dlg->rgBook->SetItemIndex(0);
        dlg->rgSort->SetItemIndex(sort);
        if (period >= 0) {
            dlg->rgReportPeriod->SetItemIndex(period);
            dlg->rgReportPeriodClick();
        }
        dlg->cboReportMonth->setCurrentIndex(monthIndex);
        return dlg;
    }

    QString Export(const rep::Document& doc, const QString& device, const QString& name)
    {
        const QString path = QDir(TestHome::outputDir()).filePath(name);
        QFile::remove(path);
        rep::ExportDocument(doc, device, path);
        return path;
    }

    // The PDF's text; its first page is left as a picture beside it.
    QString PdfOf(const rep::Document& doc, const QString& name)
    {
        const QString pdf = Export(doc, "PDF", name + ".pdf");
        PdfFirstPageImage(pdf, QDir(TestHome::outputDir()).filePath(name));
        return PdfText(pdf);
    }

    // The numbers of the spreadsheet row whose first cell is caption, after its first
    // dates numbers (date cells are numbers too).
    std::vector<double> XlsxNumbers(const QString& xlsx, const QString& caption, int dates = 0)
    {
        for (const QVariantList& row : XlsxRows(xlsx)) {
            if (row.isEmpty() || row.value(0).toString() != caption)
                continue;
            std::vector<double> nums;
            for (const QVariant& v : row)
                if (v.typeId() == QMetaType::Double && dates-- <= 0)
                    nums.push_back(v.toDouble());
            return nums;
        }
        return {};
    }

    // The journal-entry lines the document carries: account, name, debit, credit.
    struct JeLine
    {
        QString Account, Name;
        double Debit = 0, Credit = 0;
    };
    static std::vector<JeLine> Journal(const rep::Document& doc)
    {
        std::vector<JeLine> out;
        for (const QVariant& v : doc.Extra.value(QStringLiteral("JEReport")).toList()) {
            const QVariantMap m = v.toMap();
            out.push_back({m.value("Location").toString(), m.value("Descrip").toString(), m.value("Debit").toDouble(),
                           m.value("Credit").toDouble()});
        }
        return out;
    }
    static double Cents(double v) { return std::round(v * 100.0) / 100.0; }
};
