// Verify Data over real company files: every asset (or one) checked with the editors'
// exit rules, the controls detached, findings shown or collected into the warnings file.
#include "SidePagesTesting.h"
#include "mainwindow/asset/uVerifyData.h"
#include "platform/data/Field.h"
#include "store/AppDataFixture.h"
#include "store/uMiscUtils.h"
#include "support/ScriptedShell.h"

#include <QFile>
#include <QDialog>
#include <QObject>
#include <QTimer>

#include <map>

namespace {

class VerifyDataTest : public AppDataTest
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        ResetMessageRoutine();
        path = NewCompany();
        OpenCompany(path);
        tdb::Table& c = data->absTblClient;
        c.Edit();
        for (const char* b : {"OPT_BK_TAX", "OPT_BK_AMT"})
            c.FieldByName(b).SetAsBoolean(true);
        for (const char* b : {"OPT_BK_FIN", "OPT_BK_ACE", "OPT_BK_ST", "OPT_BK_OT"})
            c.FieldByName(b).SetAsBoolean(false);
        c.FieldByName("FYR_START").SetAsDate(QDate(2024, 1, 1));
        c.FieldByName("FYR_END").SetAsDate(QDate(2024, 12, 31));
        c.Post();
    }
    void TearDown() override
    {
        ResetMessageRoutine();
        AppDataTest::TearDown();
    }

    // A sound asset of both books; `more` makes it bad.
    void Stage(const QString& id, const QVariantMap& more = {})
    {
        QVariantMap values = {{"METHOD_AMT", "150DB"}, {"LIFE_AMT", 5}, {"COST_AMT", 1000}, {"BASIS_AMT", 1000},
                              {"BUS_AMT", 100}, {"CONVID_AMT", "HY"}, {"AMT_TYPE", "PP"}};
        for (auto it = more.begin(); it != more.end(); ++it)
            values[it.key()] = it.value();
        TaxAsset(id, QDate(2024, 3, 1), 2024, 1000, "200DB", values);
    }
    QString Warnings()
    {
        QFile f(CalcWarningsFileName(data->CompanyDBFileName()));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The warning lines that name an asset.
    QStringList LinesOf(const QString& id)
    {
        QStringList out;
        for (const QString& line : Warnings().split("\r\n", Qt::SkipEmptyParts))
            if (line.startsWith(id + "\t"))
                out << line;
        return out;
    }
    QVariant InFile(const QString& column, const QString& id)
    {
        return data->absCompanyDB.ScalarValue("select " + column + " from tblAssets where ASSET_ID = ?",
                                              tdb::Params::Positional({id}));
    }

    QString path;
    ScriptedShell shell;
};

TEST_F(VerifyDataTest, ThreeBadAssetsAreAllListedInTheWarningsFile)
{
    Stage("G1");
    Stage("B1", {{"INV_TAX", 30}, {"BUS_TAX", 80}});   // business + investment above 100
    Stage("B2", {{"METHOD_TAX", "50GN"}});              // no method the engine computes
    Stage("G2");
    Stage("B3", {{"LIFE_TAX", 0.5}});                   // a life below one year
    host.SelectedAsset = "G1";
    int pickers = 0;
    TVerifyData verify(*data);
    verify.Exits.OpenMethodPicker = [&](int) { ++pickers; };

    verify.VerifyData1Click(nullptr);

    EXPECT_EQ(pickers, 0);
    EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();
    EXPECT_TRUE(LinesOf("B1").join("\n").contains("Business Use Percentage + Investment Percentage EXCEEDS 100%"))
        << Warnings().toStdString();
    EXPECT_TRUE(LinesOf("B2").join("\n").contains("\"50GN\"")) << Warnings().toStdString();
    EXPECT_TRUE(LinesOf("B3").join("\n").contains("Useful Life in TAX Book needs to be 1 year or greater"))
        << Warnings().toStdString();
    EXPECT_TRUE(LinesOf("G1").isEmpty()) << Warnings().toStdString();
    EXPECT_TRUE(LinesOf("G2").isEmpty()) << Warnings().toStdString();
    ASSERT_EQ(shell.Opened.size(), 1);
    EXPECT_EQ(shell.Opened[0].toLocalFile(), CalcWarningsFileName(data->CompanyDBFileName()));
    // The stored code stays as it was; the asset with the short life is still posted.
    EXPECT_EQ(InFile("METHOD_TAX", "B2").toString(), "50GN");
    EXPECT_DOUBLE_EQ(InFile("LIFE_TAX", "B3").toDouble(), 0.5);
    // A method the method table does not hold fails its asset, which the grid lands on.
    EXPECT_EQ(verify.FailedAssets(), QStringList{"B2"});
    EXPECT_EQ(host.SelectedAsset, "B2");
    EXPECT_TRUE(host.Statuses.contains("Verifying data..."));
    EXPECT_EQ(host.Statuses.back(), "");
    EXPECT_FALSE(data->ConsDisabled());
}

TEST_F(VerifyDataTest, AnotherBooksOwnPercentagesSurviveTheCheck)
{
    // The Amt book is used 60% for business and 10% for investment, apart from Tax's 100/0.
    Stage("P1", {{"BUS_AMT", 60}, {"INV_AMT", 10}});
    TVerifyData verify(*data);
    verify.VerifyData(nullptr, "P1");
    EXPECT_FALSE(verify.StoppedOnError());
    EXPECT_DOUBLE_EQ(InFile("BUS_AMT", "P1").toDouble(), 60);
    EXPECT_DOUBLE_EQ(InFile("INV_AMT", "P1").toDouble(), 10);
    EXPECT_DOUBLE_EQ(InFile("BUS_TAX", "P1").toDouble(), 100);
}

TEST_F(VerifyDataTest, InvalidMethodOpensThePickerOnlyWhenNotCollecting)
{
    Stage("C1", {{"METHOD_TAX", "50GR"}});
    TVerifyData verify(*data);
    QList<int> books;
    verify.Exits.OpenMethodPicker = [&](int book) {
        books << book;
        data->absTblAssets.FieldByName("METHOD_TAX").SetAsString("200DB");   // as the picker writes it
    };

    verify.VerifyData1Click(nullptr);   // after an import: collected
    EXPECT_TRUE(books.isEmpty());
    EXPECT_EQ(InFile("METHOD_TAX", "C1").toString(), "50GR");
    EXPECT_FALSE(LinesOf("C1").isEmpty());

    QObject menu;
    verify.VerifyData1Click(&menu);     // from the menu: the picker
    EXPECT_EQ(books, QList<int>({1}));
    EXPECT_EQ(InFile("METHOD_TAX", "C1").toString(), "200DB");
    EXPECT_TRUE(verify.FailedAssets().isEmpty());
}

TEST_F(VerifyDataTest, FailingAssetKeepsItsStoredValuesAndTheOthersAreSaved)
{
    // Both stored with a wrong fiscal year: the service-date exit corrects it.
    Stage("A1", {{"FISCALYR", 2023}});
    Stage("A2", {{"FISCALYR", 2023}, {"METHOD_TAX", "50GO"}});   // its save refuses the service date
    Stage("A3", {{"FISCALYR", 2023}});
    host.SelectedAsset = "A1";
    TVerifyData verify(*data);
    verify.VerifyData1Click(nullptr);

    EXPECT_EQ(verify.FailedAssets(), QStringList({"A2"}));
    EXPECT_DOUBLE_EQ(InFile("FISCALYR", "A1").toDouble(), 2024);
    EXPECT_DOUBLE_EQ(InFile("FISCALYR", "A2").toDouble(), 2023);
    EXPECT_DOUBLE_EQ(InFile("FISCALYR", "A3").toDouble(), 2024);
    EXPECT_TRUE(LinesOf("A2").join("\n").contains("The checks of this asset failed")) << Warnings().toStdString();
    EXPECT_TRUE(LinesOf("A1").isEmpty()) << Warnings().toStdString();
    EXPECT_EQ(host.SelectedAsset, "A2");
    EXPECT_FALSE(data->absCompanyDB.InTransaction());
}

TEST_F(VerifyDataTest, OneAssetByIDAnyCaseAndAMissingIDIsShown)
{
    Stage("X1", {{"FISCALYR", 2023}});
    Stage("X2", {{"FISCALYR", 2023}});
    TVerifyData verify(*data);
    verify.VerifyData(nullptr, "x2");
    EXPECT_DOUBLE_EQ(InFile("FISCALYR", "X1").toDouble(), 2023);
    EXPECT_DOUBLE_EQ(InFile("FISCALYR", "X2").toDouble(), 2024);
    EXPECT_EQ(host.ProgressValues.front(), 100);

    messages.Clear();
    verify.VerifyData(nullptr, "NOPE");
    EXPECT_TRUE(verify.StoppedOnError());
    EXPECT_EQ(messages.Texts(), QStringList({TVerifyData::NotFoundText("NOPE")}));
    EXPECT_FALSE(data->ConsDisabled());
}

TEST_F(VerifyDataTest, EmptyCompanyShowsAndClearsItsStatus)
{
    TVerifyData verify(*data);
    verify.VerifyData1Click(nullptr);
    EXPECT_TRUE(verify.FailedAssets().isEmpty());
    EXPECT_TRUE(host.Statuses.contains("Verifying data..."));
    EXPECT_EQ(host.Statuses.back(), "");
    EXPECT_TRUE(shell.Opened.isEmpty());
}

TEST_F(VerifyDataTest, AnInvalidTaxClassIsRecordedWhenCollectingAndPickedOtherwise)
{
    Stage("K1", {{"TAX_CLASS", "XX"}});
    TVerifyData verify(*data);
    int pickers = 0;
    verify.Exits.OpenTaxClassPicker = [&] {
        ++pickers;
        data->absTblAssets.FieldByName("TAX_CLASS").SetAsString("07M");   // as the picker writes it
    };

    verify.VerifyData1Click(nullptr);   // collected: a finding, the class as stored
    EXPECT_EQ(pickers, 0);
    EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();
    EXPECT_TRUE(LinesOf("K1").join("\n").contains("The Tax Class you entered is invalid.")) << Warnings().toStdString();
    EXPECT_EQ(InFile("TAX_CLASS", "K1").toString(), "XX");

    QObject menu;
    verify.VerifyData1Click(&menu);     // from the menu: the picker, and its class saved
    EXPECT_GE(pickers, 1);
    EXPECT_EQ(InFile("TAX_CLASS", "K1").toString(), "07M");
    EXPECT_TRUE(verify.FailedAssets().isEmpty());
}

TEST_F(VerifyDataTest, ARealPropertyClassKeepsTheStoredMethodItAllows)
{
    // A Gulf-zone method the RR class allows, and an NR asset on its stored 31.5-year life.
    Stage("R1", {{"TAX_CLASS", "RR"}, {"METHOD_TAX", "50LZR"}, {"LIFE_TAX", 27.5}, {"CONVID_TAX", "MM"},
                 {"METHOD_AMT", "ADSSL"}, {"LIFE_AMT", 40}, {"CONVID_AMT", "MM"}});
    Stage("R2", {{"TAX_CLASS", "NR"}, {"METHOD_TAX", "SL"}, {"LIFE_TAX", 40}, {"CONVID_TAX", "MM"},
                 {"METHOD_AMT", "ADSSL"}, {"LIFE_AMT", 40}, {"CONVID_AMT", "MM"}});
    TVerifyData verify(*data);
    verify.VerifyData1Click(nullptr);
    EXPECT_EQ(InFile("METHOD_TAX", "R1").toString(), "50LZR");
    EXPECT_DOUBLE_EQ(InFile("LIFE_TAX", "R1").toDouble(), 27.5);
    EXPECT_EQ(InFile("METHOD_TAX", "R2").toString(), "SL");
    EXPECT_DOUBLE_EQ(InFile("LIFE_TAX", "R2").toDouble(), 40);
}

// The classification exits read and write only the record, so they run with the
// controls detached: the basis they recompute and the investment-credit state.
TEST_F(VerifyDataTest, TheClassificationExitsWorkOnTheRecord)
{
    Stage("E1", {{"BASIS_AMT", 0}, {"ITC_OPTION", "O"}});
    tdb::Table& a = data->absTblAssets;
    ASSERT_TRUE(a.Locate("ASSET_ID", "E1"));
    a.DisableControls();
    a.Edit();
    TBookExits exits(*data);
    QList<bool> manual;
    exits.ITCAdjBasisEnabled = [&](bool on) { manual << on; };

    exits.AmtTypeExit();
    EXPECT_DOUBLE_EQ(a.FieldByName("BASIS_AMT").AsFloat(), 1000);
    exits.ITCOptionExit();
    EXPECT_EQ(manual, QList<bool>({true}));
    EXPECT_TRUE(data->ITCAdjBasisEditEnabled);
    EXPECT_EQ(data->_Itc_Option, "O");
    a.FieldByName("ITC_OPTION").SetAsString("N");
    exits.ITCOptionExit();
    EXPECT_EQ(manual, QList<bool>({true, false}));
    EXPECT_FALSE(data->ITCAdjBasisEditEnabled);

    // Leaving the class: a class code of real property sets its method and life.
    a.FieldByName("TAX_CLASS").SetAsString("RR");
    EXPECT_TRUE(exits.TaxClassExit());
    EXPECT_EQ(a.FieldByName("METHOD_TAX").AsString(), "RRP");
    EXPECT_DOUBLE_EQ(a.FieldByName("LIFE_TAX").AsFloat(), 27.5);
    a.Cancel();
    a.EnableControls();
    // The one message: the manual option asks for the basis adjustment.
    ASSERT_EQ(messages.Texts().size(), 1) << messages.Texts().join("\n").toStdString();
    EXPECT_TRUE(messages.Texts()[0].contains("You have selected to manually enter ITC."));
}

} // namespace

namespace {

// Tools, Verify Data in the main window on a copy of the sample company.
class VerifyDataCommand : public SidePagesTest
{
protected:
    // Every stored row by asset ID, column by column.
    std::map<QString, QStringList> Rows()
    {
        std::map<QString, QStringList> out;
        tdb::Database& db = ZelqData()->absCompanyDB;
        columns = db.ColumnNames("tblAssets");
        for (const QVariantList& r : db.Rows("select * from tblAssets")) {
            QStringList values;
            for (const QVariant& v : r)
                values << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            out[r.value(0).toString()] = values;
        }
        return out;
    }
    // The placed project as a placement leaves it: no class, no methods, no lives.
    QStringList PlacedProjectAsset()
    {
        return {"INSERT INTO tblAssets (ASSET_ID, DESCRIPT, SERV_DATE, FISCALYR, COST_TAX, COST_AMT, COST_FIN, COST_ACE, "
                "COST_ST, COST_OT, BUS_TAX, BUS_AMT, BUS_FIN, BUS_ACE, BUS_ST, BUS_OT, ITC_OPTION, LIST_PROP, AMT_TYPE, "
                "LOCKRECORD, EXPENSED, TABLES, NEW_USED, DISP_DATE) VALUES ('CIP-9', 'Placed project', '2024-06-01', 2024, "
                "50000, 50000, 50000, 50000, 50000, 50000, 100, 100, 100, 100, 100, 100, 'N', 'N', 'PP', 0, 0, 0, 1, "
                "'1650-01-01')"};
    }
    // Any picker a check would open is closed and named (none is expected on the sample).
    void ClosePickers()
    {
        auto* timer = new QTimer(&pickerGuard);
        QObject::connect(timer, &QTimer::timeout, &pickerGuard, [this] {
            if (QWidget* modal = QApplication::activeModalWidget())
                if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                    pickers << dialog->objectName();
                    dialog->reject();
                }
        });
        timer->start(50);
    }
    QStringList columns;
    QStringList pickers;
    QObject pickerGuard;
    ScriptedShell shell;
};

TEST_F(VerifyDataCommand, EachMessageIsShownAndTheClosingMessageCountsFailuresAndChanges)
{
    Prepare(PlacedProjectAsset());
    TZelqData data;
    TNewMain w;
    Open(w);
    const auto before = Rows();
    messages.Clear();
    ClosePickers();
    w.Command("VerifyData1")->trigger();
    Settle();
    const auto after = Rows();
    EXPECT_TRUE(pickers.isEmpty()) << pickers.join(", ").toStdString();

    // The asset that fails its checks keeps every stored value.
    ASSERT_TRUE(after.count("CIP-9"));
    EXPECT_EQ(after.at("CIP-9"), before.at("CIP-9"));
    // Its messages were shown one by one, none collected.
    const QStringList texts = messages.Texts();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.join("\n").contains("Please enter a Tax Class")) << texts.join("\n---\n").toStdString();
    EXPECT_FALSE(QFile::exists(CalcWarningsFileName(ZelqData()->CompanyDBFileName())));

    // The closing message: the failure counted and named, and what was changed, asset by
    // asset and column by column, as the file now holds it.
    const QString closing = texts.back();
    EXPECT_TRUE(closing.startsWith(QString("Verify Data checked %1 assets.").arg(after.size()))) << closing.toStdString();
    EXPECT_FALSE(closing.contains("Every asset passed its checks.")) << closing.toStdString();
    EXPECT_TRUE(closing.contains("1 asset failed its checks and kept its stored values: CIP-9.")) << closing.toStdString();
    std::map<QString, int> perColumn;
    int changed = 0;
    for (const auto& [id, row] : after) {
        const QStringList& old = before.at(id);
        bool any = false;
        for (int c = 0; c < row.size(); ++c)
            if (row[c] != old[c]) {
                ++perColumn[columns[c]];
                any = true;
            }
        changed += any ? 1 : 0;
    }
    if (changed == 0) {
        EXPECT_TRUE(closing.contains("No stored value was changed.")) << closing.toStdString();
    } else {
        EXPECT_TRUE(closing.contains(QString("%1 asset%2 changed").arg(changed).arg(changed == 1 ? " was" : "s were")))
            << closing.toStdString();
        for (const auto& [column, count] : perColumn)
            EXPECT_TRUE(closing.contains(QString("%1 (%2)").arg(column).arg(count)))
                << column.toStdString() << " " << count << ": " << closing.toStdString();
    }
    Shot(w, "verifydata-after-menu");
}

// After an import the messages are collected into the warnings file; when it cannot be
// opened the closing message says where it is.
TEST_F(VerifyDataCommand, AfterAnImportTheWarningsFileIsShownOrWhereItIsIsSaid)
{
    Prepare(PlacedProjectAsset());
    TZelqData data;
    TNewMain w;
    Open(w);
    const QString file = CalcWarningsFileName(ZelqData()->CompanyDBFileName());
    for (const bool desktop : {true, false}) {
        SCOPED_TRACE(desktop);
        QFile::remove(file);
        shell.DesktopAvailable = desktop;
        shell.Opened.clear();
        messages.Clear();
        ASSERT_TRUE(w.VerifyAllData);
        w.VerifyAllData();
        ASSERT_TRUE(QFile::exists(file));
        EXPECT_EQ(shell.Opened.size(), 1);
        // Only the closing message is shown; it counts the failure.
        ASSERT_EQ(messages.Texts().size(), 1) << messages.Texts().join("\n---\n").toStdString();
        const QString closing = messages.Texts().front();
        EXPECT_TRUE(closing.contains("1 asset failed its checks and kept its stored values: CIP-9.")) << closing.toStdString();
        EXPECT_EQ(closing.contains("could not be opened here"), !desktop) << closing.toStdString();
        EXPECT_TRUE(closing.contains(QDir::toNativeSeparators(file))) << closing.toStdString();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bool named = false;
        for (const QString& line : QString::fromUtf8(f.readAll()).split("\r\n"))
            named = named || (line.startsWith("CIP-9\t") && line.contains("Please enter a Tax Class"));
        EXPECT_TRUE(named);
    }
}

// Old data without a credit election: Verify Data writes no credit into the 1986 building,
// and the next calculation gives it no negative deduction.
TEST_F(VerifyDataCommand, ABlankCreditOptionWritesNoCredit)
{
    Prepare({"UPDATE tblAssets SET ITC_OPTION = '' WHERE ASSET_ID = '00020'"});
    TZelqData data;
    TNewMain w;
    Open(w);
    const double basis = Sql("select BASIS_TAX from tblAssets where ASSET_ID = '00020'").toDouble();
    ClosePickers();
    w.Command("VerifyData1")->trigger();
    Settle();
    EXPECT_EQ(Sql("select ITC_TAKEN from tblAssets where ASSET_ID = '00020'").toDouble(), 0.0);
    EXPECT_EQ(Sql("select BASIS_TAX from tblAssets where ASSET_ID = '00020'").toDouble(), basis);
    messages.Clear();
    messages.AnswerDlg(mrYes);
    int first = 2024, last = 2024;
    ASSERT_TRUE(ZelqData()->CalcFullYears(first, last, {})) << messages.Texts().join("\n").toStdString();
    EXPECT_GE(Sql("select DED1_TAX from tblAssets where ASSET_ID = '00020'").toDouble(), 0.0);
    EXPECT_EQ(Sql("select count(*) from tblAssets where DED1_TAX < 0").toInt(), 0);
}

} // namespace
