/*
 * Keeps an ordered list of file links for each asset and shows it as a page of thumbnails that can
 * be opened, moved, captioned, removed or dropped in. The list lives as name=value text in
 * tblLinks; TLinkList turns it into entries and back. LoadThumbs reads it for the current asset
 * and fills m_thumbs and m_model row for row, and each thumb's OID remembers its place in the
 * stored list. Edits read the stored text again, change the entries and write the whole text back,
 * and adding, moving and removing then reload the page. UpdateCabinetControls sets the buttons
 * from the selection.
 */
#include "uFileCabinet.h"

#include "uTaskStrip.h"

#include "app/uConstants.h"
#include "platform/data/Database.h"
#include "store/Logs.h"
#include "store/uMiscUtils.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace {

// The file-name part of a stored path (either separator).
QString FileNamePart(const QString& path)
{
    // The later of the two separators decides, so mixed paths work: in "C:\docs/a.png" they stand
    // at 2 and 7, and the part from 8 on is "a.png". With neither present both searches give -1,
    // and the whole text is returned.
    const int cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// A failing existence test counts as missing.
bool FileThere(const QString& path)
{
    if (path.trimmed().isEmpty())
        return false;
    try {
        return QFileInfo::exists(path);
    } catch (...) {
        return false;
    }
}

} // namespace

// ---- the stored list

TLinkList TLinkList::Parse(const QString& text)
{
    TLinkList list;
    if (text.trimmed().isEmpty())
        return list;
    // Names are matched without regard to case; the first line of a name wins.
    QHash<QString, QString> values;
    // An ordered map, so the entries come out by ascending number whatever order the lines have in
    // the text.
    std::map<int, bool> numbers;
    const QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        // A line without "=" or with nothing before it is skipped. Only the first "=" separates,
        // so a path or caption may contain further ones.
        if (eq <= 0)
            continue;
        const QString name = line.left(eq).trimmed().toLower();
        if (values.contains(name))
            continue;
        values.insert(name, line.mid(eq + 1));
        if (name.startsWith(QLatin1String("file"))) {
            bool ok = false;
            const int n = name.mid(4).toInt(&ok);
            // Only the plain decimal form counts: "file1" is accepted, while "file01" and "file+1"
            // are not, because the desc and link keys are later looked up by the number written
            // back as text.
            if (ok && n >= 0 && QString::number(n) == name.mid(4))
                numbers[n] = true;
        }
    }
    // Every entry with a file is kept, but shown counts only those before the first break in the
    // numbering. With file0, file2 and file3, number 2 meets expected 1, so the gap is set: three
    // entries result and shown is 1. The shown entries are therefore always the first ones in the
    // list.
    int expected = 0;
    bool gap = false;
    for (const auto& [n, unused] : numbers) {
        (void)unused;
        const QString key = QString::number(n);
        TLinkEntry e{values.value(QStringLiteral("file") + key), values.value(QStringLiteral("link") + key),
                     values.value(QStringLiteral("desc") + key)};
        // An entry without a path is dropped and also counts as a gap, so the items after it are
        // kept but not shown.
        if (e.file.isEmpty()) {
            gap = true;
            continue;
        }
        if (n != expected)
            gap = true;
        if (!gap)
            ++list.shown;
        ++expected;
        list.entries.push_back(e);
    }
    return list;
}

// Numbers the entries again from 0, so writing a list closes its gaps and entries that were hidden
// behind one become visible at the next load. Empty captions and links get no line, and an empty
// list gives a null string.
QString TLinkList::Text() const
{
    QStringList lines;
    for (size_t i = 0; i < entries.size(); ++i) {
        const QString n = QString::number(i);
        lines << QStringLiteral("file") + n + QLatin1Char('=') + entries[i].file;
        if (!entries[i].desc.isEmpty())
            lines << QStringLiteral("desc") + n + QLatin1Char('=') + entries[i].desc;
        if (!entries[i].link.isEmpty())
            lines << QStringLiteral("link") + n + QLatin1Char('=') + entries[i].link;
    }
    return lines.isEmpty() ? QString() : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// ---- the page

TFileCabinet::TFileCabinet(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FileCabinetPage"));
    auto* box = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    lblAssetID = new QLabel(QStringLiteral("Asset ID: "), this);
    lblAssetID->setObjectName(QStringLiteral("lblCabAssetID"));
    lblDescription = new QLabel(QStringLiteral("Description: "), this);
    lblDescription->setObjectName(QStringLiteral("lblCabDescription"));
    head->addWidget(lblAssetID);
    head->addSpacing(24);
    head->addWidget(lblDescription, 1);
    m_strip = new TTaskStrip(4, this);
    head->addWidget(m_strip);
    box->addLayout(head);

    m_model = new QStandardItemModel(this);
    ThumbList = new QListView(this);
    ThumbList->setObjectName(QStringLiteral("ThumbList"));
    ThumbList->setModel(m_model);
    ThumbList->setViewMode(QListView::IconMode);
    ThumbList->setIconSize(QSize(kThumbSize, kThumbSize));
    ThumbList->setGridSize(QSize(kThumbSize + 24, kThumbSize + 44));
    ThumbList->setResizeMode(QListView::Adjust);
    ThumbList->setMovement(QListView::Static);
    ThumbList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ThumbList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ThumbList->setWordWrap(true);
    ThumbList->setContextMenuPolicy(Qt::CustomContextMenu);
    box->addWidget(ThumbList, 1);

    auto* strip = new QHBoxLayout;
    // Creates a button, stores it in the given member and appends it to the bottom row, so the
    // order of the calls below is the order on screen.
    auto button = [&](QPushButton*& b, const char* name, const QString& text, const QString& hint = QString()) {
        b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        strip->addWidget(b);
    };
    button(btnAddLink, "btnAddLink", QStringLiteral("Add Images"));
    button(btnAddFile, "btnAddFile", QStringLiteral("Add Files"));
    button(btnLeft, "btnLeft", QString(), QStringLiteral("Move Left"));
    button(btnMoveUp, "btnMoveUp", QString(), QStringLiteral("Move Up"));
    button(btnMoveDown, "btnMoveDown", QString(), QStringLiteral("Move Down"));
    button(btnRight, "btnRight", QString(), QStringLiteral("Move Right"));
    btnLeft->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    btnMoveUp->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    btnMoveDown->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    btnRight->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    button(btnDelLink, "btnDelLink", QStringLiteral("Remove"));
    strip->addWidget(new QLabel(QStringLiteral("Link Caption:"), this));
    edLinkDesc = new QLineEdit(this);
    edLinkDesc->setObjectName(QStringLiteral("edLinkDesc"));
    strip->addWidget(edLinkDesc, 1);
    box->addLayout(strip);

    FileCabNonPopup = new QMenu(this);
    FileCabNonPopup->setObjectName(QStringLiteral("FileCabNonPopup"));
    connect(FileCabNonPopup->addAction(QStringLiteral("Add Image Links")), &QAction::triggered, this,
            [this] { btnAddLinkClick(false); });
    connect(FileCabNonPopup->addAction(QStringLiteral("Add File Links")), &QAction::triggered, this,
            [this] { btnAddLinkClick(true); });
    FileCabSelPopup = new QMenu(this);
    FileCabSelPopup->setObjectName(QStringLiteral("FileCabSelPopup"));
    QAction* open = FileCabSelPopup->addAction(QStringLiteral("Open"));
    FileCabSelPopup->setDefaultAction(open);
    connect(open, &QAction::triggered, this, [this] { ThumbListDblClick(); });
    connect(FileCabSelPopup->addAction(QStringLiteral("Move Left")), &QAction::triggered, this,
            [this] { MoveThumb(-SideStep()); });
    connect(FileCabSelPopup->addAction(QStringLiteral("Move Up")), &QAction::triggered, this, [this] { MoveThumb(-1); });
    connect(FileCabSelPopup->addAction(QStringLiteral("Move Down")), &QAction::triggered, this, [this] { MoveThumb(1); });
    connect(FileCabSelPopup->addAction(QStringLiteral("Move Right")), &QAction::triggered, this,
            [this] { MoveThumb(SideStep()); });
    connect(FileCabSelPopup->addAction(QStringLiteral("Remove")), &QAction::triggered, this, [this] { btnDelLinkClick(); });

    connect(btnAddLink, &QPushButton::clicked, this, [this] { btnAddLinkClick(false); });
    connect(btnAddFile, &QPushButton::clicked, this, [this] { btnAddLinkClick(true); });
    connect(btnDelLink, &QPushButton::clicked, this, [this] { btnDelLinkClick(); });
    connect(btnMoveUp, &QPushButton::clicked, this, [this] { MoveThumb(-1); });
    connect(btnMoveDown, &QPushButton::clicked, this, [this] { MoveThumb(1); });
    connect(btnLeft, &QPushButton::clicked, this, [this] { MoveThumb(-SideStep()); });
    connect(btnRight, &QPushButton::clicked, this, [this] { MoveThumb(SideStep()); });
    connect(edLinkDesc, &QLineEdit::editingFinished, this, [this] { edLinkDescExit(); });
    connect(ThumbList, &QListView::doubleClicked, this, [this] { ThumbListDblClick(); });
    // The selection model exists only once setModel has run, and setModel would replace it. Later
    // loads therefore clear and refill the same model, which keeps this connection alive.
    connect(ThumbList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateCabinetControls(-1); });
    connect(ThumbList, &QListView::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex at = ThumbList->indexAt(pos);
        if (!at.isValid()) {
            FileCabNonPopup->popup(ThumbList->viewport()->mapToGlobal(pos));
            return;
        }
        // A right click reduces the selection to the item under the pointer before the menu opens,
        // so Remove cannot take other items along and the Move commands get the single selection
        // they need.
        SelectThumb(at.row());
        FileCabSelPopup->popup(ThumbList->viewport()->mapToGlobal(pos));
    });

    // The default file choosers. An empty result means that the user cancelled, and
    // btnAddLinkClick then does nothing.
    OpenDialog = [this](bool files) {
        return files ? QFileDialog::getOpenFileNames(this, QStringLiteral("Add file links..."), QString(),
                                                     QStringLiteral("All Files (*)"))
                     : QFileDialog::getOpenFileNames(
                           this, QStringLiteral("Add image links..."), QString(),
                           QStringLiteral("Pictures (*.png *.jpg *.jpeg *.gif *.bmp *.ico *.tif *.tiff *.svg *.webp);;"
                                          "All Files (*)"));
    };
    setAcceptDrops(true);
    // The page filters its own events, so a drop on it takes the same path through eventFilter as
    // a drop on a window given to InstallDropTarget.
    installEventFilter(this);
    // Nothing can be used until LoadThumbs finds both a database and an asset.
    setEnabledAll(false);
    btnAddLink->setEnabled(false);
    btnAddFile->setEnabled(false);
}

QIcon TFileCabinet::MissingFileIcon()
{
    QPixmap pm(kThumbSize, kThumbSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The coordinates are fixed and not derived from kThumbSize: the sheet reaches x = 122 and y =
    // 138, so a change of the thumbnail size needs new values here.
    const QRectF page(28, 12, 94, 126);
    p.setPen(QPen(QColor(120, 120, 120), 2));
    p.setBrush(QColor(245, 245, 245));
    p.drawRect(page);
    p.setPen(QPen(QColor(200, 40, 40), 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(50, 46), QPointF(100, 104));
    p.drawLine(QPointF(100, 46), QPointF(50, 104));
    p.end();
    return QIcon(pm);
}

void TFileCabinet::status(const QString& text)
{
    if (StatusText)
        StatusText(text);
}

// Gives a null string when there is no database, no asset ID or no tblLinks table, and Parse turns
// that into an empty list. The ID is matched without regard to case.
QString TFileCabinet::StoredLinks(const QString& assetID)
{
    tdb::Database* db = SidePageDatabase();
    if (!db || assetID.isEmpty() || !db->TableExists(QStringLiteral("tblLinks")))
        return QString();
    const QVariant v = db->ScalarValue(QStringLiteral("select Links from tblLinks where ASSET_ID = ? collate nocase"),
                                       tdb::Params::Positional({assetID}));
    // The column can hold the text as a blob as well as a string; a blob is read as UTF-8.
    return v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
}

// Replaces the asset's whole list, so callers must pass every entry they want to keep, the hidden
// ones included. On false the callers return at once and leave the page as it was; a database
// error has then already been logged and shown.
bool TFileCabinet::store(const QString& assetID, const TLinkList& list)
{
    tdb::Database* db = SidePageDatabase();
    if (!db || assetID.isEmpty())
        return false;
    try {
        const bool has = db->ScalarValue(QStringLiteral("select count(*) from tblLinks where ASSET_ID = ? collate nocase"),
                                         tdb::Params::Positional({assetID}))
                             .toInt() > 0;
        if (has)
            db->Execute(QStringLiteral("update tblLinks set Links = ? where ASSET_ID = ? collate nocase"),
                        tdb::Params::Positional({list.Text(), assetID}));
        else
            db->Execute(QStringLiteral("insert into tblLinks (ASSET_ID, Links) values (?, ?)"),
                        tdb::Params::Positional({assetID.left(10), list.Text()}));
    } catch (const std::exception& e) {
        const QString message = QString::fromStdString(e.what());
        WriteLog(QStringLiteral("TNewMain.FileCabinet ERROR : ") + message);
        ShowAppMessage(message, MB_ICONERROR, true);
        return false;
    }
    return true;
}

// The argument reaches the list alone. The two Add buttons are not touched here, which is why
// clearList and LoadThumbs set them separately.
void TFileCabinet::setEnabledAll(bool on)
{
    ThumbList->setEnabled(on);
    for (QWidget* w : {static_cast<QWidget*>(btnLeft), static_cast<QWidget*>(btnMoveUp),
                       static_cast<QWidget*>(btnMoveDown), static_cast<QWidget*>(btnRight),
                       static_cast<QWidget*>(btnDelLink), static_cast<QWidget*>(edLinkDesc)})
        w->setEnabled(false);  // they follow the selection (UpdateCabinetControls)
}

// Empties m_thumbs and the model together, since a row number is used as an index into both.
// Clearing the model resets the selection without a selectionChanged signal, so the controls are
// switched off here directly.
void TFileCabinet::clearList()
{
    m_thumbs.clear();
    m_model->clear();
    setEnabledAll(false);
    btnAddLink->setEnabled(false);
    btnAddFile->setEnabled(false);
    edLinkDesc->clear();
}

void TFileCabinet::FileCabShow()
{
    // Always read again: another company file can have an asset of the same ID, and the
    // warranty buttons may have added items while another page was in front.
    LoadThumbs();
}

// Rebuilds the page from the database. The labels and the task strip are updated even without an
// asset, but the list and the Add buttons then stay disabled.
void TFileCabinet::LoadThumbs()
{
    const QString id = CurrentAssetID ? CurrentAssetID() : QString();
    tdb::Database* db = SidePageDatabase();
    clearList();
    // Remembers whose items are on the page. Moving, removing and captioning write to this ID,
    // while AddLinks asks for the current asset again.
    m_LastThumbAID = id;
    QString description;
    if (db && !id.isEmpty())
        description = db->ScalarValue(QStringLiteral("select DESCRIPT from tblAssets where ASSET_ID = ? collate nocase"),
                                      tdb::Params::Positional({id}))
                          .toString();
    lblAssetID->setText(QStringLiteral("Asset ID: ") + id);
    lblDescription->setText(QStringLiteral("Description: ") + description);
    m_strip->LoadForAsset(id);
    if (!db || id.isEmpty())
        return;
    const TLinkList list = TLinkList::Parse(StoredLinks(id));
    for (int i = 0; i < list.shown; ++i) {
        const TLinkEntry& e = list.entries[size_t(i)];
        TThumbInfo info;
        // The position in the stored list. The shown entries are its first ones, so the loop index
        // serves directly, and rewrite and edLinkDescExit use it to find the entry behind a thumb.
        info.OID = quint32(i);
        info.Filename = e.file;
        info.Link = e.link;
        status(QStringLiteral("Loading ") + info.Filename);
        bool found = FileThere(info.Filename);
        if (!found && !info.Link.isEmpty()) {
            status(QStringLiteral("Loading ") + info.Link);
            if (FileThere(info.Link)) {
                // The item opens through its alternative path; the stored list keeps both.
                std::swap(info.Filename, info.Link);
                found = true;
            }
        }
        info.Exists = found;
        // A found file without a caption shows its file name. A missing one shows its stored name
        // instead of its caption: "C:\docs\a.png" becomes "Missing: a.png".
        info.Desc = found ? (e.desc.isEmpty() ? FileNamePart(info.Filename) : e.desc)
                          : QStringLiteral("Missing: ") + FileNamePart(e.file);
        addThumbnail(info);
    }
    status(QString());
    // The list must be enabled before UpdateCabinetControls runs, because that method returns at
    // once while the list is disabled.
    ThumbList->setEnabled(true);
    btnAddLink->setEnabled(true);
    btnAddFile->setEnabled(true);
    UpdateCabinetControls(-1);
}

// Takes the info by value because it completes it with the picture size, or clears IsImage, before
// storing it.
void TFileCabinet::addThumbnail(TThumbInfo info)
{
    QIcon icon;
    if (!info.Exists) {
        icon = MissingFileIcon();
    } else {
        if (info.IsImage) {
            QImageReader reader(info.Filename);
            reader.setAutoTransform(true);
            const QSize size = reader.size();
            if (reader.canRead()) {
                if (size.isValid()) {
                    info.Width = quint32(size.width());
                    info.Height = quint32(size.height());
                    // Only larger pictures are scaled, so small ones are not blown up. The scaled
                    // size must be set before read(), while Width and Height keep the size of the
                    // original: 4000 x 3000 is recorded as such but drawn kThumbSize wide and
                    // three quarters of that high.
                    if (size.width() > kThumbSize || size.height() > kThumbSize)
                        reader.setScaledSize(size.scaled(kThumbSize, kThumbSize, Qt::KeepAspectRatio));
                }
                const QImage image = reader.read();
                if (!image.isNull()) {
                    // Some formats do not tell their size in advance; it is then taken from the
                    // decoded picture, which was read unscaled.
                    if (!size.isValid()) {
                        info.Width = quint32(image.width());
                        info.Height = quint32(image.height());
                    }
                    icon = QIcon(QPixmap::fromImage(image));
                }
            }
        }
        if (icon.isNull()) {
            // Not a picture, or one that does not load: the file's icon.
            info.IsImage = false;
            info.Width = info.Height = 0;
            icon = QFileIconProvider().icon(QFileInfo(info.Filename));
        }
    }
    auto* item = new QStandardItem(icon, info.Desc);
    item->setToolTip(info.Filename);
    item->setEditable(false);
    m_model->appendRow(item);
    // The model row and this element are added as a pair, so that row n of the list is always
    // m_thumbs[n].
    m_thumbs.push_back(info);
}

// Appends the paths to the current asset's stored list and selects the first new item. Paths are
// not compared with those already stored, so adding a file twice gives two items.
void TFileCabinet::AddLinks(const QStringList& files)
{
    const QString id = CurrentAssetID ? CurrentAssetID() : QString();
    if (!SidePageDatabase() || id.isEmpty() || files.isEmpty())
        return;
    // New items follow every stored item of the asset, whatever the list shows now.
    TLinkList list = TLinkList::Parse(StoredLinks(id));
    for (const QString& path : files) {
        TLinkEntry e;
        e.file = path;
        int code = -1;
        QString universal;
        GetUniversalName(path, code, universal);
        // A universal name that differs from the chosen path is stored as the alternative, which
        // LoadThumbs tries when the path itself is not found.
        if (code == 0 && !universal.isEmpty() && universal != path)
            e.link = universal;
        list.entries.push_back(e);
    }
    list.shown = int(list.entries.size());
    // The row of the first new item: five stored entries and two new ones make seven, so it is row
    // 5.
    const int first = int(list.entries.size()) - int(files.size());
    if (!store(id, list))
        return;
    // The page is reloaded if it holds this asset or is in view; otherwise FileCabShow reads the
    // new items when the page is next shown.
    if (m_LastThumbAID.compare(id, Qt::CaseInsensitive) == 0 || isVisible()) {
        LoadThumbs();
        // The limit keeps the row inside the list if fewer items are shown than were stored. An
        // empty list gives -1, which selects nothing.
        SelectThumb(std::min<int>(first, int(m_thumbs.size()) - 1));
    }
}

void TFileCabinet::btnAddLinkClick(bool files)
{
    if (!OpenDialog)
        return;
    const QStringList chosen = OpenDialog(files);
    if (!chosen.isEmpty())
        AddLinks(chosen);
}

QList<int> TFileCabinet::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& i : ThumbList->selectionModel()->selectedIndexes())
        rows << i.row();
    // The selection model gives no useful order, for instance after Ctrl+clicks, so the rows are
    // sorted into list order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TFileCabinet::ThumbListDblClick()
{
    // Each selected item whose file exists opens with the desktop, in list order; the
    // opener refuses programs and launchers with its message.
    for (int row : selectedRows()) {
        const TThumbInfo& t = m_thumbs[size_t(row)];
        // Tested again at this moment, since t.Exists only tells what the last load found.
        if (FileThere(t.Filename))
            ShellOpenFile(t.Filename);
    }
}

// Stores the shown items in the sequence given by order, which holds current row numbers; a row
// left out of it is removed. With a and b shown and d behind a gap, order {1} stores b and then d,
// and d is shown from then on because Text numbers without gaps.
void TFileCabinet::rewrite(const std::vector<int>& order, int select)
{
    const QString id = m_LastThumbAID;
    TLinkList stored = TLinkList::Parse(StoredLinks(id));
    TLinkList next;
    for (int row : order) {
        const quint32 oid = m_thumbs[size_t(row)].OID;
        // The text was read again after the page was loaded, so an item beyond the end of a list
        // that has since become shorter is skipped.
        if (oid < stored.entries.size())
            next.entries.push_back(stored.entries[oid]);
    }
    // Stored items that were not shown (after a gap) are kept, after the shown ones.
    for (size_t i = size_t(std::max(stored.shown, 0)); i < stored.entries.size(); ++i)
        next.entries.push_back(stored.entries[i]);
    if (!store(id, next))
        return;
    // The OIDs on the page refer to the old order, so everything is loaded again before a row is
    // selected.
    LoadThumbs();
    if (select >= 0 && select < int(m_thumbs.size()))
        SelectThumb(select);
    else
        UpdateCabinetControls(-1);
}

// Removes the links only; the files themselves are not touched. The order passed on consists of
// the rows that were not selected, and no item is selected afterwards.
void TFileCabinet::btnDelLinkClick()
{
    const QList<int> rows = selectedRows();
    if (m_thumbs.empty() || rows.isEmpty() || StoredLinks(m_LastThumbAID).isNull()) {
        UpdateCabinetControls(-1);
        return;
    }
    std::vector<int> order;
    for (int i = 0; i < int(m_thumbs.size()); ++i)
        if (!rows.contains(i))
            order.push_back(i);
    rewrite(order, -1);
}

// The number of whole thumbnail heights that fit into the list: a list three and a half thumbs
// high gives 3. At least 1 is returned, so that a very low list still moves the item.
int TFileCabinet::SideStep() const
{
    return std::max(1, ThumbList->height() / kThumbSize);
}

// Moves the one selected item by delta places. A target outside the list cancels the move and is
// not cut to the nearest end: row 1 with a step of -3 stays where it is.
void TFileCabinet::MoveThumb(int delta)
{
    const QList<int> rows = selectedRows();
    if (m_thumbs.empty() || rows.size() != 1)
        return;
    const int from = rows.first();
    const int target = from + delta;
    if (target < 0 || target >= int(m_thumbs.size()))
        return;
    std::vector<int> order;
    for (int i = 0; i < int(m_thumbs.size()); ++i)
        order.push_back(i);
    const int moved = order[size_t(from)];
    // Taking the item out first makes target its final row. With five items, from 1 and target 3,
    // the order goes from 0 1 2 3 4 to 0 2 3 4 and then to 0 2 3 1 4.
    order.erase(order.begin() + from);
    order.insert(order.begin() + target, moved);
    rewrite(order, target);
}

// Runs on Enter and whenever the caption box loses the focus, so it often finds nothing changed.
// An empty text is ignored and the old caption stays.
void TFileCabinet::edLinkDescExit()
{
    const QList<int> rows = selectedRows();
    const QString text = edLinkDesc->text();
    if (m_thumbs.empty() || rows.size() != 1 || text.isEmpty())
        return;
    TThumbInfo& t = m_thumbs[size_t(rows.first())];
    // A caption changed only in letter case is no change.
    const QString shown = t.Desc.isEmpty() ? t.Filename : t.Desc;
    // The comparison is with the caption on screen, so a default file name or a "Missing: " text
    // is not stored as a caption merely because the user passed through the box.
    if (text.compare(shown, Qt::CaseInsensitive) == 0)
        return;
    TLinkList stored = TLinkList::Parse(StoredLinks(m_LastThumbAID));
    if (t.OID >= stored.entries.size())
        return;
    stored.entries[t.OID].desc = text;
    const int row = rows.first();
    if (!store(m_LastThumbAID, stored))
        return;
    // No reload is needed: the stored order has not changed, so the OIDs on the page still fit and
    // only this one text is updated.
    t.Desc = text;
    m_model->item(row)->setText(text);
}

// Selects a single row; an index outside the list only clears the selection.
void TFileCabinet::SelectThumb(int index)
{
    ThumbList->selectionModel()->clearSelection();
    if (index >= 0 && index < m_model->rowCount()) {
        const QModelIndex i = m_model->index(index, 0);
        ThumbList->selectionModel()->select(i, QItemSelectionModel::Select);
        // Moves the keyboard position to the item without altering the selection just made.
        ThumbList->selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
    }
    UpdateCabinetControls(index);
}

// An index of -1 means that the row is taken from the selection. Moving and captioning need
// exactly one selected item, while Remove accepts several.
void TFileCabinet::UpdateCabinetControls(int index)
{
    if (!ThumbList->isEnabled())
        return;
    const QList<int> rows = selectedRows();
    const int count = int(m_thumbs.size());
    const bool one = count > 0 && rows.size() == 1;
    edLinkDesc->setEnabled(one);
    if (one && index == -1)
        index = rows.first();
    btnDelLink->setEnabled(count > 0 && !rows.isEmpty());
    btnMoveUp->setEnabled(one && index > 0);
    btnMoveDown->setEnabled(one && index < count - 1);
    btnLeft->setEnabled(btnMoveUp->isEnabled());
    btnRight->setEnabled(btnMoveDown->isEnabled());
    if (one && index >= 0 && index < count) {
        const TThumbInfo& t = m_thumbs[size_t(index)];
        // Setting the text from code does not raise editingFinished, so showing a caption never
        // leads to storing it.
        edLinkDesc->setText(t.Desc.isEmpty() ? t.Filename : t.Desc);
    } else {
        edLinkDesc->clear();
    }
}

void TFileCabinet::InstallDropTarget(QWidget* window)
{
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

bool TFileCabinet::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        // QDragEnterEvent derives from QDragMoveEvent, so this cast is right for both event types.
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (e->mimeData() && e->mimeData()->hasUrls()) {
            e->acceptProposedAction();
            return true;
        }
    } else if (event->type() == QEvent::Drop) {
        auto* e = static_cast<QDropEvent*>(event);
        QStringList files;
        if (e->mimeData())
            for (const QUrl& url : e->mimeData()->urls())
                if (url.isLocalFile() && !url.toLocalFile().trimmed().isEmpty())
                    files << url.toLocalFile().trimmed();
        // While dragging, any URL is accepted; only the drop looks for local files. A drop of web
        // addresses alone is left unhandled here and passed on.
        if (files.isEmpty())
            return false;
        e->acceptProposedAction();
        if (ActivatePage)
            ActivatePage();
        // The page is brought to the front and loaded before the files are added, so AddLinks
        // appends to the asset that is current after the switch and can select the new items.
        FileCabShow();
        AddLinks(files);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
