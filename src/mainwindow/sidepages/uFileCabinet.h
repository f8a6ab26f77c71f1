#pragma once
// The "File Ca&binet" page: for each asset an ordered list of links to files (photos,
// scanned invoices, warranty papers), shown as thumbnails with captions. Only paths are
// stored, in tblLinks as a name=value text ("file<i>", "link<i>", "desc<i>").
//
// What is stored and what is shown are kept apart: a caption "Missing: ..." or a path
// swapped for its alternative while loading is never written back, new items follow
// the stored ones, and a stored item that is not shown (after a gap in the numbers) is
// kept, after the shown ones, whenever the list is rewritten.
#include <QIcon>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QStandardItemModel;
class TTaskStrip;

// One stored item of an asset's list.
struct TLinkEntry
{
    QString file;   // "file<i>"
    QString link;   // "link<i>": the alternative path
    QString desc;   // "desc<i>": the stored caption (empty: none stored)
};

// The stored list of a Links text: the items in number order, the ones after a gap
// included; `shown` is how many come before the first gap.
struct TLinkList
{
    std::vector<TLinkEntry> entries;
    int shown = 0;
    static TLinkList Parse(const QString& text);
    // The text of the list numbered from 0 without gaps.
    QString Text() const;
};

// What an item of the thumbnail list carries besides its stored entry.
struct TThumbInfo
{
    quint32 OID = 0;      // the item's number in the stored list
    bool IsImage = true;
    quint32 Width = 0, Height = 0;
    QString Desc;         // the caption shown
    QString Filename;     // the path the item opens
    QString Link;         // the alternative path
    bool Exists = false;
};

class TFileCabinet : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kThumbSize = 150;

    explicit TFileCabinet(QWidget* parent = nullptr);

    // The asset whose items are shown (the main grid's current asset).
    std::function<QString()> CurrentAssetID;
    // The status line.
    std::function<void(const QString&)> StatusText;
    // Makes this page the active one (a drop on the main window).
    std::function<void()> ActivatePage;

    // The page's show event: loads the current asset's items when another asset is shown.
    void FileCabShow();
    // Fills the list with the current asset's items.
    void LoadThumbs();
    // Adds files to the current asset (the add buttons, dropped files, warranty buttons).
    void AddLinks(const QStringList& files);
    // Accepts files dropped on a window (the main window) as dropped on this page.
    void InstallDropTarget(QWidget* window);

    void btnAddLinkClick(bool files);
    void btnDelLinkClick();
    void ThumbListDblClick();
    void edLinkDescExit();
    void MoveThumb(int delta);
    void SelectThumb(int index);
    void UpdateCabinetControls(int index);
    int SideStep() const;

    // The items shown, in order.
    const std::vector<TThumbInfo>& Thumbs() const { return m_thumbs; }
    QString LastThumbAID() const { return m_LastThumbAID; }
    // The stored Links text of an asset (empty when it has no row).
    static QString StoredLinks(const QString& assetID);
    // The stock picture of a missing file.
    static QIcon MissingFileIcon();
    // The file dialog; replaceable for tests (files: all files, else pictures).
    std::function<QStringList(bool files)> OpenDialog;

    QListView* ThumbList = nullptr;
    QPushButton* btnAddLink = nullptr;
    QPushButton* btnAddFile = nullptr;
    QPushButton* btnLeft = nullptr;
    QPushButton* btnMoveUp = nullptr;
    QPushButton* btnMoveDown = nullptr;
    QPushButton* btnRight = nullptr;
    QPushButton* btnDelLink = nullptr;
    QLineEdit* edLinkDesc = nullptr;
    QLabel* lblAssetID = nullptr;
    QLabel* lblDescription = nullptr;
    QMenu* FileCabNonPopup = nullptr;
    QMenu* FileCabSelPopup = nullptr;
    TTaskStrip* TaskStrip() const { return m_strip; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clearList();
    void addThumbnail(TThumbInfo info);
    QList<int> selectedRows() const;
    void setEnabledAll(bool on);
    bool store(const QString& assetID, const TLinkList& list);
    void rewrite(const std::vector<int>& order, int select);
    void status(const QString& text);

    QString m_LastThumbAID;
    std::vector<TThumbInfo> m_thumbs;
    QStandardItemModel* m_model = nullptr;
    TTaskStrip* m_strip = nullptr;
};
