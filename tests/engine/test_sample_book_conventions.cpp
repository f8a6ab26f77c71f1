// The shipped sample calculated for 2024 with the mid-quarter question answered Yes: the
// switch stays in the books whose rule it is, and the straight-line books' years are their
// share of the amount rounded once.
#include "store/AssetCalcFixture.h"

#include "support/ScriptedShell.h"

#include <QFile>

namespace {

class SampleBooks : public SampleOpenedTest
{
protected:
    QString Text(const QString& id, const QString& column)
    {
        return data->absCompanyDB.ScalarValue("select " + column + " from tblAssets where ASSET_ID = :id", {{"id", id}})
            .toString()
            .trimmed();
    }
    ScriptedShell shell;
};

const char* const Books[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};

// Yes to the question sets the mid-quarter convention in the Tax and AMT books of the year's
// MACRS property only; the other books keep their own, an expensed (NONE) book keeps its
// own, and a book that was set to MQ computes true mid-quarter figures.
TEST_F(SampleBooks, TheMidQuarterAnswerStaysInTheTaxAndAmtBooks)
{
    messages.AnswerDlg(mrYes);
    int first = 2024, last = 2024;
    ASSERT_TRUE(data->CalcFullYears(first, last, {})) << messages.Texts().join("\n").toStdString();
    bool asked = false;
    for (const QString& t : messages.Texts()) {
        EXPECT_FALSE(t.contains("(MQ)?If")) << t.toStdString();
        asked = asked || t.contains("Would you like to switch the Convention to Mid-Quarter (MQ)?\r\rIf you answer Yes, ");
    }
    EXPECT_TRUE(asked) << messages.Texts().join("\n").toStdString();

    struct Case { const char* id; const char* conv[6]; };
    const Case cases[] = {
        {"00011", {"MQ", "MQ", "HY", "HY", "HY", "HY"}},
        {"00024", {"MQ", "MQ", "HY", "HY", "HY", "HY"}},
        {"00025", {"MQ", "MQ", "MQ", "MQ", "MQ", "MQ"}},   // set so in the company's data
        {"00027", {"HY", "", "", "", "", ""}},            // typed deduction: nothing to switch
    };
    for (const Case& k : cases)
        for (int b = 0; b < 6; ++b)
            EXPECT_EQ(Text(k.id, QStringLiteral("CONVID_") + Books[b]), QLatin1String(k.conv[b])) << k.id << " " << Books[b];

    // Financial, straight line: 00011 (9,600 over 12 years from 2/12) and 00024 (8,900 over
    // 5 years from 3/11) keep their months; 00025 (12,800 over 12 years from 11/18, MQ) takes
    // a fourth-quarter mid-quarter year of 1.5 months.
    struct Figure { const char* id; double fin; };
    for (const Figure& f : {Figure{"00011", 733.33}, Figure{"00024", 1483.33}, Figure{"00025", 133.33}})
        EXPECT_NEAR(Column(f.id, "DED1_FIN"), f.fin, 0.0001) << f.id;
}

// Straight-line books: the year is the amount over the life for the year's months, rounded
// once, and its rate the life's exact share.
TEST_F(SampleBooks, StraightLineYearsAreTheAmountOverTheLife)
{
    messages.AnswerDlg(mrYes);
    int first = 2024, last = 2024;
    ASSERT_TRUE(data->CalcFullYears(first, last, {})) << messages.Texts().join("\n").toStdString();
    struct Case { const char* id; const char* book; double ded, rate; };
    const Case cases[] = {
        {"00028", "FIN", 12400.00, 0.2},      {"00028", "OT", 12400.00, 0.2},
        {"00023", "FIN", 16666.67, 0.066667}, {"00023", "AMT", 16666.67, 0.066667},
        {"00023", "ACE", 16666.67, 0.066667}, {"00023", "TAX", 16666.67, 0.066667},
        {"00009", "FIN", 1866.67, 0.083333},  {"00004", "FIN", 2708.33, 0.083333},
        {"00026", "FIN", 3000.00, 0.1},       {"00031", "FIN", 12000.00, 0.333333},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.id) + " " + k.book);
        EXPECT_NEAR(Column(k.id, QStringLiteral("DED1_") + k.book), k.ded, 0.0001);
        EXPECT_NEAR(Column(k.id, QStringLiteral("RATE1_") + k.book), k.rate, 0.0000001);
    }
}

} // namespace
