// Projection copies of a real company file: the copy's name, its marker row, its
// calculation to the year chosen, the source left as it was, a projection of a projection,
// a failing calculation, a failing copy, and the year dialog.
#include "store/AppDataFixture.h"

#include "DialogTestSupport.h"
#include "mainwindow/shell/uProjectionCopy.h"
#include "mainwindow/shell/uSaveDatabase.h"
#include "platform/data/Database.h"
#include "store/uMiscUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTimer>

namespace {

class ProjectionCopyTest : public AppDataTest
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        ProjectionWindow() = TProjectionWindow();
        ProjectionWindow().SetProjectionDBStyle = [this](bool show) { markers << show; };
        source = home.file("Alpha Company.ozra");
        ASSERT_TRUE(QFile::copy(Shipped("master.ozram"), source));
        QFile(source).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        OpenCompany(source);
        data->absTblDisposals.Open();
        data->absTblAdjustments.Open();
        tdb::Table& c = data->absTblClient;
        c.Edit();
        c.FieldByName("CO_NAME").SetAsString("Alpha Company");
        c.FieldByName("FYR_START").SetAsDate(QDate(2021, 1, 1));
        c.FieldByName("FYR_END").SetAsDate(QDate(2021, 12, 31));
        c.FieldByName("YEAR_USED").SetAsDate(QDate(2021, 1, 1));
        c.FieldByName("CALCYR1").SetAsDate(QDate(1650, 1, 1));
        c.FieldByName("CALCYRLAST").SetAsDate(QDate(2021, 1, 1));
        c.FieldByName("NEW_1ST_YR").SetAsBoolean(false);
        c.Post();
        AskManualDeduction = false;
        FinalCalcYear = false;
        FiscalMonthShift = false;
        data->_ShortYr = false;
        TaxAsset("C1", QDate(2021, 3, 1), 2021, 10000, "200DB");
        TaxAsset("C2", QDate(2021, 2, 1), 2021, 6000, "SL");
        data->LastDatabaseName = source;
    }
    void TearDown() override
    {
        ProjectionWindow() = TProjectionWindow();
        AppDataTest::TearDown();
    }

    // Answers the projection-year dialog once it is up: the year, then Continue (or Cancel).
    void AnswerYear(int year, bool proceed = true)
    {
        QTimer::singleShot(0, [this, year, proceed] {
            auto* dlg = dynamic_cast<TfmCalcProjection*>(QApplication::activeModalWidget());
            if (!dlg) {
                ADD_FAILURE() << "no projection dialog";
                return;
            }
            proposed = dlg->numedtEndYear->value();
            dlg->numedtEndYear->setValue(year);
            (proceed ? dlg->btnContinue : dlg->btnCancel)->click();
        });
    }

    QStringList Projections() const
    {
        return QDir(home.path()).entryList({"Projections-*.ozra"}, QDir::Files, QDir::Name);
    }
    QStringList SourceRows()
    {
        tdb::Database db;
        db.Open(source, tdb::OpenMode::Shared, QString());
        QStringList out;
        for (const char* table : {"tblAssets", "tblClient", "tblProjection"})
            for (const QVariantList& row : db.Rows(QString("select * from %1 order by rowid").arg(table))) {
                QStringList cells;
                for (const QVariant& v : row)
                    cells << v.toString();
                out << cells.join('|');
            }
        return out;
    }
    double Stored(const char* id, const char* column)
    {
        return data->absCompanyDB
            .ScalarValue(QString("select %1 from tblAssets where ASSET_ID = :id").arg(column), {{"id", id}})
            .toDouble();
    }

    QString source;
    QList<bool> markers;
    int proposed = 0;
};

TEST_F(ProjectionCopyTest, TheCopyIsNamedMarkedAndCalculatedToTheYearChosen)
{
    const QStringList before = SourceRows();
    AnswerYear(2023);
    ASSERT_TRUE(StartProjection1Click(nullptr)) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(proposed, 2021);
    EXPECT_EQ(LastProjectionYear, 2023);

    const QStringList copies = Projections();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(QRegularExpression("^Projections-\\d{4}-\\d{2}-\\d{2}-\\d{2}-\\d{2}-\\d{2}-\\d{3}-Alpha C\\.ozra$")
                    .match(copies[0])
                    .hasMatch())
        << copies[0].toStdString();
    EXPECT_EQ(QFileInfo(data->absCompanyDB.FileName()).fileName(), copies[0]);
    // The marker row.
    const std::vector<QVariantList> rows =
        data->absCompanyDB.Rows("select INIT_DB_NAME, DATE_CREATE, SHOW_CAPTION, PROJECTION_YEAR from tblProjection");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString(), "Alpha Company.ozra");
    EXPECT_TRUE(QDateTime::fromString(rows[0][1].toString(), "yyyy-MM-dd HH:mm:ss").isValid()) << rows[0][1].toString().toStdString();
    EXPECT_EQ(rows[0][2].toInt(), 1);
    EXPECT_EQ(rows[0][3].toString(), "2023-01-01");
    EXPECT_EQ(markers, QList<bool>{true});
    // Calculated year by year up to 2023, as the engine calculates the company itself.
    EXPECT_DOUBLE_EQ(Stored("C1", "DED1_TAX"), 1920);
    EXPECT_DOUBLE_EQ(Stored("C1", "ACCUM_TAX"), 7120);
    EXPECT_DOUBLE_EQ(Stored("C2", "ACCUM_TAX"), 1100 + 1200 + 1200);
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select CALCYR1 from tblClient").toString(), "2023-01-01");
    // Only the completion message was shown, with its caption.
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_TRUE(messages.Shown()[0].text.startsWith("Projection complete."));
    EXPECT_EQ(messages.Shown()[0].caption, "Projections Database");
    EXPECT_EQ(BusyCursorDepth(), 0);
    // The source file is untouched.
    EXPECT_EQ(SourceRows(), before);
}

// A copy of a copy (its marker switched off) appends its own row and is calculated to the
// year just chosen, not to the first row's year.
TEST_F(ProjectionCopyTest, AProjectionOfAProjectionUsesTheYearJustChosen)
{
    AnswerYear(2022);
    ASSERT_TRUE(StartProjection1Click(nullptr));
    const QString first = data->absCompanyDB.FileName();
    data->absCompanyDB.Execute("update tblProjection set SHOW_CAPTION = 0");
    messages.Clear();
    QTest::qWait(5);   // a new time stamp for the second copy
    AnswerYear(2024);
    ASSERT_TRUE(StartProjection1Click(nullptr)) << messages.Texts().join("\n").toStdString();
    EXPECT_NE(data->absCompanyDB.FileName(), first);
    EXPECT_EQ(Projections().size(), 2);
    const std::vector<QVariantList> rows =
        data->absCompanyDB.Rows("select INIT_DB_NAME, PROJECTION_YEAR from tblProjection order by rowid");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1].toString(), "2022-01-01");
    EXPECT_EQ(rows[1][0].toString(), QFileInfo(first).fileName());
    EXPECT_EQ(rows[1][1].toString(), "2024-01-01");
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select CALCYR1 from tblClient").toString(), "2024-01-01");
    EXPECT_GT(Stored("C1", "ACCUM_TAX"), 7120);
}

TEST_F(ProjectionCopyTest, AFailingCalculationIsReportedWithoutTheCompletionMessage)
{
    // The failure travels with the file into its copy.
    data->absCompanyDB.Execute(
        "create trigger fail_assets before update on tblAssets begin select raise(abort, 'disk I/O error'); end");
    AnswerYear(2023);
    EXPECT_FALSE(StartProjection1Click(nullptr));
    ASSERT_FALSE(messages.Texts().isEmpty());
    for (const QString& text : messages.Texts())
        EXPECT_FALSE(text.contains("Projection complete")) << text.toStdString();
    EXPECT_TRUE(messages.Texts().join("\n").contains("disk I/O error")) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(BusyCursorDepth(), 0);
    EXPECT_FALSE(data->ConsDisabled());
}

TEST_F(ProjectionCopyTest, CancelOrAFailedCopyStopsTheCommand)
{
    AnswerYear(2023, false);
    EXPECT_FALSE(StartProjection1Click(nullptr));
    EXPECT_TRUE(Projections().isEmpty());
    EXPECT_TRUE(messages.Texts().isEmpty());
    EXPECT_EQ(BusyCursorDepth(), 0);

    // A target that cannot be written: the copy fails, the open file stays open.
    QFile blocker(home.file("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(SaveDatabase(home.file("blocker/sub/Copy.ozra"), true));
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_EQ(QFileInfo(data->absCompanyDB.FileName()).fileName(), "Alpha Company.ozra");
    EXPECT_TRUE(markers.isEmpty());
}

TEST_F(ProjectionCopyTest, AnOpenedFileShowsTheMarkerOfItsFirstProjectionRow)
{
    CheckProjectionDBOpen();
    EXPECT_EQ(markers, QList<bool>{false});
    data->absCompanyDB.Execute("insert into tblProjection (INIT_DB_NAME, SHOW_CAPTION, PROJECTION_YEAR) values "
                               "('a.ozra', 0, '2024-01-01'), ('b.ozra', 1, '2025-01-01')");
    data->absTblProjection.Refresh();
    markers.clear();
    CheckProjectionDBOpen();
    EXPECT_EQ(markers, (QList<bool>{false, false}));
    data->absCompanyDB.Execute("update tblProjection set SHOW_CAPTION = 1");
    data->absTblProjection.Refresh();
    markers.clear();
    CheckProjectionDBOpen();
    EXPECT_EQ(markers, (QList<bool>{false, true}));
}

TEST_F(ProjectionCopyTest, SaveDatabaseCopiesAKeyedFileWithItsKey)
{
    ASSERT_TRUE(data->SetDBPassword("k3y"));
    const QString target = home.file("copies/Keyed.ozra");
    ASSERT_TRUE(SaveDatabase(target, false));
    EXPECT_EQ(tdb::Database::SniffFile(target), tdb::Database::FileKind::Encrypted);
    tdb::Database db;
    db.Open(target, tdb::OpenMode::Shared, "k3y");
    EXPECT_EQ(db.ScalarValue("select count(*) from tblAssets").toInt(), 2);
    EXPECT_TRUE(QDir(home.file("copies")).entryList({"*.tmp-*"}, QDir::Files).isEmpty());
}

TEST_F(ProjectionCopyTest, TheYearDialogKeepsAtLeastTheFirstYear)
{
    data->absCompanyDB.Execute("update tblClient set CALCYRLAST = '2024-01-01'");
    data->absTblClient.Refresh();
    TfmCalcProjection dlg;
    ShowActive(dlg);
    EXPECT_EQ(dlg.windowTitle(), "Create Projection.");
    EXPECT_EQ(dlg.numedtEndYear->value(), 2024);
    EXPECT_EQ(dlg.numedtEndYear->minimum(), 2024);
    EXPECT_EQ(QApplication::focusWidget(), dlg.numedtEndYear);
    Screenshot(dlg, "projectionyear");
    dlg.btnCancel->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    // A company still to calculate its first year starts there.
    data->absCompanyDB.Execute("update tblClient set NEW_1ST_YR = 1, YEAR_USED = '2022-12-01', FYR_START = '2020-01-01'");
    data->absTblClient.Refresh();
    EXPECT_EQ(TfmCalcProjection::ProposedYear(), 2022);
    data->absCompanyDB.Execute("update tblClient set FYR_START = '2023-01-01'");
    data->absTblClient.Refresh();
    EXPECT_EQ(TfmCalcProjection::ProposedYear(), 2023);
}

TEST(ProjectionName, IsTheFolderStampAndSevenCharacters)
{
    const QDateTime at(QDate(2025, 3, 4), QTime(5, 6, 7, 89));
    EXPECT_EQ(GetProjectionsDBName("/data/clients/Alpha Company.ozra", at),
              "/data/clients/Projections-2025-03-04-05-06-07-089-Alpha C.ozra");
    EXPECT_EQ(GetProjectionsDBName("/data/Acme.ozra", at), "/data/Projections-2025-03-04-05-06-07-089-Acme.ozra");
}

} // namespace
