#include "mainwindow/shell/uFileCommands.h"
#include "app/uErrorText.h"

#include "app/uAppProps.h"
#include "app/uConstants.h"
#include "app/uErrors.h"
#include "mainwindow/shell/uDialogSupport.h"
#include "platform/shell/uFileMode.h"
#include "platform/data/Database.h"
#include "platform/shell/uFolders.h"
#include "store/uTraceLog.h"
#include "store/uAppData.h"
#include "store/uMainHost.h"
#include "store/uMiscUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QScreen>
#include <QUuid>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

QString CompanyFilesFolder()
{
    QStringList candidates;
    if (TZelqData* d = ZelqData(); d && d->absCompanyDB.IsOpen())
        candidates << QFileInfo(d->absCompanyDB.FileName()).absolutePath();
    if (const TAppProps* p = AppProps())
        candidates << p->DocPath;
    candidates << GetDocumentsFolder() << QDir::homePath();
    for (const QString& c : candidates)
        if (!c.trimmed().isEmpty() && QFileInfo(c).isDir())
            return QFileInfo(c).absoluteFilePath();
    return QDir::homePath();
}

namespace {

struct RawConnection
{
    sqlite3* db = nullptr;
    ~RawConnection()
    {
        if (db)
            sqlite3_close_v2(db);
    }
};

QString quoted(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// The row count of every table of a connection's main schema.
QMap<QString, qint64> rowCounts(sqlite3* db)
{
    QMap<QString, qint64> counts;
    QStringList tables;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'",
                           -1, &st, nullptr) != SQLITE_OK)
        throw EAppError(QString::fromUtf8(sqlite3_errmsg(db)));
    while (sqlite3_step(st) == SQLITE_ROW)
        tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const QString& t : tables) {
        // The names come from the file's own catalogue and are quoted as names.
        const QByteArray sql = (QStringLiteral("SELECT count(*) FROM main.") + quoted(t)).toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            throw EAppError(QString::fromUtf8(sqlite3_errmsg(db)));
        if (sqlite3_step(st) == SQLITE_ROW)
            counts.insert(t, sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
    }
    return counts;
}

// Gives the verified copy its name without ever replacing a file there; 0 or errno.
int renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a hard link fails on an existing name as well.
    if (::link(f.constData(), t.constData()) != 0)
        return errno;
    ::unlink(f.constData());
    return 0;
}

void syncFolderOf(const QString& file)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString countedName(const QString& target, int n)
{
    if (n <= 1)
        return target;
    const QFileInfo info(target);
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    return QDir(info.absolutePath()).filePath(info.completeBaseName() + QStringLiteral("_") + QString::number(n) + suffix);
}

} // namespace

// ---- names

QString GetAutoDBBackupName(const QString& openFile, const QDateTime& now)
{
    const QFileInfo f(openFile);
    return QDir(f.absolutePath())
        .filePath(QStringLiteral("AutoBackup-") + now.toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss-zzz")) +
                  QStringLiteral("-") + f.fileName());
}

QString NewDatabaseProposal(const QString& folder)
{
    const QDir dir(folder);
    for (int i = 0;; ++i) {
        const QString name = QStringLiteral("Untitled") + (i == 0 ? QString() : QString::number(i)) + QStringLiteral(".ozra");
        if (!QFileInfo::exists(dir.filePath(name)))
            return name;
    }
}

QString CopyDatabaseDefaultName(const QString& openFile, const QDateTime& now)
{
    return QFileInfo(openFile).completeBaseName() + QStringLiteral("-Copy-") +
           now.toString(QStringLiteral("hh-mm-ss-zzz")) + QStringLiteral(".ozra");
}

bool IsSameFile(const QString& a, const QString& b)
{
    auto canonical = [](const QString& path) {
        const QFileInfo info(path);
        if (info.exists())
            return info.canonicalFilePath();
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        return QDir(folder.isEmpty() ? info.absolutePath() : folder).filePath(info.fileName());
    };
    if (a.isEmpty() || b.isEmpty())
        return false;
    return canonical(a) == canonical(b);
}

QString MakerWebAddress()
{
    const QString fallback = QStringLiteral("https://www.quorvane.com/");
    TZelqData* d = ZelqData();
    return d ? d->RzRegIniFile1.ReadString("Options", "MakerWebAddress", fallback) : fallback;
}

QString SupportMailLink()
{
    const QString contact = AppProps() ? AppProps()->MakerContactText : DefaultMakerContactText();
    const QString fallback = QStringLiteral("mailto:") + contact;
    TZelqData* d = ZelqData();
    return d ? d->RzRegIniFile1.ReadString("Options", "SupportMailLink", fallback) : fallback;
}

// ---- the verified copy

QString CopyOpenDatabaseVerified(const QString& target, TCopyTarget mode)
{
    TZelqData* d = ZelqData();
    if (!d || !d->absCompanyDB.IsOpen())
        throw EAppError(QStringLiteral("No company database is open."));
    tdb::Database& source = d->absCompanyDB;
    const QFileInfo info(target);
    if (IsSameFile(target, source.FileName()))
        throw EAppError(target + QStringLiteral(" is the open company database; a copy needs another name."));
    if (!QDir().mkpath(info.absolutePath()))
        throw EAppError(QStringLiteral("Cannot create the folder ") + info.absolutePath());
    if (mode == TCopyTarget::NewName && info.exists())
        throw EAppError(target + QStringLiteral(" already exists."));

    const QString partial = info.absoluteFilePath() + QStringLiteral(".part-") +
                            QUuid::createUuid().toString(QUuid::Id128).left(8);
    auto removePartial = [&] {
        QFile::remove(partial);
        QFile::remove(partial + QStringLiteral("-journal"));
    };
    QString placed;
    try {
        // The copy is its owner's alone while it is filled; once whole it takes the company's mode.
        if (!CreatePrivateFile(partial))
            throw EAppError(QStringLiteral("Cannot create ") + partial);
        {
            RawConnection copy;
            int rc = sqlite3_open_v2(QFile::encodeName(partial).constData(), &copy.db,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
            if (rc != SQLITE_OK)
                throw EAppError(QStringLiteral("Cannot create ") + partial);
            // The copy is keyed as the open file is, in its page format, so it opens with the
            // same password.
            if (source.IsEncrypted()) {
                const QByteArray key = d->CompanyDBPassword().toUtf8();
                if (tdb::KeyConnection(copy.db, "main", key, source.Format()) != SQLITE_OK)
                    throw EAppError(QStringLiteral("Cannot key ") + partial);
            }
            sqlite3_backup* backup = sqlite3_backup_init(copy.db, "main", source.Handle(), "main");
            if (!backup)
                throw EAppError(QString::fromUtf8(sqlite3_errmsg(copy.db)));
            do {
                rc = sqlite3_backup_step(backup, 256);
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                    sqlite3_sleep(20);
            } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
            const int finish = sqlite3_backup_finish(backup);
            if (rc != SQLITE_DONE || finish != SQLITE_OK)
                throw EAppError(QStringLiteral("Copying ") + source.FileName() + QStringLiteral(": ") +
                                QString::fromUtf8(sqlite3_errstr(rc != SQLITE_DONE ? rc : finish)));
        }
        {
            // Verified before it gets its name: it opens, it is sound and it holds every row.
            RawConnection check;
            if (sqlite3_open_v2(QFile::encodeName(partial).constData(), &check.db, SQLITE_OPEN_READONLY, nullptr) !=
                SQLITE_OK)
                throw EAppError(QStringLiteral("The copy of ") + source.FileName() + QStringLiteral(" does not open."));
            if (source.IsEncrypted()) {
                const QByteArray key = d->CompanyDBPassword().toUtf8();
                tdb::KeyConnection(check.db, "main", key, source.Format());
            }
            sqlite3_stmt* st = nullptr;
            bool sound = sqlite3_prepare_v2(check.db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
                         sqlite3_step(st) == SQLITE_ROW &&
                         QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
            sqlite3_finalize(st);
            if (!sound)
                throw EAppError(QStringLiteral("The copy of ") + source.FileName() +
                                QStringLiteral(" failed its integrity check."));
            if (rowCounts(check.db) != rowCounts(source.Handle()))
                throw EAppError(QStringLiteral("The copy of ") + source.FileName() +
                                QStringLiteral(" does not hold every row of it."));
        }
        if (!TakeCompanyMode(source.FileName(), partial))
            throw EAppError(QStringLiteral("Cannot set the permissions of ") + partial);
        if (mode == TCopyTarget::Replace) {
            if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0)
                throw EAppError(QStringLiteral("Cannot replace ") + target + QStringLiteral(" (") +
                                QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(")"));
            placed = info.absoluteFilePath();
        } else {
            const int tries = mode == TCopyTarget::NewNameCounted ? 1000 : 1;
            for (int n = 1; n <= tries && placed.isEmpty(); ++n) {
                const QString name = countedName(info.absoluteFilePath(), n);
                const int err = renameNoReplace(partial, name);
                if (err == 0)
                    placed = name;
                else if (err != EEXIST)
                    throw EAppError(QStringLiteral("Cannot name the copy ") + name + QStringLiteral(" (") +
                                    QString::fromLocal8Bit(std::strerror(err)) + QStringLiteral(")"));
            }
            if (placed.isEmpty())
                throw EAppError(target + QStringLiteral(" already exists."));
        }
        syncFolderOf(placed);
    } catch (...) {
        removePartial();
        throw;
    }
    removePartial();
    return placed;
}

// ---- clearing groups

const std::vector<TCopyGroup>& CopyDatabaseGroups()
{
    static const std::vector<TCopyGroup> groups = {
        {QStringLiteral("Asset Records"),
         {"tblAssets", "tblDispAssetVals", "tblDisposals", "tblAdjustments", "tblAdjAssetVals", "tblAdjustmentsCalc",
          "tblLinks", "tblNext", "tblNotes", "tblDisposals_old"}},
        {QStringLiteral("Custom Data Views"),
         {"GridColViewData", "GridColViews", "GridViewStates", "GridViewFilters", "GridColData", "GridFilter",
          "GridState", "GridFilterMultiHistory", "GridColDataDefaults", "GridColDataGroups", "GridColLastView"}},
        {QStringLiteral("Custom Pick Lists (Groups, Locations, GL Account Numbers, etc.)"),
         {"tblCondition", "tblCustodian", "tblDepartment", "tblGLAccum", "tblGLAsset", "tblGLExpense", "tblGroup",
          "tblLocation", "tblPERSONAL_P", "tblPhysicalLocation"}},
        {QStringLiteral("Construction-In-Progress (CIP) Projects"), {"tblCIP", "tblInvoices"}},
    };
    return groups;
}

void ClearCopyGroups(const QString& copy, const QString& password, const QList<int>& groups)
{
    const std::vector<TCopyGroup>& all = CopyDatabaseGroups();
    tdb::Database db;
    db.Open(copy, tdb::OpenMode::Exclusive, password);
    try {
        tdb::Transaction tx(db);
        for (int g : groups) {
            if (g < 0 || g >= int(all.size()))
                continue;
            // The table names come from the fixed list above.
            for (const QString& table : all[size_t(g)].Tables)
                if (db.TableExists(table))
                    db.Execute(QStringLiteral("DELETE FROM ") + table);
        }
        tx.Commit();
    } catch (...) {
        db.Close();
        throw;
    }
    db.Close();
}

// ---- the dialog

TfmCopyDatabase::TfmCopyDatabase(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmCopyDatabase"));
    setWindowTitle(QStringLiteral("Copy Database"));
    ApplyDialogFont(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("New Database Name:"), this));
    edDBName = new QLineEdit(this);
    edDBName->setObjectName(QStringLiteral("edDBName"));
    edDBName->setMinimumWidth(edDBName->fontMetrics().averageCharWidth() * 60);
    layout->addWidget(edDBName);
    layout->addWidget(new QLabel(QStringLiteral("Clear the following data tables in new database:"), this));
    cxCheckListBox1 = new QListWidget(this);
    cxCheckListBox1->setObjectName(QStringLiteral("cxCheckListBox1"));
    layout->addWidget(cxCheckListBox1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    bCopyDatabase = new QPushButton(QStringLiteral("Copy Database"), this);
    bCopyDatabase->setObjectName(QStringLiteral("bCopyDatabase"));
    bCopyDatabase->setDefault(true);
    bCloseWin = new QPushButton(QStringLiteral("Close"), this);
    bCloseWin->setObjectName(QStringLiteral("bCloseWin"));
    buttons->addWidget(bCopyDatabase);
    buttons->addWidget(bCloseWin);
    layout->addLayout(buttons);
    connect(bCopyDatabase, &QPushButton::clicked, this, [this] { bCopyDatabaseClick(); });
    connect(bCloseWin, &QPushButton::clicked, this, &QDialog::reject);

    // 1.
    SetControlsEnabled(false);
    TZelqData* d = ZelqData();
    vOpenCopyDatabasePath = d && d->absCompanyDB.IsOpen() ? d->absCompanyDB.FileName() : QString();
    vOpenCopyDatabaseName = QFileInfo(vOpenCopyDatabasePath).fileName();
    edDBName->setText(CopyDatabaseDefaultName(vOpenCopyDatabasePath));
    for (const TCopyGroup& g : CopyDatabaseGroups()) {
        auto* item = new QListWidgetItem(g.Caption, cxCheckListBox1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // The group names show whole.
    cxCheckListBox1->setMinimumWidth(cxCheckListBox1->sizeHintForColumn(0) + 2 * cxCheckListBox1->frameWidth() +
                                     cxCheckListBox1->fontMetrics().averageCharWidth() * 4);
    cxCheckListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SetControlsEnabled(true);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        adjustSize();
        move(screen->availableGeometry().center() - rect().center());
    }
}

void TfmCopyDatabase::SetControlsEnabled(bool enabled)
{
    for (QWidget* w : {static_cast<QWidget*>(edDBName), static_cast<QWidget*>(cxCheckListBox1),
                       static_cast<QWidget*>(bCopyDatabase), static_cast<QWidget*>(bCloseWin)})
        w->setEnabled(enabled);
}

void TfmCopyDatabase::bCopyDatabaseClick()
{
    TraceLog(QStringLiteral("TfmCopyDatabase.bCopyDatabaseClick BEGIN"));
    TZelqData* d = ZelqData();
    if (!d || vOpenCopyDatabasePath.isEmpty())
        return;
    // 2.
    SetControlsEnabled(false);
    struct Controls
    {
        TfmCopyDatabase* w;
        ~Controls() { w->SetControlsEnabled(true); }
    } controls{this};
    const QString typed = edDBName->text().trimmed();
    const QString name = typed.isEmpty() ? CopyDatabaseDefaultName(vOpenCopyDatabasePath) : typed;
    const QString target = QDir(QFileInfo(vOpenCopyDatabasePath).absolutePath()).filePath(name);

    // The copy never lands on the open file (it would be emptied with the groups).
    if (IsSameFile(target, vOpenCopyDatabasePath) || IsSameFile(target, d->absCompanyDB.FileName())) {
        ShowAppMessage(target + QStringLiteral(" is the company database that is open.\r\nPlease enter a different "
                                               "name for the copy."),
                       MB_ICONWARNING);
        return;
    }
    TCopyTarget mode = TCopyTarget::NewName;
    if (QFileInfo::exists(target)) {
        if (ShowAppMessage(target + QStringLiteral(" already exists.\r\nDo you want to replace it with the copy?"),
                           MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        mode = TCopyTarget::Replace;
    }

    // 3.
    bool copied = false;
    {
        TBusyCursor busy;
        Host().DisplayStatus(QStringLiteral("Copying current company database, please wait"));
        try {
            m_copy = CopyOpenDatabaseVerified(target, mode);
            copied = true;
        } catch (const std::exception& e) {
            const QString text = ErrorText(e);
            TraceLog(QStringLiteral("TfmCopyDatabase.bCopyDatabaseClick ERROR : ") + text);
            Host().DisplayStatus(QString());
            ShowAppMessage(text, MB_ICONINFORMATION, true);
        }

        // 4.
        QList<int> groups;
        for (int i = 0; i < cxCheckListBox1->count(); ++i)
            if (cxCheckListBox1->item(i)->checkState() == Qt::Checked)
                groups << i;
        if (copied && !groups.isEmpty()) {
            Host().DisplayStatus(QStringLiteral("Cleaning data tables in new database, please wait"));
            try {
                ClearCopyGroups(m_copy, d->absCompanyDB.IsEncrypted() ? d->CompanyDBPassword() : QString(), groups);
            } catch (const std::exception& e) {
                // The copy stays as made.
                const QString text = ErrorText(e);
                TraceLog(QStringLiteral("TfmCopyDatabase.bCopyDatabaseClick ERROR : ") + text);
                ShowAppMessage(text, MB_ICONERROR, true);
            }
        }
        Host().DisplayStatus(QString());
    }
    // 5.
    if (copied)
        ShowAppMessage(QStringLiteral("Copy complete. Use the File > Open menu to open the new database."),
                       MB_ICONINFORMATION);
    TraceLog(QStringLiteral("TfmCopyDatabase.bCopyDatabaseClick END"));
    done(QDialog::Accepted);
}

int ShowCopyDatabase(QWidget* owner)
{
    TfmCopyDatabase dialog(owner);
    return dialog.exec();
}
