// The personal property tax report run from the options dialog: the assets still held
// after the report year by property type and year, by location first with sort 4, the
// "not applicable" property and the disposed assets left out, the acquisition date where
// it comes first, and the cost totals in the PDF text and the spreadsheet.
#include "support/ReportFixtureII.h"

namespace {

class PersonalPropertyReport : public ReportsIITest
{
protected:
    void SetUp() override
    {
        ReportsIITest::SetUp();
        Company(2022);
        Asset("F1", QDate(2021, 5, 1), 2021, 1000, {{"PERSONAL_P", "FURN"}, {"LOCATION", "north office"}});
        Asset("F2", QDate(2022, 2, 1), 2022, 2500, {{"PERSONAL_P", "FURN"}, {"LOCATION", "south yard"},
                                                    {"Acquired", QDate(2021, 12, 15)}});
        Asset("M1", QDate(2020, 7, 1), 2020, 4000, {{"PERSONAL_P", "MACH"}, {"LOCATION", "north office"},
                                                    {"DISP_DATE", QDate(2023, 3, 1)}});
        // Left out: disposed in the report year, in service after it, not applicable.
        Asset("D22", QDate(2020, 7, 1), 2020, 700, {{"PERSONAL_P", "MACH"}, {"DISP_DATE", QDate(2022, 8, 1)}});
        Asset("S23", QDate(2023, 1, 10), 2023, 900, {{"PERSONAL_P", "FURN"}});
        Asset("NA1", QDate(2021, 5, 1), 2021, 300, {{"PERSONAL_P", "N/A"}});
        Asset("NA2", QDate(2021, 5, 1), 2021, 300, {{"PERSONAL_P", "not applicable"}});
        Asset("NA3", QDate(2021, 5, 1), 2021, 300, {{"PERSONAL_P", ""}});
        data->absTblClient.Refresh();
    }
};

TEST_F(PersonalPropertyReport, PropertyHeldAfterTheYearByTypeAndYear)
{
    auto dlg = Options(6, "Personal Property Tax", 0, 0);
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc) << messages.Texts().join("\n").toStdString();
    EXPECT_TRUE(MatchesApprovedImage(doc->Pages.at(0).ToImage(72), "ppt-page1"));
    const QString text = Pdf(*doc, "ppt");
    EXPECT_TRUE(text.contains("Personal Property Tax"));
    EXPECT_TRUE(text.contains("Tax Year: 2022"));
    EXPECT_TRUE(text.contains("Tax Book"));
    for (const char* in : {"Asset F1", "Asset F2", "Asset M1"})
        EXPECT_TRUE(text.contains(in)) << in;
    for (const char* out : {"Asset D22", "Asset S23", "Asset NA1", "Asset NA2", "Asset NA3"})
        EXPECT_FALSE(text.contains(out)) << out;
    // F2 was acquired before it went into service: the earlier date prints.
    EXPECT_TRUE(LineWith(text, "Asset F2").contains("12/15/2021")) << LineWith(text, "Asset F2").toStdString();
    // Type totals: FURN 1,000.00 + 2,500.00; MACH 4,000.00; grand total 7,500.00.
    EXPECT_EQ(Figures(text, "Total FURN"), std::vector<double>{3500});
    EXPECT_EQ(Figures(text, "Total MACH"), std::vector<double>{4000});
    EXPECT_EQ(Figures(text, "Grand Total:"), std::vector<double>{7500});
    EXPECT_EQ(XlsxNumbers(Xlsx(*doc, "ppt"), "Grand Total:"), std::vector<double>{7500});
}

TEST_F(PersonalPropertyReport, ByLocationTheLocationsHeadTheirGroupsCapitalised)
{
    auto dlg = Options(6, "Personal Property Tax", 0, 4);
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc) << messages.Texts().join("\n").toStdString();
    const QString text = Pdf(*doc, "ppt-location");
    EXPECT_TRUE(text.contains("North Office")) << text.toStdString();
    EXPECT_TRUE(text.contains("South Yard"));
    // north office: F1 1,000.00 + M1 4,000.00; south yard: F2 2,500.00.
    EXPECT_EQ(Figures(text, "north office Total"), std::vector<double>{5000}) << text.toStdString();
    EXPECT_EQ(Figures(text, "south yard Total"), std::vector<double>{2500});
    EXPECT_FALSE(text.contains("Total FURN"));
    EXPECT_EQ(Figures(text, "Grand Total:"), std::vector<double>{7500});
}

} // namespace
