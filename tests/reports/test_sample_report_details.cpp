// The shipped sample calculated for 2024, its reports run from the options dialog as a user
// runs them and read back from what they print and export: the rollforward adds across in
// every book, Form 4797 prints its recapture and summary lines, years are labelled by the
// date shown, the acquisitions entry follows "Include CIP", the software is on line 16 of
// Form 4562, the expensed assets cover the company's year, and the print details.
#include "support/ReportFixtureForms.h"

#include "platform/widgets/RadioGroup.h"
#include "reports/uReportNames.h"
#include "support/ScriptedShell.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QRegularExpression>


namespace {

// The lines of a text from the first line that contains from, up to the first after it
// that contains to (to empty: the end).
QStringList Section(const QString& text, const QString& from, const QString& to = {})
{
    const QStringList all = text.split('\n');
    QStringList out;
    bool in = false;
    for (const QString& l : all) {
        if (!in && l.contains(from)) {
            in = true;
        } else if (in && !to.isEmpty() && l.contains(to)) {
            break;
        }
        if (in)
            out << l;
    }
    return out;
}

QString First(const QStringList& lines, const QString& what)
{
    for (const QString& l : lines)
        if (l.contains(what))
            return l;
    return {};
}

class SampleReports : public FormReportsTest
{
protected:
    void SetUp() override
    {
        FormReportsTest::SetUp();
        OpenShippedSample();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(CalculateSample2024());
        data->CreateMemTables();   // the code lists with their descriptions, as the program loads them
    }

    // The dialog for a report on Year 1 (2024) with a book and a sort chosen.
    std::unique_ptr<TfrmReportSetup> Options(int number, int book = 0, int sort = 0)
    {
        auto dlg = Dialog(number, ReportCaption(number));
        dlg->rgTaxYear->SetItemIndex(0);
        if (dlg->rgBook->isEnabled())
            dlg->rgBook->SetItemIndex(book);
        if (dlg->rgSort->isEnabled())
            dlg->rgSort->SetItemIndex(sort);
        return dlg;
    }

    // The PDF text of a report run from its dialog.
    QString Printed(TfrmReportSetup& dlg, const QString& name, std::shared_ptr<rep::Document>* kept = nullptr)
    {
        auto doc = Run(dlg);
        if (!doc)
            return {};
        if (kept)
            *kept = doc;
        return PdfOf(*doc, name);
    }

    ScriptedShell shell;
};

// Every book: each row and each total of the rollforward adds across, the cost side and the
// accumulation side, the accumulation a disposal takes off in a column of its own.
TEST_F(SampleReports, TheRollforwardAddsAcrossInEveryBook)
{
    // What the year's disposals took off the accumulation, book by book.
    const double removed[] = {20110.00, 16518.58, 14037.29, 17556.28, 20110.00, 14037.29};
    for (int book = 0; book < 6; ++book) {
        SCOPED_TRACE(book);
        auto dlg = Options(14, book);
        const QString text = Printed(*dlg, QString("sample-rollforward-%1").arg(book));
        ASSERT_FALSE(text.isEmpty());
        EXPECT_TRUE(text.contains("Accum. on")) << text.toStdString();
        int rows = 0;
        for (const QString& l : text.split('\n')) {
            const std::vector<double> n = NumbersOf(l);
            if (n.size() != 10 || !(QRegularExpression("^\\s*\\d{5}").match(l).hasMatch() || l.contains("Total:")))
                continue;
            ++rows;
            // beginning + increase + other = ending cost; beginning + year + disposals = ending accumulation
            EXPECT_NEAR(n[0] + n[1] + n[2] + n[3], n[4], 0.005) << l.toStdString();
            EXPECT_NEAR(n[5] + n[6] + n[7], n[8], 0.005) << l.toStdString();
            EXPECT_NEAR(n[4] - n[8], n[9], 0.005) << l.toStdString();
        }
        EXPECT_GE(rows, 30);
        const std::vector<double> grand = NumbersOf(LineWith(text, "Grand Total:"));
        ASSERT_EQ(grand.size(), 10u) << text.toStdString();
        EXPECT_NEAR(grand[7], -removed[book], 0.005);
        if (book == 0) {
            // 00017 sold outright: its 18,500 leave the accumulation; the sold laptops of
            // 00008: 280 before the year and 1,330 in it.
            const std::vector<double> phone = NumbersOf(LineWith(text, "00017"));
            ASSERT_EQ(phone.size(), 10u);
            EXPECT_NEAR(phone[7], -18500.00, 0.005);
            double laptops = 0;
            for (const QString& l : text.split('\n'))
                if (l.contains("00008")) {
                    const std::vector<double> n = NumbersOf(l);
                    if (n.size() == 10 && n[7] != 0)
                        laptops = n[7];
                }
            EXPECT_NEAR(laptops, -1610.00, 0.005);
        }
    }
}

// Part III carries the section 1245 recapture of the telephone system and the summary of
// its gains, and Parts I and II take them in: line 13 the recapture, line 18 the net of the
// laptops' loss and the recapture.
TEST_F(SampleReports, Form4797PrintsTheRecaptureAndTheSummaryLines)
{
    auto dlg = Options(18);
    std::shared_ptr<rep::Document> doc;
    const QString text = Printed(*dlg, "sample-4797-lines", &doc);
    ASSERT_FALSE(text.isEmpty());
    const QStringList p25 = Section(text, "25 If section 1245 property:", "Summary of Part III Gains");
    const std::vector<double> phone = NumbersOf(First(p25, "Telephone system"));
    EXPECT_EQ(phone, (std::vector<double>{18500.00, 1500.00})) << p25.join('\n').toStdString();
    struct Fig { const char* line; double value; };
    const Fig figures[] = {{"30 Total gains for all properties", 1500.00},
                           {"31 Lines 25b, 26g, 27c, 28b and 29b", 1500.00},
                           {"32 Subtract line 31 from line 30", 0.00},
                           {"6 Gain, if any, from line 32", 0.00},
                           {"7 Combine lines 2 through 6", 0.00},
                           {"11 Loss, if any, from line 7", 0.00},
                           {"13 Gain, if any, from line 31", 1500.00},
                           {"17 Combine lines 10 through 16", -90.00},
                           {"18 For all except individual returns", -90.00}};
    for (const Fig& f : figures) {
        const QString line = LineWith(text, f.line);
        ASSERT_FALSE(line.isEmpty()) << f.line << "\n" << text.toStdString();
        EXPECT_NEAR(Last(line), f.value, 0.005) << line.toStdString();
    }
    const auto cells = XlsxRows(Export(*doc, "XLSReport", "sample-4797-lines.xlsx"));
    EXPECT_EQ(XlsxAmounts(cells, "18", 1), (std::vector<double>{-90.00}));
}

// A property tax return asks for the year acquired: the personal property tax report and the
// "Date (Subtotal each Year)" sort put each asset under the year of the date they show.
TEST_F(SampleReports, YearsAreTheYearsOfTheDatesShown)
{
    struct Asset { const char* id; const char* date; const char* year; };
    const Asset assets[] = {{"00009", "05/01/2015", "2015"}, {"00004", "02/20/2019", "2019"}, {"00021", "05/01/1979", "1979"}};
    auto dlg = Options(6);
    const QString ppt = Printed(*dlg, "sample-ppt");
    ASSERT_FALSE(ppt.isEmpty());
    auto dlgAnnual = Options(0, 0, 7);
    const QString annual = Printed(*dlgAnnual, "sample-annual-by-year");
    ASSERT_FALSE(annual.isEmpty());
    for (const Asset& a : assets) {
        SCOPED_TRACE(a.id);
        // The first year total after the asset's line is its year's.
        auto totalAfter = [&](const QString& text, const QString& marker) {
            const QStringList lines = Section(text, a.id);
            return First(lines, marker);
        };
        EXPECT_TRUE(LineWith(ppt, a.id).contains(a.date)) << LineWith(ppt, a.id).toStdString();
        EXPECT_TRUE(totalAfter(ppt, "Total").trimmed().startsWith(a.year)) << totalAfter(ppt, "Total").toStdString();
        EXPECT_TRUE(totalAfter(annual, " Total:").trimmed().startsWith(QString(a.year) + " Total:"))
            << totalAfter(annual, " Total:").toStdString();
    }
}

// The acquisitions journal entry follows "Include CIP": with it the warehouse project's cost
// is an acquisition as on the acquisitions report, without it only the assets placed in 2024.
TEST_F(SampleReports, TheAcquisitionsEntryFollowsIncludeCip)
{
    for (bool cip : {true, false}) {
        SCOPED_TRACE(cip);
        auto report = Options(1);
        report->rgReportPeriod->SetItemIndex(1);
        report->ckCIP->setChecked(cip);
        const QString listed = Printed(*report, QString("sample-acquisitions-%1").arg(cip));
        report->done(QDialog::Rejected);
        auto entry = Options(-1);
        entry->rgReportPeriod->SetItemIndex(1);
        entry->ckCIP->setChecked(cip);
        const QString text = Printed(*entry, QString("sample-acquisitions-entry-%1").arg(cip));
        const double want = cip ? 241800.00 : 31300.00;
        EXPECT_NEAR(Last(LineWith(listed, "Grand Total:")), want, 0.005) << listed.toStdString();
        EXPECT_NEAR(Last(LineWith(text, "Cash")), want, 0.005) << text.toStdString();
    }
}

// The off-the-shelf software, straight line over 36 months, is depreciation on line 16 and
// not amortization in Part VI; the goodwill stays on line 43. Each is on the form once.
TEST_F(SampleReports, Form4562PutsTheSoftwareOnLine16)
{
    auto dlg = Options(2);
    const QString text = Printed(*dlg, "sample-4562-software");
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(text.count("ERP software"), 1) << text.toStdString();
    const QStringList line16 = Section(text, "16 - ACRS and other depreciation", "PART III - MACRS DEPRECIATION");
    EXPECT_NEAR(Last(First(line16, "00031 ERP software")), 12000.00, 0.005) << line16.join('\n').toStdString();
    const QStringList partVI = Section(text, "43 - Amortization of costs that began before 2024", "44 - Total.");
    EXPECT_TRUE(First(partVI, "ERP software").isEmpty()) << partVI.join('\n').toStdString();
    EXPECT_FALSE(First(partVI, "Goodwill").isEmpty()) << partVI.join('\n').toStdString();
}

// The share of 00008 sold in August and the rest of it sold in November are each on the form:
// the share in Part II as before, the rest beside it.
TEST_F(SampleReports, Form4797PrintsTheShareAndTheRestSoldAfterIt)
{
    data->absCompanyDB.Execute("update tblAssets set DISP_DATE = '2024-11-30', SALE_PRICE = 3000 where ASSET_ID = '00008'");
    data->absTblAssets.Refresh();
    ASSERT_NO_FATAL_FAILURE(CalculateSample2024());
    auto dlg = Options(18);
    const QString text = Printed(*dlg, "sample-4797-share-and-rest");
    ASSERT_FALSE(text.isEmpty());
    std::vector<std::vector<double>> rows;
    for (const QString& l : text.split('\n'))
        if (l.contains("00008") || l.contains("Laptop"))
            rows.push_back(NumbersOf(l));
    auto has = [&](std::vector<double> want) {
        for (const auto& r : rows)
            if (r.size() >= want.size() && std::equal(want.begin(), want.end(), r.end() - long(want.size()),
                                                      [](double a, double b) { return std::abs(a - b) < 0.005; }))
                return true;
        return false;
    };
    EXPECT_TRUE(has({2400.00, 1610.00, 5600.00, -1590.00})) << text.toStdString();
    EXPECT_TRUE(has({3000.00, 4284.00, 11200.00, -3916.00})) << text.toStdString();
    EXPECT_FALSE(text.contains("Disposals Not Placed on This Form") && LineWith(text, "00008").isEmpty());
}

// A project under construction has no G/L account: the acquisitions entry debits its cost to
// "Fixed Assets, no account", and the vehicles' account keeps only the vehicles.
TEST_F(SampleReports, TheAcquisitionsEntryPostsAProjectToNoAccount)
{
    auto entry = Options(-1);
    entry->rgReportPeriod->SetItemIndex(1);
    entry->ckCIP->setChecked(true);
    const QString text = Printed(*entry, "sample-acquisitions-entry-cip-account");
    ASSERT_FALSE(text.isEmpty());
    const double project = Last(LineWith(text, "Fixed Assets, no account"));
    EXPECT_GT(project, 0.0) << text.toStdString();
    const QString vehicles = LineWith(text, "1540");
    EXPECT_TRUE(vehicles.isEmpty() || Last(vehicles) < 210500.00 - 0.005) << text.toStdString();
    EXPECT_NEAR(Last(LineWith(text, "Cash")), 241800.00, 0.005) << text.toStdString();
    double debits = 0;
    for (const QString& l : text.split('\n'))
        if (!l.contains("Cash") && QRegularExpression("^\\S+ .*\\d\\.\\d\\d$").match(l).hasMatch() &&
            (l.startsWith("15") || l.contains("no account")))
            debits += Last(l);
    EXPECT_NEAR(debits, 241800.00, 0.005) << text.toStdString();
}

// Opened without a range of its own, the expensed assets report covers the company's fiscal
// year 2024 and lists the small tools; their disposal date column is empty.
TEST_F(SampleReports, ExpensedAssetsCoverTheCompanysYear)
{
    auto dlg = Options(19);
    EXPECT_EQ(dlg->dtEditFrom->date(), QDate(2024, 1, 1));
    EXPECT_EQ(dlg->dtEditTo->date(), QDate(2024, 12, 31));
    const QString text = Printed(*dlg, "sample-expensed");
    EXPECT_TRUE(text.contains("1/1/2024 to 12/31/2024")) << text.toStdString();
    const QString tools = LineWith(text, "00027");
    EXPECT_TRUE(tools.contains("Small tools")) << text.toStdString();
    EXPECT_EQ(tools.count(QRegularExpression("\\d\\d/\\d\\d/\\d{4}")), 1) << tools.toStdString();
    EXPECT_EQ(NumbersOf(LineWith(text, "Grand Total:")), std::vector<double>{2300.00});
}

} // namespace

namespace {

class SamplePrintDetails : public SampleReports
{
};

// The smaller things a printed page shows: the 27.5-year life, the title's spelling, a zero
// total in the picture of its column, classes of one description apart and named apart, the
// rates of the year sort with all their decimals, the annual entry's title.
TEST_F(SamplePrintDetails, WhatThePagesShow)
{
    auto ubia = Options(16);
    const QString u = Printed(*ubia, "sample-ubia");
    EXPECT_TRUE(u.contains("Unadjusted Basis Immediately after Acquisition (UBIA)")) << u.toStdString();
    EXPECT_EQ(NumbersOf(LineWith(u, "00002")).front(), 27.5) << LineWith(u, "00002").toStdString();
    EXPECT_TRUE(LineWith(u, "00002").contains("27.50")) << LineWith(u, "00002").toStdString();

    auto byClass = Options(0, 0, 2);
    const QString annual = Printed(*byClass, "sample-annual-by-class");
    EXPECT_FALSE(LineWith(annual, "Grand Total:").contains(" .00")) << LineWith(annual, "Grand Total:").toStdString();
    auto monthly = Options(9, 0, 2);
    const QString month = Printed(*monthly, "sample-monthly-by-class");
    for (const QString& text : {annual, month}) {
        // ACRS 5-year: the 1985 press; MACRS 5-year: the trucks, cars and computers.
        const QString acrs = LineWith(text, "ACRS 5yr property Total:"), macrs = LineWith(text, "MACRS 5yr property Total:");
        EXPECT_FALSE(acrs.isEmpty()) << text.toStdString();
        EXPECT_FALSE(macrs.isEmpty()) << text.toStdString();
        EXPECT_TRUE(Section(text, "00019").join('\n').contains("ACRS 5yr property Total:"));
        EXPECT_TRUE(First(Section(text, "00019"), "Total:").contains("ACRS 5yr property Total:"))
            << First(Section(text, "00019"), "Total:").toStdString();
        EXPECT_TRUE(First(Section(text, "00018"), "Total:").contains("MACRS 5yr property Total:"))
            << First(Section(text, "00018"), "Total:").toStdString();
    }

    auto byYear = Options(0, 0, 7);
    const QString year = Printed(*byYear, "sample-annual-by-year-rates");
    const QRegularExpression rate("\\d+\\.(\\d+)%");
    int rates = 0;
    for (const QString& l : year.split('\n'))
        for (auto m = rate.globalMatch(l); m.hasNext();) {
            EXPECT_EQ(m.next().captured(1).size(), 4) << l.toStdString();
            ++rates;
        }
    EXPECT_GE(rates, 20);

    std::shared_ptr<rep::Document> annualDoc;
    auto plain = Options(0);
    Printed(*plain, "sample-annual", &annualDoc);
    ASSERT_TRUE(annualDoc);
    // The sheet: rates are numbers, and the title stands in a column the rows use.
    const auto cells = XlsxRows(Export(*annualDoc, "XLSReport", "sample-annual.xlsx"));
    QSet<int> dataColumns;
    int titleColumn = -1, numericRates = 0;
    for (const QVariantList& row : cells) {
        const bool data = !row.isEmpty() && QRegularExpression("^\\d{5}$").match(row.value(0).toString()).hasMatch();
        for (int i = 0; i < row.size(); ++i) {
            const QVariant& v = row[i];
            if (!v.isValid())
                continue;
            if (data)
                dataColumns.insert(i);
            if (v.typeId() == QMetaType::QString) {
                EXPECT_FALSE(QRegularExpression("^\\d+\\.\\d+%$").match(v.toString().trimmed()).hasMatch()) << v.toString().toStdString();
                if (v.toString() == "Depreciation Expense")
                    titleColumn = i;
            } else if (data && v.typeId() == QMetaType::Double && row.size() > i + 1 && v.toDouble() > 0 && v.toDouble() < 1) {
                ++numericRates;
            }
        }
    }
    EXPECT_GE(numericRates, 20);
    EXPECT_GE(titleColumn, 0);
    EXPECT_TRUE(dataColumns.contains(titleColumn)) << titleColumn;

    // Word and RTF as a word processor lays them out: "Method" on one line.
    const QString office = QStandardPaths::findExecutable("soffice");
    if (!office.isEmpty()) {
        for (const char* device : {"Word", "RTF"}) {
            SCOPED_TRACE(device);
            const QString file = Export(*annualDoc, device, QString("sample-annual.%1").arg(device == QString("Word") ? "docx" : "rtf"));
            QTemporaryDir out;
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("HOME", out.path());
            p.setProcessEnvironment(env);
            p.start(office, {"--headless", "--convert-to", "pdf", "--outdir", out.path(), file});
            ASSERT_TRUE(p.waitForFinished(180000));
            const QString laidOut = PdfText(QDir(out.path()).filePath(QFileInfo(file).completeBaseName() + ".pdf"));
            ASSERT_FALSE(laidOut.isEmpty());
            EXPECT_TRUE(laidOut.contains("Method")) << laidOut.left(600).toStdString();   // not "Metho" and "d"
        }
    }

    auto entry = Options(-9);
    entry->rgReportPeriod->SetItemIndex(1);
    const QString je = Printed(*entry, "sample-annual-entry");
    EXPECT_TRUE(je.contains("Annual Depreciation Journal Entry")) << je.toStdString();
    EXPECT_FALSE(je.contains("Monthly"));
}

// The annual report by class, projects included: every class group is named in one form, its
// category and its description, and the projects' group has a footer of the same form.
TEST_F(SamplePrintDetails, EveryClassGroupIsNamedAlike)
{
    auto dlg = Options(0, 0, 2);
    dlg->ckCIP->setChecked(true);
    const QString text = Printed(*dlg, "sample-annual-by-class-cip");
    QStringList names;
    for (const QString& l : text.split('\n')) {
        const int at = l.indexOf("Total:");
        if (at < 0 || l.contains("Grand Total:"))
            continue;
        const QString name = l.left(at).trimmed();
        EXPECT_FALSE(name.isEmpty()) << "a bare total: " << l.toStdString();
        names << name;
    }
    ASSERT_GE(names.size(), 5) << text.toStdString();
    for (const char* want : {"MACRS 5yr property", "ACRS 5yr property", "MACRS 7yr property", "No Class"})
        EXPECT_TRUE(names.contains(want)) << want << "\n" << names.join('|').toStdString();
    const QRegularExpression form("^(MACRS|ACRS|Other Items) \\S.*$|^No Class$");
    for (const QString& n : names)
        EXPECT_TRUE(form.match(n).hasMatch()) << n.toStdString();
    // The projects have no class: their rows end in the "No Class" group, after every class.
    EXPECT_EQ(names.last(), "No Class") << names.join('|').toStdString();
}

} // namespace
