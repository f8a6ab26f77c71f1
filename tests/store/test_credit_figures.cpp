// The investment credit's figures, each case with the credit and the basis worked out by
// hand from the rules of its year: the automobile caps of 1984-85 with their notices and
// the basis given back under election "H", the 1986-87 phase-down of the credit with its
// full basis reduction, and the pre-1981 credit by life brackets of election "C".
#include "EntryFixture.h"

namespace {

// The text shown without the asset prefix the message routine puts in front.
QString Bare(const QString& shown)
{
    const int at = shown.indexOf(QStringLiteral("\r\r"));
    return shown.startsWith(QStringLiteral("Asset ID ")) && at >= 0 ? shown.mid(at + 2) : shown;
}

QStringList BareTexts(const ScriptedMessages& m)
{
    QStringList out;
    for (const auto& s : m.Shown())
        out << Bare(s.text);
    return out;
}

class CreditFigures : public EntryTest
{
protected:
    void SetFiscalYearEnd(const QDate& end)
    {
        C().Edit();
        C().FieldByName("FYR_END").SetAsDate(end);
        C().Post();
    }
    // A new row with the election, vehicle type, life and business use given; no credit yet.
    void NewCreditAsset(const QDate& serv, const char* election, const char* listProp, double cost, double life,
                        double bus = 100)
    {
        NewAsset("C1", serv, "SL", cost, "05A", life);
        A().FieldByName("ITC_OPTION").SetAsString(election);
        A().FieldByName("LIST_PROP").SetAsString(listProp);
        A().FieldByName("BUS_TAX").SetAsFloat(bus);
    }
};

const QString kBefore = QStringLiteral("An auto placed in service after 6/18/84 and before 4/3/85 is limited to $");
const QString kAfter = QStringLiteral("An auto placed in service after 4/2/85 and before 1/1/86 is limited to $");

// The check run of a save (neither computing nor answering): the credit already on the row
// is held to the cap of the service date, with the notice; under "H" the basis gets back
// half of what the cap takes off the credit.
TEST_F(CreditFigures, AutoAndTruckCapsWithTheirNoticeAndTheHalfBasisGivenBack)
{
    struct Case
    {
        QDate serv;
        const char* listProp;
        const char* election;
        double cost, bus, credit, basis;  // as the row and the computation left them
        QString notice;                    // empty: none
        double capped, basisAfter;
    };
    const Case cases[] = {
        // 10% of 20,000; the basis already lowered by half of it (1,000).
        {{1984, 8, 1}, "A", "H", 20000, 100, 2000, 19000, kBefore + "1,000 Investment Tax Credit.", 1000, 19500},
        {{1984, 6, 19}, "A", "H", 20000, 100, 2000, 19000, kBefore + "1,000 Investment Tax Credit.", 1000, 19500},
        {{1985, 4, 2}, "T", "H", 20000, 100, 2000, 19000, kBefore + "1,000 Investment Tax Credit.", 1000, 19500},
        // 80% business use: cap 800; basis 16,000 - 800 + 800 - 400.
        {{1984, 8, 1}, "A", "H", 20000, 80, 1600, 15200, kBefore + "800 Investment Tax Credit.", 800, 15600},
        // From 3 April 1985: 675; basis 19,000 + 1,000 - 337.50.
        {{1985, 4, 3}, "A", "H", 20000, 100, 2000, 19000, kAfter + "675 Investment Tax Credit.", 675, 19662.50},
        {{1985, 12, 31}, "T", "H", 20000, 80, 1600, 15200, kAfter + "540 Investment Tax Credit.", 540, 15730},
        // The reduced credit "E" (8%) has the reduced caps and no basis reduction to give back.
        {{1984, 8, 1}, "A", "E", 20000, 100, 1600, 20000, kBefore + "667 Investment Tax Credit.", 667, 20000},
        {{1985, 6, 1}, "T", "E", 20000, 100, 1600, 20000, kAfter + "450 Investment Tax Credit.", 450, 20000},
        // Before the caps, within the cap, and not a vehicle: the credit stands.
        {{1984, 6, 18}, "A", "H", 20000, 100, 2000, 19000, QString(), 2000, 19000},
        {{1985, 5, 1}, "A", "H", 6000, 100, 600, 5700, QString(), 600, 5700},
        {{1984, 8, 1}, "N", "H", 20000, 100, 2000, 19000, QString(), 2000, 19000},
    };
    for (const Case& c : cases) {
        const std::string at = c.serv.toString(Qt::ISODate).toStdString() + " " + c.listProp + " " + c.election +
                               " " + std::to_string(c.bus);
        NewCreditAsset(c.serv, c.election, c.listProp, c.cost, 5, c.bus);
        A().FieldByName("ITC_TAKEN").SetAsFloat(c.credit);
        double basis = c.basis;
        messages.Clear();
        EXPECT_TRUE(data->Itc_Ok("SL", 1, false, c.bus, 0, c.cost, 0, false, basis)) << at;
        EXPECT_EQ(BareTexts(messages), c.notice.isEmpty() ? QStringList() : QStringList{c.notice}) << at;
        EXPECT_DOUBLE_EQ(F("ITC_TAKEN"), c.capped) << at;
        EXPECT_DOUBLE_EQ(basis, c.basisAfter) << at;
        EXPECT_EQ(S("ITC_OPTION"), QString::fromLatin1(c.election)) << at;
        A().Cancel();
    }
}

// Computing with the answers taken (the save's own computation): the credit of the year,
// the "H" basis reduction, then the cap without a notice and the half given back.
TEST_F(CreditFigures, ComputedCreditOfAnAutoIsCappedSilently)
{
    struct Case { QDate serv; const char* election; double credit, basis; };
    const Case cases[] = {
        {{1984, 8, 1}, "H", 1000, 19500},    // 2,000 computed, basis 19,000; capped
        {{1985, 4, 3}, "H", 675, 19662.50},  // 2,000, basis 19,000; capped at 675
        {{1984, 8, 1}, "E", 667, 20000},     // 8%: 1,600; capped at 667
        {{1984, 8, 1}, "N", 0, 20000},       // no credit
    };
    for (const Case& c : cases) {
        const std::string at = c.serv.toString(Qt::ISODate).toStdString() + " " + c.election;
        NewCreditAsset(c.serv, c.election, "A", 20000, 5);
        messages.Clear();
        data->UpDateBasis("SL", 1, false, 100, 0, 20000, 0, true);
        EXPECT_TRUE(messages.Shown().empty()) << at << ": " << BareTexts(messages).join("|").toStdString();
        EXPECT_DOUBLE_EQ(F("ITC_TAKEN"), c.credit) << at;
        EXPECT_DOUBLE_EQ(F("BASIS_TAX"), c.basis) << at;
        A().Cancel();
    }
    // Computing alone (the editor's recomputation) leaves the cap to the check run.
    NewCreditAsset({1984, 8, 1}, "H", "A", 20000, 5);
    data->UpDateBasis("SL", 1, true, 100, 0, 20000, 0, false);
    EXPECT_DOUBLE_EQ(F("ITC_TAKEN"), 2000);
    EXPECT_DOUBLE_EQ(F("BASIS_TAX"), 19000);
    A().Cancel();
}

// 1986 and 1987: 6% (3-year) or 10% of the qualified investment, cut by 35% for the part of
// a tax year after 30 June 1987 (the whole of a tax year starting after it, where property of
// 6 years or more keeps 6.5% and shorter lives nothing); the basis is reduced by the credit.
TEST_F(CreditFigures, PhaseDownOf1986And1987WithTheFullBasisReduction)
{
    struct Case { QDate fyEnd, serv; double life, credit; const char* election = "Y"; };
    const Case cases[] = {
        // Calendar year: 1986 in full.
        {{2023, 12, 31}, {1986, 3, 1}, 5, 1000},
        {{2023, 12, 31}, {1986, 3, 1}, 3, 600},
        // 1987: six of twelve months after June, 35% x 6/12 off.
        {{2023, 12, 31}, {1987, 3, 1}, 5, 825},
        {{2023, 12, 31}, {1987, 3, 1}, 3, 495},
        {{2023, 12, 31}, {1987, 3, 1}, 7, 825},
        // Placed after June 1987: only lives of 6 years or more keep the reduced credit.
        {{2023, 12, 31}, {1987, 8, 1}, 7, 825},
        {{2023, 12, 31}, {1987, 8, 1}, 5, 0},
        // 1988: the credit is repealed; property elected as transition property keeps 6.5% for
        // 6 years or more, nothing shorter.
        {{2023, 12, 31}, {1988, 2, 1}, 7, 0},
        {{2023, 12, 31}, {1988, 2, 1}, 7, 650, "T"},
        {{2023, 12, 31}, {1988, 2, 1}, 5, 0, "T"},
        // Year ending 30 September: the year from October 1986 has three months after June 1987.
        {{2023, 9, 30}, {1987, 1, 15}, 5, 912.50},
        {{2023, 9, 30}, {1986, 11, 1}, 5, 912.50},
        // ... and the year from October 1987 lies wholly after it.
        {{2023, 9, 30}, {1987, 10, 15}, 7, 650},
        // Year ending 30 June: the year to June 1987 keeps the full credit, the next loses 35%.
        {{2023, 6, 30}, {1987, 3, 1}, 5, 1000},
        {{2023, 6, 30}, {1987, 8, 1}, 7, 650},
    };
    for (const Case& c : cases) {
        const std::string at = "year end " + c.fyEnd.toString(Qt::ISODate).toStdString() + ", service " +
                               c.serv.toString(Qt::ISODate).toStdString() + ", life " + std::to_string(c.life);
        SetFiscalYearEnd(c.fyEnd);
        NewCreditAsset(c.serv, c.election, "N", 10000, c.life);
        A().FieldByName("ITC_TAKEN").SetAsFloat(123);  // a stale credit the computation replaces
        data->UpDateBasis("SL", 1, true, 100, 0, 10000, 0, false);
        EXPECT_DOUBLE_EQ(F("ITC_TAKEN"), c.credit) << at;
        EXPECT_DOUBLE_EQ(F("BASIS_TAX"), 10000 - c.credit) << at;
        A().Cancel();
    }
}

// Before 1981 election "C" takes the credit by life brackets: a third of the investment at
// 10% for 3 and 4 years, two thirds for 5 and 6, all of it from 7 years; other elections take
// 6% for 3 years and 10% from 4. From 1981 "C" gives no computed credit. No basis reduction.
TEST_F(CreditFigures, PreEightyOneCreditByLifeBracketsOfElectionC)
{
    struct Case { QDate serv; const char* election; double life, bus, credit; };
    const Case cases[] = {
        {{1980, 5, 1}, "C", 2, 100, 0},      {{1980, 5, 1}, "C", 3, 100, 300},   {{1980, 5, 1}, "C", 4, 100, 300},
        {{1980, 5, 1}, "C", 5, 100, 600},    {{1980, 5, 1}, "C", 6, 100, 600},   {{1980, 5, 1}, "C", 7, 100, 900},
        {{1980, 5, 1}, "C", 20, 100, 900},   {{1980, 5, 1}, "C", 7, 50, 450},    {{1979, 12, 31}, "C", 5, 100, 600},
        {{1980, 5, 1}, "Y", 3, 100, 540},    {{1980, 5, 1}, "Y", 4, 100, 900},   {{1980, 5, 1}, "Y", 5, 100, 900},
        {{1981, 5, 1}, "C", 5, 100, 0},      {{1982, 5, 1}, "Y", 5, 100, 900},
    };
    for (const Case& c : cases) {
        const std::string at = c.serv.toString(Qt::ISODate).toStdString() + " " + c.election + " life " +
                               std::to_string(c.life) + " business " + std::to_string(c.bus);
        NewCreditAsset(c.serv, c.election, "N", 9000, c.life, c.bus);
        A().FieldByName("ITC_TAKEN").SetAsFloat(700);
        data->UpDateBasis("SL", 1, true, c.bus, 0, 9000, 0, false);
        EXPECT_DOUBLE_EQ(F("ITC_TAKEN"), c.credit) << at;
        EXPECT_DOUBLE_EQ(F("BASIS_TAX"), 9000 * c.bus / 100) << at;
        A().Cancel();
    }
}

} // namespace
