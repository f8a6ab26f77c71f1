// Tools, Export Data on a real company file: the wizard's pages driven as a user does, the
// files read back, the last specification kept while it fits the asset table and deleted
// when it does not, the overwrite question, and failures shown for what they are.
#include "app/uAppProps.h"
#include "app/uAppUtils.h"
#include "mainwindow/io/uExportData.h"
#include "mainwindow/uNewMain.h"
#include "platform/data/Table.h"
#include "platform/exchange/ExportSettingsFile.h"
#include "platform/exchange/ImportReaders.h"
#include "platform/exchange/XlsxReader.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "store/uDialogRegistry.h"
#include "store/uMiscUtils.h"
#include "support/SampleCompany.h"
#include "support/ScriptedMessages.h"
#include "support/ScriptedShell.h"
#include "support/TestHome.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <optional>

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void screenshot(QWidget& w, const QString& name)
{
    settle();
    EXPECT_TRUE(w.grab().save(QDir(TestHome::outputDir()).filePath(name + ".png")));
}

void choose(TExportWizard& wiz, exchange::ExportFormat f)
{
    auto* list = wiz.findChild<QListWidget*>("lbFormats");
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toInt() == int(f))
            list->setCurrentRow(i);
}

class ExportWizardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppState = asStarting;
        InitLogFolder();
        CreateAppProps();
        ResetMessageRoutine();
        AppProps()->ExportPath = home.file("Export");
        company = CopyShippedSample(home, "Riverbend.ozra");
        ASSERT_FALSE(company.isEmpty());
        data = std::make_unique<TZelqData>();
        main = std::make_unique<TNewMain>();
        main->SetStartupOpenNameFile(company);
        main->Command("Open1")->trigger();
        settle();
        ASSERT_EQ(main->FrontLayer(), main->MainPanel());
    }
    void TearDown() override
    {
        exportdata::ExportWizardShowing() = nullptr;
        main.reset();
        data.reset();
        FreeAppProps();
        SetLogFolder(QString());
        AppState = asStarting;
    }

    // Runs the command; `drive` acts on the wizard once it is up.
    void run(const std::function<void(TExportWizard&)>& drive)
    {
        bool driven = false;
        exportdata::ExportWizardShowing() = [&](TExportWizard& wiz) {
            QTimer::singleShot(0, &wiz, [&] {
                driven = true;
                drive(wiz);
                // A drive that left the wizard up closes it.
                if (wiz.isVisible())
                    wiz.reject();
            });
        };
        main->Command("ExportData1")->trigger();
        settle();
        EXPECT_TRUE(driven);
    }
    // Goes on to the last page and presses Execute.
    static void finish(TExportWizard& wiz)
    {
        for (int i = 0; i < 5 && wiz.currentId() != TExportWizard::pgExecute; ++i)
            wiz.next();
        ASSERT_EQ(wiz.currentId(), TExportWizard::pgExecute);
        wiz.button(QWizard::FinishButton)->click();
    }
    QString folder() const { return AppProps()->ExportPath + "/"; }
    int assetColumns() const { return int(data->absCompanyDB.ColumnNames("tblAssets").size()); }
    qint64 assetCount() const
    {
        return data->absCompanyDB.ScalarValue("select count(*) from tblAssets").toLongLong();
    }

    TestHome home;
    ScriptedMessages messages;
    ScriptedShell shell;
    QString company;
    std::unique_ptr<TZelqData> data;
    std::unique_ptr<TNewMain> main;
};

} // namespace

TEST_F(ExportWizardTest, EveryPageAsTheUserSeesItThenATextFileOfAllAssets)
{
    ASSERT_TRUE(main->Command("ExportData1")->isEnabled());
    run([&](TExportWizard& wiz) {
        EXPECT_EQ(wiz.objectName(), "SMEWizardDlg1");
        EXPECT_EQ(wiz.TableType(), exchange::ExportFormat::Excel);
        EXPECT_EQ(wiz.FileName(), folder() + "Export.xlsx");
        screenshot(wiz, "ExportWizard-1-Format");
        choose(wiz, exchange::ExportFormat::Text);
        EXPECT_EQ(wiz.FileName(), folder() + "Export.txt");
        wiz.next();
        auto* fields = wiz.findChild<QTreeWidget*>("lvFields");
        ASSERT_EQ(fields->topLevelItemCount(), assetColumns());
        EXPECT_EQ(fields->topLevelItem(0)->text(0), "ASSET_ID");
        screenshot(wiz, "ExportWizard-2-Fields");
        wiz.next();
        EXPECT_TRUE(wiz.findChild<QWidget*>("gbText")->isEnabled());
        EXPECT_FALSE(wiz.findChild<QWidget*>("gbSql")->isEnabled());
        screenshot(wiz, "ExportWizard-3-Options");
        wiz.next();
        screenshot(wiz, "ExportWizard-4-Execute");
        finish(wiz);
    });
    // The one message says the export finished, with the count and the file.
    EXPECT_EQ(messages.Texts(), QStringList({exportdata::ExportFinishedText(assetCount(), folder() + "Export.txt")}));
    EXPECT_EQ(messages.Texts().value(0), QStringLiteral("Export finished: %1 assets written to \"%2\".")
                                             .arg(assetCount())
                                             .arg(folder() + "Export.txt"));
    const QStringList lines = readText(folder() + "Export.txt").split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), assetCount() + 1);
    const QStringList titles = lines[0].split('\t');
    EXPECT_EQ(titles.size(), assetColumns());
    EXPECT_EQ(titles.mid(0, 3), QStringList({"ASSET_ID", "DESCRIPT", "SERV_DATE"}));
    // Dates day-month-year without leading zeros; no qualifier anywhere.
    const QString id = lines[1].section('\t', 0, 0);
    const QDate served = data->absCompanyDB
                             .ScalarValue("select SERV_DATE from tblAssets where ASSET_ID = ?",
                                          tdb::Params::Positional({id}))
                             .toDate();
    EXPECT_EQ(lines[1].section('\t', 2, 2), served.toString("d/M/yyyy"));
    EXPECT_FALSE(lines[1].startsWith('"'));
    // The file was opened and the choices kept as the last specification.
    ASSERT_EQ(shell.Opened.size(), 1);
    EXPECT_EQ(shell.Opened[0].toLocalFile(), folder() + "Export.txt");
    const QString last = folder() + "Last Export Specification.sme";
    EXPECT_EQ(exchange::SpecificationCount(readText(last)), assetColumns());
    EXPECT_EQ(exchange::SpecificationName(last), "Last Export Specification");
    // The export table is closed again.
    EXPECT_FALSE(data->absTblAssetsEXPORTONLY.Active());
}

TEST_F(ExportWizardTest, TheExcelFileHasTheColumnNamesInItsFirstRow)
{
    run([&](TExportWizard& wiz) {
        wiz.findChild<QCheckBox*>("cbOpenAfter")->setChecked(false);
        finish(wiz);
    });
    exchange::XlsxReader reader;
    ASSERT_TRUE(reader.Open(folder() + "Export.xlsx")) << reader.ErrorString().toStdString();
    EXPECT_EQ(reader.ColumnNames().mid(0, 2), QStringList({"ASSET_ID", "DESCRIPT"}));
    EXPECT_EQ(reader.ColumnNames().size(), assetColumns());
    QVariantList row;
    qint64 rows = 0;
    while (reader.Next(row))
        ++rows;
    EXPECT_EQ(rows, assetCount());
    EXPECT_TRUE(shell.Opened.isEmpty());
}

TEST_F(ExportWizardTest, TheLastSpecificationIsLoadedWhileItFitsAndDeletedWhenNot)
{
    // A run leaves its choices: SQL with a chosen subset of columns.
    run([&](TExportWizard& wiz) {
        choose(wiz, exchange::ExportFormat::SQL);
        wiz.findChild<QPushButton*>("btnNone")->click();
        auto* fields = wiz.findChild<QTreeWidget*>("lvFields");
        fields->topLevelItem(0)->setCheckState(0, Qt::Checked);
        fields->topLevelItem(1)->setCheckState(0, Qt::Checked);
        finish(wiz);
    });
    const QString last = folder() + "Last Export Specification.sme";
    ASSERT_TRUE(QFile::exists(last));
    const QString script = readText(folder() + "Export.sql");
    EXPECT_TRUE(script.startsWith("BEGIN TRANSACTION;\r\nINSERT INTO \"tblAssets\" (\"ASSET_ID\", \"DESCRIPT\") VALUES ('"));
    EXPECT_TRUE(script.endsWith("COMMIT;\r\n"));

    // The next export starts from it.
    run([&](TExportWizard& wiz) {
        EXPECT_EQ(wiz.TableType(), exchange::ExportFormat::SQL);
        EXPECT_EQ(wiz.FileName(), folder() + "Export.sql");
        EXPECT_EQ(wiz.Specification().ExportedFields().size(), 2);
    });

    // Written for another column set, or naming the old accumulated columns: deleted, and
    // the wizard starts from its defaults.
    for (const QString& bad : {QString("[Common]\r\nSpecification=x\r\nTableType=Text\r\n[Fields]\r\nCount=3\r\n"),
                               readText(last).replace("1;ASSET_ID;", "1=ACCUM_TAX;")}) {
        QFile f(last);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bad.toUtf8());
        f.close();
        run([&](TExportWizard& wiz) {
            EXPECT_FALSE(QFile::exists(last));
            EXPECT_EQ(wiz.TableType(), exchange::ExportFormat::Excel);
            EXPECT_EQ(wiz.Specification().ExportedFields().size(), assetColumns());
        });
    }
}

TEST_F(ExportWizardTest, AnExistingFileIsOverwrittenOnlyAfterYes)
{
    {
        QDir().mkpath(folder());
        QFile f(folder() + "Export.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    run([&](TExportWizard& wiz) {
        choose(wiz, exchange::ExportFormat::Text);
        messages.AnswerDlg(mrNo);
        finish(wiz);
        // No: the wizard stays, the file as it was.
        EXPECT_TRUE(wiz.isVisible());
        EXPECT_EQ(readText(folder() + "Export.txt"), "old");
        messages.AnswerDlg(mrYes);
        finish(wiz);
        EXPECT_FALSE(wiz.isVisible());
    });
    ASSERT_EQ(messages.Texts().size(), 3);
    EXPECT_EQ(messages.Texts()[0], exportdata::kOverwrite);
    EXPECT_EQ(messages.Texts()[2], exportdata::ExportFinishedText(assetCount(), folder() + "Export.txt"));
    EXPECT_TRUE(readText(folder() + "Export.txt").startsWith("ASSET_ID\t"));
}

TEST_F(ExportWizardTest, AHeldFileIsInUseAndAnyOtherFailureSaysItsOwnMessage)
{
    QDir().mkpath(folder());
    {
        QFile lock(folder() + ".~lock.Export.txt#");
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    }
    run([&](TExportWizard& wiz) {
        choose(wiz, exchange::ExportFormat::Text);
        finish(wiz);
    });
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_EQ(messages.Texts()[0], exportdata::kInUse);
    messages.Clear();

    // A folder where the Paradox table's blob file goes: the export says so, not "in use",
    // and leaves no table without its blob file.
    const QString id = data->absCompanyDB.ScalarValue("select ASSET_ID from tblAssets order by ASSET_ID").toString();
    data->absCompanyDB.Execute("update tblAssets set Notes = ? where ASSET_ID = ?",
                               tdb::Params::Positional({QString(300, u'n'), id}));
    ASSERT_TRUE(QDir().mkpath(folder() + "Export.mb/held"));
    run([&](TExportWizard& wiz) {
        choose(wiz, exchange::ExportFormat::Paradox);
        finish(wiz);
    });
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].contains(folder() + "Export.mb")) << messages.Texts()[0].toStdString();
    EXPECT_NE(messages.Texts()[0], exportdata::kInUse);
    EXPECT_FALSE(QFile::exists(folder() + "Export.db"));
}

TEST_F(ExportWizardTest, ABlankExportFolderMeansTheProgramsFolder)
{
    AppProps()->ExportPath = "  ";
    const QString own = QDir::cleanPath(AppProps()->AppPath) + "/";
    run([&](TExportWizard& wiz) {
        EXPECT_EQ(wiz.SpecificationDir, own);
        EXPECT_EQ(QFileInfo(wiz.FileName()).completeBaseName(), "Export");
        choose(wiz, exchange::ExportFormat::Text);
        EXPECT_EQ(wiz.FileName(), own + "Export.txt");
        finish(wiz);
    });
    EXPECT_TRUE(QFile::exists(own + "Export.txt"));
    EXPECT_TRUE(QFile::exists(own + "Last Export Specification.sme"));
}

TEST_F(ExportWizardTest, NamedSpecificationsAreSavedListedLoadedAndDeleted)
{
    run([&](TExportWizard& wiz) {
        choose(wiz, exchange::ExportFormat::HTML);
        wiz.AskText = [](QWidget*, const QString&, const QString&, QString& value) {
            value = "For the auditor";
            return true;
        };
        wiz.Confirm = [](QWidget*, const QString&) { return true; };
        wiz.findChild<QPushButton*>("btnSaveSpec")->click();
        auto* list = wiz.findChild<QComboBox*>("cbSpecifications");
        ASSERT_EQ(list->findText("For the auditor"), list->currentIndex());
        EXPECT_TRUE(QFile::exists(folder() + "For the auditor.sme"));
        choose(wiz, exchange::ExportFormat::PDF);
        wiz.findChild<QPushButton*>("btnLoadSpec")->click();
        EXPECT_EQ(wiz.TableType(), exchange::ExportFormat::HTML);
        wiz.findChild<QPushButton*>("btnDeleteSpec")->click();
        EXPECT_FALSE(QFile::exists(folder() + "For the auditor.sme"));
        EXPECT_EQ(list->findText("For the auditor"), -1);
    });
}

TEST_F(ExportWizardTest, TheWholeAssetTableGoesOutInEveryFileFormat)
{
    using exchange::ExportFormat;
    for (ExportFormat f : exchange::ExportFormats()) {
        if (f == ExportFormat::Clipboard)
            continue;
        messages.Clear();
        QString path;
        run([&](TExportWizard& wiz) {
            choose(wiz, f);
            wiz.findChild<QCheckBox*>("cbOpenAfter")->setChecked(false);
            path = wiz.TargetPath();
            QFile::remove(path);
            finish(wiz);
        });
        const std::string name = exchange::ExportFormatName(f).toStdString();
        EXPECT_EQ(messages.Texts(), QStringList({exportdata::ExportFinishedText(assetCount(), path)}))
            << name << ": " << messages.Texts().join("\n").toStdString();
        EXPECT_GT(QFileInfo(path).size(), 0) << name;
    }
    // The clipboard holds the titles and a line for every asset.
    messages.Clear();
    run([&](TExportWizard& wiz) {
        choose(wiz, ExportFormat::Clipboard);
        EXPECT_EQ(int(wiz.TableType()), int(ExportFormat::Clipboard));
        finish(wiz);
        EXPECT_TRUE(wiz.LastResult().ok) << wiz.LastResult().message.toStdString();
    });
    EXPECT_EQ(messages.Texts(), QStringList({exportdata::ExportFinishedText(assetCount(), QString())}));
    EXPECT_EQ(messages.Texts().value(0), QStringLiteral("Export finished: %1 assets copied to the clipboard.").arg(assetCount()));
    const QStringList lines = QApplication::clipboard()->text().split("\r\n", Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), assetCount() + 1);
    EXPECT_TRUE(lines.value(0).startsWith("ASSET_ID\tDESCRIPT\t"));
}

// An asset never disposed of has no disposal date in any file: an empty cell, an empty
// field, NULL in the SQL script; the never-set date itself is written nowhere.
TEST_F(ExportWizardTest, ADateNeverSetIsExportedAsNoValueInEveryFormat)
{
    using exchange::ExportFormat;
    using exchange::ImportFormat;
    const QString undisposed =
        data->absCompanyDB.ScalarValue("select ASSET_ID from tblAssets where DISP_DATE = '1650-01-01' order by ASSET_ID limit 1")
            .toString();
    ASSERT_FALSE(undisposed.isEmpty());
    // The file's text as a user's program shows it; for tables a reader of ours reads, the
    // disposal date of the undisposed asset besides.
    auto textOf = [](ExportFormat f, const QString& path) -> QString {
        if (f == ExportFormat::PDF) {
            QProcess p;
            p.start("pdftotext", {"-layout", path, "-"});
            p.waitForFinished(60000);
            return QString::fromUtf8(p.readAllStandardOutput());
        }
        if (f == ExportFormat::Excel || f == ExportFormat::XLS || f == ExportFormat::Word) {
            QProcess p;
            p.start("unzip", {"-p", path});
            p.waitForFinished(60000);
            return QString::fromUtf8(p.readAllStandardOutput());
        }
        return QString::fromLatin1(readBytes(path));
    };
    struct Read
    {
        ExportFormat format;
        std::optional<ImportFormat> reader;
    };
    const Read cases[] = {{ExportFormat::Text, ImportFormat::Text},     {ExportFormat::HTML, ImportFormat::Html},
                          {ExportFormat::XML, ImportFormat::Xml},       {ExportFormat::Excel, ImportFormat::Xlsx},
                          {ExportFormat::XLS, ImportFormat::Xlsx},      {ExportFormat::DBase, ImportFormat::DBase},
                          {ExportFormat::Paradox, ImportFormat::Paradox}, {ExportFormat::Word, std::nullopt},
                          {ExportFormat::SQL, std::nullopt},            {ExportFormat::SYLK, std::nullopt},
                          {ExportFormat::WKS, std::nullopt},            {ExportFormat::RTF, std::nullopt},
                          {ExportFormat::PDF, std::nullopt}};
    // The Word export splits a wide row over several tables and the Word reader takes the first,
    // which holds no DISP_DATE: its document text is checked for the date instead.
    ASSERT_EQ(std::size(cases), size_t(exchange::ExportFormats().size() - 1));
    for (const Read& c : cases) {
        const std::string name = exchange::ExportFormatName(c.format).toStdString();
        SCOPED_TRACE(name);
        messages.Clear();
        QString path;
        run([&](TExportWizard& wiz) {
            choose(wiz, c.format);
            wiz.findChild<QCheckBox*>("cbOpenAfter")->setChecked(false);
            path = wiz.TargetPath();
            QFile::remove(path);
            finish(wiz);
        });
        ASSERT_EQ(messages.Texts(), QStringList({exportdata::ExportFinishedText(assetCount(), path)}))
            << messages.Texts().join("\n").toStdString();
        const QString text = textOf(c.format, path);
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(text.contains("1650")) << text.mid(std::max<qsizetype>(0, text.indexOf("1650") - 200), 300).toStdString();
        if (c.format == ExportFormat::SQL) {
            EXPECT_TRUE(text.contains("NULL"));
        }
        if (!c.reader)
            continue;
        QString why;
        exchange::ReaderOptions options;
        if (c.format == ExportFormat::Text)
            options.delimiter = u'\t';   // the text export's own separator
        auto reader = exchange::OpenImportReader(*c.reader, path, options, &why);
        ASSERT_TRUE(reader) << why.toStdString();
        const int id = int(reader->ColumnNames().indexOf("ASSET_ID"));
        const int disp = int(reader->ColumnNames().indexOf("DISP_DATE"));
        ASSERT_GE(id, 0) << reader->ColumnNames().join(",").toStdString();
        ASSERT_GE(disp, 0);
        QVariantList row;
        bool found = false;
        while (reader->Next(row))
            if (row.value(id).toString().trimmed() == undisposed) {
                found = true;
                EXPECT_TRUE(row.value(disp).isNull() || row.value(disp).toString().trimmed().isEmpty())
                    << row.value(disp).toString().toStdString();
            }
        EXPECT_TRUE(found);
    }
}

// The format list says that the XLS format writes a workbook of today's kind, before the
// user names the file: the name given keeps its stem and takes ".xlsx".
TEST_F(ExportWizardTest, TheXlsFormatSaysItWritesAnXlsxFileBeforeTheFileIsNamed)
{
    run([&](TExportWizard& wiz) {
        auto* list = wiz.findChild<QListWidget*>("lbFormats");
        ASSERT_TRUE(list);
        QString caption;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toInt() == int(exchange::ExportFormat::XLS))
                caption = list->item(i)->text();
        EXPECT_TRUE(caption.contains("written as .xlsx")) << caption.toStdString();
        choose(wiz, exchange::ExportFormat::XLS);
        screenshot(wiz, "export-xls-caption");
        wiz.findChild<QCheckBox*>("cbOpenAfter")->setChecked(false);
        wiz.SetFileName(folder() + "e_xls.xls");
        finish(wiz);
    });
    EXPECT_TRUE(QFile::exists(folder() + "e_xls.xlsx"));
    EXPECT_FALSE(QFile::exists(folder() + "e_xls.xls"));
}
