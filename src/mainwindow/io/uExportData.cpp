/*
 * Runs the export of the asset table through a wizard, from the menu command to the closing
 * message. ExportData1Click opens the table, hands it to the wizard, restores the last
 * specification when it still fits, and reports the result. While it is up, the wizard calls back
 * into SMEWizardDlg1GetSpecifications for the saved specifications and into SMEWizardDlg1Close,
 * which saves the choices and can keep it open. The folder from ExportFolder ties these together,
 * as specifications and the proposed target both live there. Trouble with a specification is at
 * most logged; a failed run is also shown to the user.
 */
#include "mainwindow/io/uExportData.h"

#include "app/uAppProps.h"
#include "mainwindow/uNewMain.h"
#include "platform/data/Table.h"
#include "platform/exchange/DataExport.h"
#include "store/uTraceLog.h"
#include "store/uAppData.h"
#include "store/uMessageService.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace exportdata {

namespace {

// The last number in the log shows how far a run came before it stopped.
void step(int n)
{
    TraceLog(QStringLiteral("TNewMain.ExportData1Click %1").arg(n));
}

// Opens the export table for the run when it is closed and closes it on every road.
class OpenedForExport
{
public:
    explicit OpenedForExport(tdb::Table& table) : m_table(table)
    {
        if (!m_table.Active())
            m_table.Open();
    }
    // A destructor must not let an exception out: during the unwinding of another one that would
    // end the program.
    ~OpenedForExport()
    {
        try {
            m_table.Close();
        } catch (const std::exception&) {
            // Closing a read table cannot lose anything.
        }
    }

private:
    tdb::Table& m_table;
};

} // namespace

// Only exactly one row takes the singular, so 0 gives "0 assets". Count and path are filled in by
// one arg call, so a "%1" inside a file name is left as it is.
QString ExportFinishedText(qint64 rows, const QString& target)
{
    const QString count = rows == 1 ? QStringLiteral("1 asset") : QStringLiteral("%1 assets").arg(rows);
    if (target.isEmpty())
        return QStringLiteral("Export finished: %1 copied to the clipboard.").arg(count);
    return QStringLiteral("Export finished: %1 written to \"%2\".").arg(count, QDir::toNativeSeparators(target));
}

// The hook lives in a function static and is handed out by reference, so a caller sets it by
// assignment. Until then it is empty, and ExportData1Click skips it.
std::function<void(TExportWizard&)>& ExportWizardShowing()
{
    static std::function<void(TExportWizard&)> hook;
    return hook;
}

QString ExportFolder()
{
    QString folder = AppProps() ? AppProps()->ExportPath.trimmed() : QString();
    if (folder.isEmpty())
        folder = AppProps() && !AppProps()->AppPath.isEmpty() ? AppProps()->AppPath
                                                               : QCoreApplication::applicationDirPath();
    // cleanPath drops a trailing slash except on a root, so exactly one is put back:
    // "C:/Data//Out/" becomes "C:/Data/Out" and then "C:/Data/Out/". Callers append file names
    // directly and rely on it.
    folder = QDir::cleanPath(folder);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    QDir().mkpath(folder);
    return folder;
}

void SMEWizardDlg1GetSpecifications(const QString& folder, QList<QPair<QString, QString>>& list)
{
    try {
        QString dir = folder;
        if (!dir.endsWith(u'/'))
            dir += u'/';
        // Name filters ignore letter case here, so "A.SME" is found as well; the list comes sorted
        // by file name.
        for (const QFileInfo& fi : QDir(dir).entryInfoList({QStringLiteral("*.sme")}, QDir::Files, QDir::Name)) {
            const QString name = exchange::SpecificationName(fi.filePath());
            list << qMakePair(name.isEmpty() ? fi.filePath() : name, fi.filePath());
        }
    } catch (const std::exception&) {
        // A list that cannot be read stays as far as it got.
    }
}

void SMEWizardDlg1Close(TExportWizard& wizard, TExportWizard::CloseAction& action)
{
    // Only a close that goes ahead is handled; with another action nothing is saved and nothing is
    // asked.
    if (action != TExportWizard::CloseAction::Hide)
        return;
    try {
        // 1. The choices as the last specification.
        const QString last = QDir(wizard.SpecificationDir).filePath(QString::fromLatin1(kLastSpecification) + ".sme");
        // Saved before the overwrite question, so the choices are kept even when the user answers
        // No. A failed save is logged and does not hold up the export.
        QString error;
        if (!wizard.SaveSpecificationFile(QString::fromLatin1(kLastSpecification), last, &error))
            TraceLog(QStringLiteral("TNewMain.SMEWizardDlg1Close ERROR : ") + error);
        // 2. The clipboard has no file to guard.
        if (wizard.TableType() == exchange::ExportFormat::Clipboard)
            return;
        // 3. An existing target is replaced only when the user says so.
        const QString target = wizard.TargetPath();
        // The question comes up only for an existing target, and any answer but Yes counts as No.
        // Setting None keeps the wizard open so another name can be chosen.
        if (QFileInfo::exists(target)
            && MessageService().MessageDlg(QString::fromLatin1(kOverwrite), TMsgDlgType::mtConfirmation, mbYes | mbNo, 0)
                   != mrYes)
            action = TExportWizard::CloseAction::None;
    } catch (const std::exception& e) {
        // The action is still Hide here, so an error in these steps does not trap the user in the
        // wizard.
        TraceLog(QStringLiteral("TNewMain.SMEWizardDlg1Close ERROR : ") + QString::fromLocal8Bit(e.what()));
    }
}

void ExportData1Click(TNewMain& main)
{
    TraceLog(QStringLiteral("TNewMain.ExportData1Click BEGIN"));
    TZelqData& d = *ZelqData();
    tdb::Table& table = d.absTblAssetsEXPORTONLY;

    // 1. The wizard's data set is the export table, its columns in the export order.
    step(1);
    // Declared before the source and the wizard, and so destroyed after both: the table stays open
    // for as long as either can read it.
    OpenedForExport opened(table);
    exchange::DataSetExportSource source(table, ExportFieldOrder());
    TExportWizard wizard(&main);
    SetFonts(&wizard);
    wizard.SetSource(&source);

    // 2. The folder of the file and of the specifications.
    step(2);
    const QString folder = ExportFolder();
    wizard.SpecificationDir = folder;
    wizard.InitialDir = folder;
    wizard.OnGetSpecifications = [folder](TExportWizard&, QList<QPair<QString, QString>>& list) {
        SMEWizardDlg1GetSpecifications(folder, list);
    };
    wizard.OnClose = [](TExportWizard& w, TExportWizard::CloseAction& action) { SMEWizardDlg1Close(w, action); };

    // 3. Titles in the first row, Excel first.
    step(3);
    // Set before step 4, so these stand as the starting choices when no specification is loaded.
    wizard.SetTitles(true);
    wizard.SetTableType(exchange::ExportFormat::Excel);

    // 4. The last specification, when it still fits the table.
    step(4);
    const QString last = folder + QString::fromLatin1(kLastSpecification) + QStringLiteral(".sme");
    try {
        if (QFileInfo::exists(last)) {
            QFile f(last);
            QString text;
            // At most 4 MiB is read. Upper case lets the "=ACCUM_" test below match any spelling;
            // a file that cannot be opened leaves the text empty.
            if (f.open(QIODevice::ReadOnly))
                text = QString::fromUtf8(f.read(4 * 1024 * 1024)).toUpper();
            f.close();
            const int count = exchange::SpecificationCount(text);
            // A specification fits only when its count equals the table's field count: one saved
            // for 118 fields is deleted once the table has 120. The file was closed above because
            // Windows does not delete an open one.
            if (count <= 0 || count != table.FieldCount() || text.contains(QStringLiteral("=ACCUM_"))) {
                QFile::remove(last);
            } else {
                QString error;
                if (!wizard.LoadSpecificationFile(last, &error))
                    TraceLog(QStringLiteral("TNewMain.ExportData1Click ERROR : ") + error);
            }
        }
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.ExportData1Click ERROR : ") + QString::fromLocal8Bit(e.what()));
    }

    // 5. The file: Export in the folder (its extension follows the format).
    step(5);
    wizard.SetFileName(folder + QStringLiteral("Export.txt"));

    // 6. The run.
    step(6);
    if (ExportWizardShowing())
        ExportWizardShowing()(wizard);
    try {
        // Results other than Exported and Failed end the command without a message.
        const TExportWizard::Result result = wizard.Execute();
        if (result == TExportWizard::Result::Exported) {
            // The user learns that the run ended and where the rows went.
            const exchange::ExportResult& r = wizard.LastResult();
            MessageService().MessageDlg(ExportFinishedText(r.rows, wizard.TableType() == exchange::ExportFormat::Clipboard
                                                                       ? QString()
                                                                       : wizard.TargetPath()),
                                        TMsgDlgType::mtInformation, mbOK, 0);
        } else if (result == TExportWizard::Result::Failed) {
            const exchange::ExportResult& r = wizard.LastResult();
            // A held file gets the fixed text with its advice; the underlying message goes to the
            // log alone.
            if (r.kind == exchange::ExportErrorKind::InUse) {
                TraceLog(QStringLiteral("TNewMain.ExportData1Click ERROR : ") + QString::fromLatin1(kInUse)
                      + QStringLiteral(" + ") + r.message);
                MessageService().MessageDlg(QString::fromLatin1(kInUse), TMsgDlgType::mtError, mbOK, 0);
            } else {
                // Anything but a held file says what it is.
                TraceLog(QStringLiteral("TNewMain.ExportData1Click ERROR : ") + r.message);
                MessageService().MessageDlg(r.message, TMsgDlgType::mtError, mbOK, 0);
            }
        }
    } catch (const std::exception& e) {
        const QString message = QString::fromLocal8Bit(e.what());
        TraceLog(QStringLiteral("TNewMain.ExportData1Click ERROR : ") + message);
        MessageService().MessageDlg(message, TMsgDlgType::mtError, mbOK, 0);
    }
    TraceLog(QStringLiteral("TNewMain.ExportData1Click END"));
}

void ConnectExportData(TNewMain& main)
{
    QAction* a = main.Command(QStringLiteral("ExportData1"));
    if (!a)
        return;
    // With main as the context object the connection ends when main is destroyed, so the captured
    // reference cannot outlive it.
    QObject::connect(a, &QAction::triggered, &main, [&main] {
        main.RunCommand(QStringLiteral("ExportData1"), [&main] { ExportData1Click(main); });
    });
    main.SetCommandBuilt(QStringLiteral("ExportData1"));
}

} // namespace exportdata
