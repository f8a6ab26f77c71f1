/*
 * Shows one asset's titled notes as a list beside a text editor and writes changes back to
 * tblNotes. LoadForAsset picks the asset, reload fills the list, and showPage loads the chosen
 * page's text and remembers its id in m_shownId. SavePendingNotes stores typed text or a new title
 * when the row changes, when focus leaves the list or editor, and before another asset or a new
 * page is loaded. The editor is read-only until a page is added or opened for editing, and a
 * successful save locks it again.
 */
#include "uNotesPage.h"

#include "uTaskStrip.h"

#include "app/uConstants.h"
#include "platform/data/Database.h"
#include "store/Logs.h"
#include "store/uMessageService.h"
#include "store/uMiscUtils.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Declared sizes of tblNotes' fixed text columns.
constexpr int kTitleSize = 21;
// Both sizes are applied with left() before storing, so a 25-character title keeps its first 21
// characters.
constexpr int kAssetIDSize = 11;

// False for a null database as well as for one without the table, so callers need no null check of
// their own.
bool NotesTable(tdb::Database* db)
{
    return db && db->TableExists(QStringLiteral("tblNotes"));
}

// Notes may arrive as bytes rather than as a string; bytes are read as UTF-8.
QString Text(const QVariant& v)
{
    return v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
}

} // namespace

TNotesPage::TNotesPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NotesPage"));
    auto* box = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    lblAssetID = new QLabel(QStringLiteral("Asset ID: "), this);
    lblAssetID->setObjectName(QStringLiteral("lblNotesAssetID"));
    lblDescription = new QLabel(QStringLiteral("Description: "), this);
    lblDescription->setObjectName(QStringLiteral("lblNotesDescription"));
    head->addWidget(lblAssetID);
    head->addSpacing(24);
    head->addWidget(lblDescription, 1);
    m_strip = new TTaskStrip(5, this);
    head->addWidget(m_strip);
    box->addLayout(head);

    auto* body = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    RzDBGrid2 = new QTableWidget(0, 1, this);
    RzDBGrid2->setObjectName(QStringLiteral("RzDBGrid2"));
    RzDBGrid2->setHorizontalHeaderLabels({QStringLiteral("Title")});
    RzDBGrid2->horizontalHeader()->setStretchLastSection(true);
    RzDBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzDBGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    RzDBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RzDBGrid2->setMinimumWidth(200);
    left->addWidget(RzDBGrid2, 1);
    btnAddNewNotesPage = new QPushButton(QStringLiteral("Add New Page"), this);
    btnAddNewNotesPage->setObjectName(QStringLiteral("btnAddNewNotesPage"));
    btnEditSelectedPage = new QPushButton(QStringLiteral("Edit Selected Page"), this);
    btnEditSelectedPage->setObjectName(QStringLiteral("btnEditSelectedPage"));
    btnDeleteSelectedPage = new QPushButton(QStringLiteral("Delete Selected Page"), this);
    btnDeleteSelectedPage->setObjectName(QStringLiteral("btnDeleteSelectedPage"));
    left->addWidget(btnAddNewNotesPage);
    left->addWidget(btnEditSelectedPage);
    left->addWidget(btnDeleteSelectedPage);
    body->addLayout(left);
    NotesMemo = new QPlainTextEdit(this);
    NotesMemo->setObjectName(QStringLiteral("NotesMemo"));
    NotesMemo->setReadOnly(true);
    NotesMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    NotesMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    NotesMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    body->addWidget(NotesMemo, 3);
    box->addLayout(body, 1);

    // Both widgets are watched because leaving either one has to store what is pending; see
    // eventFilter.
    NotesMemo->installEventFilter(this);
    RzDBGrid2->installEventFilter(this);
    connect(btnAddNewNotesPage, &QPushButton::clicked, this, [this] { btnAddNewNotesPageClick(); });
    connect(btnEditSelectedPage, &QPushButton::clicked, this, [this] { btnEditSelectedPageClick(); });
    connect(btnDeleteSelectedPage, &QPushButton::clicked, this, [this] { btnDeleteSelectedPageClick(); });
    connect(RzDBGrid2, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        // While reload rebuilds the list, row changes are ignored: m_ids and the rows are out of
        // step until it ends, and it calls showPage itself.
        if (m_loading || row == previous)
            return;
        // Moving to another page stores the one left, as a data-bound list posts its row.
        if (previous >= 0)
            SavePendingNotes();
        // Must come after the save, since it replaces both the editor's text and m_shownId, which
        // the save still needs for the page being left.
        showPage();
    });
    updateButtons();
}

// Maps the selected row to its NOTES_ID through m_ids, which runs parallel to the list's rows.
// Gives -1 when no row is selected.
qint64 TNotesPage::currentId() const
{
    const int row = RzDBGrid2->currentRow();
    return row >= 0 && row < m_ids.size() ? m_ids.at(row) : -1;
}

void TNotesPage::LoadForAsset()
{
    const QString id = CurrentAssetID ? CurrentAssetID() : QString();
    // Has to run before m_assetID changes: the save passes m_assetID to CopyAllNotesToAssets, and
    // the pending text still belongs to the previous asset.
    SavePendingNotes();
    m_assetID = id;
    QString description;
    tdb::Database* db = SidePageDatabase();
    if (db && !id.isEmpty())
        description = db->ScalarValue(QStringLiteral("select DESCRIPT from tblAssets where ASSET_ID = ? collate nocase"),
                                      tdb::Params::Positional({id}))
                          .toString();
    lblAssetID->setText(QStringLiteral("Asset ID: ") + id);
    lblDescription->setText(QStringLiteral("Description: ") + description);
    m_strip->LoadForAsset(id);
    reload(-1);
}

// Rebuilds the list from the database and selects the page with selectId, or the first page when
// selectId is -1 or not found. It stores nothing and overwrites the editor, so pending changes
// must be saved or dropped beforehand.
void TNotesPage::reload(qint64 selectId)
{
    m_loading = true;
    RzDBGrid2->setRowCount(0);
    m_ids.clear();
    tdb::Database* db = SidePageDatabase();
    if (NotesTable(db) && !m_assetID.isEmpty()) {
        for (const QVariantList& r :
             db->Rows(QStringLiteral("select NOTES_ID, TITLE from tblNotes where ASSET_ID = ? collate nocase "
                                     "order by NOTES_ID"),
                      tdb::Params::Positional({m_assetID}))) {
            const int row = RzDBGrid2->rowCount();
            RzDBGrid2->insertRow(row);
            RzDBGrid2->setItem(row, 0, new QTableWidgetItem(r.value(1).toString().trimmed()));
            // Appended in the same pass as the row, which keeps index i of m_ids on row i of the
            // list.
            m_ids << r.value(0).toLongLong();
        }
    }
    // With ids 4, 7 and 9, a selectId of 7 gives row 1 and -1 gives row 0; an empty list gives -1,
    // which clears the selection.
    int row = m_ids.isEmpty() ? -1 : 0;
    if (selectId >= 0 && m_ids.contains(selectId))
        row = int(m_ids.indexOf(selectId));
    RzDBGrid2->setCurrentCell(row, 0);
    m_loading = false;
    m_titleChanged = false;
    NotesMemo->setReadOnly(true);
    // Called directly because the selection signal was suppressed above; without it the editor
    // would keep the old page's text.
    showPage();
    updateButtons();
}

// Loads the selected page into the editor. With no selection the editor is emptied and m_shownId
// becomes -1, which makes SavePendingNotes do nothing.
void TNotesPage::showPage()
{
    const qint64 id = currentId();
    m_shownId = id;
    QString text;
    tdb::Database* db = SidePageDatabase();
    if (id >= 0 && db)
        text = Text(db->ScalarValue(QStringLiteral("select NOTES from tblNotes where NOTES_ID = ?"),
                                    tdb::Params::Positional({id})));
    const bool readOnly = NotesMemo->isReadOnly();
    NotesMemo->setPlainText(text);
    // Text just loaded must not count as typed, or the next loss of focus would write it back and
    // rebuild the combined notes for nothing.
    NotesMemo->document()->setModified(false);
    NotesMemo->setReadOnly(readOnly);
    m_titleChanged = false;
}

void TNotesPage::updateButtons()
{
    const bool has = !m_ids.isEmpty();
    // Adding needs only an asset and a database, while editing and deleting need at least one
    // page.
    btnAddNewNotesPage->setEnabled(!m_assetID.isEmpty() && SidePageDatabase());
    btnEditSelectedPage->setEnabled(has);
    btnDeleteSelectedPage->setEnabled(btnEditSelectedPage->isEnabled());
}

// Inserts a page for the shown asset, reloads the list with it selected and unlocks the editor.
// Returns false without a message when there is no notes table or no asset, and with one when the
// database throws.
bool TNotesPage::AddNotesPage(const QString& title, const QString& text)
{
    tdb::Database* db = SidePageDatabase();
    if (!NotesTable(db) || m_assetID.isEmpty())
        return false;
    // The reload below discards the editor's contents, so changes to the page now shown are stored
    // first.
    SavePendingNotes();
    const QString t = title.isEmpty() ? QStringLiteral("Imported Page") : title;
    try {
        db->Execute(QStringLiteral("insert into tblNotes (ASSET_ID, TITLE, NOTES) values (?, ?, ?)"),
                    tdb::Params::Positional({m_assetID.left(kAssetIDSize), t.left(kTitleSize), text}));
        // Read straight after the insert, before another insert on this connection could change
        // it.
        const qint64 id = db->LastInsertRowId();
        reload(id);
    } catch (const std::exception& e) {
        const QString message = QString::fromStdString(e.what());
        WriteLog(QStringLiteral("TNewMain.AddNotesPage ERROR : ") + message);
        ShowAppMessage(message, MB_ICONERROR, true);
        return false;
    }
    if (CopyAllNotesToAssets)
        CopyAllNotesToAssets(m_assetID);
    // Comes after reload, which locks the editor.
    NotesMemo->setReadOnly(false);
    return true;
}

void TNotesPage::btnAddNewNotesPageClick()
{
    QString title;
    if (!MessageService().InputQuery(QStringLiteral("Add New Page"), QStringLiteral("New Page Title"), title, false))
        return;
    // A title of blanks trims to an empty one, so AddNotesPage stores it as "Imported Page".
    AddNotesPage(title.trimmed());
    updateButtons();
}

void TNotesPage::btnEditSelectedPageClick()
{
    const int row = RzDBGrid2->currentRow();
    if (m_ids.isEmpty() || row < 0)
        return;
    QString title = RzDBGrid2->item(row, 0)->text();
    if (!MessageService().InputQuery(QStringLiteral("Edit Selected Page"), QStringLiteral("Edit Page Title"), title,
                                     false))
        return;
    // The title is stored at once: the text editor taking the focus from the list would
    // otherwise store it and lock the text again before anything was typed.
    m_pendingTitle = title.left(kTitleSize);
    // This flag also reports the outcome: SavePendingNotes clears it only after a successful
    // store, so finding it still set below means the title was not written. Text typed but not yet
    // stored goes along in the same call.
    m_titleChanged = true;
    SavePendingNotes();
    if (m_titleChanged)
        return;  // not stored: the message was shown
    RzDBGrid2->item(row, 0)->setText(m_pendingTitle);
    // The save has just locked the editor, so unlocking must follow it. Moving the focus then
    // triggers another save, which finds nothing pending and returns before it could lock the text
    // again.
    NotesMemo->setReadOnly(false);
    NotesMemo->setFocus();
}

// Deletes the selected page after a confirmation. If it was the asset's last page, the combined
// notes in tblAssets are emptied here as well.
void TNotesPage::btnDeleteSelectedPageClick()
{
    const qint64 id = currentId();
    tdb::Database* db = SidePageDatabase();
    if (id < 0 || !db)
        return;
    if (ShowMessageDlg(QStringLiteral("Are you sure you want to permanently delete the selected page?"),
                       TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    try {
        db->Execute(QStringLiteral("delete from tblNotes where NOTES_ID = ?"), tdb::Params::Positional({id}));
        // The notes synchronisation composes only assets that have pages: the last
        // page's text must not stay behind in the asset's combined notes.
        if (db->ScalarValue(QStringLiteral("select count(*) from tblNotes where ASSET_ID = ? collate nocase"),
                            tdb::Params::Positional({m_assetID}))
                .toInt() == 0)
            db->Execute(QStringLiteral("update tblAssets set Notes = '', NOTES_SHORT = '' where ASSET_ID = ? "
                                       "collate nocase"),
                        tdb::Params::Positional({m_assetID}));
    } catch (const std::exception& e) {
        const QString message = QString::fromStdString(e.what());
        WriteLog(QStringLiteral("TNewMain.btnDeleteSelectedPageClick ERROR : ") + message);
        ShowAppMessage(message, MB_ICONERROR, true);
        return;
    }
    // Whatever was pending belonged to the deleted page, so it is dropped instead of being saved
    // to an id that no longer exists.
    m_titleChanged = false;
    NotesMemo->document()->setModified(false);
    reload(-1);
    if (CopyAllNotesToAssets)
        CopyAllNotesToAssets(m_assetID);
}

void TNotesPage::SavePendingNotes()
{
    // Uses the page in the editor, not the list's selection: when the row changes, the selection
    // has already moved while the editor still holds the previous page.
    const qint64 id = m_shownId;
    tdb::Database* db = SidePageDatabase();
    const bool textChanged = NotesMemo->document()->isModified();
    if (id < 0 || !db || (!textChanged && !m_titleChanged))
        return;
    try {
        // Title and text are separate updates, and both flags are cleared only after both succeed.
        // If the text fails after the title was written, the next attempt writes the same title
        // again, which changes nothing.
        if (m_titleChanged)
            db->Execute(QStringLiteral("update tblNotes set TITLE = ? where NOTES_ID = ?"),
                        tdb::Params::Positional({m_pendingTitle, id}));
        if (textChanged)
            db->Execute(QStringLiteral("update tblNotes set NOTES = ? where NOTES_ID = ?"),
                        tdb::Params::Positional({NotesMemo->toPlainText(), id}));
    } catch (const std::exception& e) {
        // The text stays in the editor, still editable, so nothing typed is lost.
        const QString message = QString::fromStdString(e.what());
        WriteLog(QStringLiteral("TNewMain.SavePendingNotes ERROR : ") + message);
        ShowAppMessage(message, MB_ICONERROR, true);
        return;
    }
    m_titleChanged = false;
    NotesMemo->document()->setModified(false);
    // Locks the page after a save, so further typing needs Edit Selected Page again. The early
    // return above leaves the lock as it is when nothing was pending.
    NotesMemo->setReadOnly(true);
    if (CopyAllNotesToAssets)
        CopyAllNotesToAssets(m_assetID);
}

bool TNotesPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && (watched == NotesMemo || watched == RzDBGrid2)) {
        SavePendingNotes();
    }
    // The event is passed on, not consumed, so the widgets still do their own focus handling.
    return QWidget::eventFilter(watched, event);
}
