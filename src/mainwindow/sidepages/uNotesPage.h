#pragma once
// The "&Notes" page: the current asset's titled notes pages, a list of titles and the
// chosen page's text, with add, retitle and delete. A stored change rebuilds the
// asset's combined notes text, which the asset grid shows.
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TTaskStrip;

class TNotesPage : public QWidget
{
    Q_OBJECT
public:
    explicit TNotesPage(QWidget* parent = nullptr);

    // The asset whose pages are shown (the main grid's current asset).
    std::function<QString()> CurrentAssetID;
    // Rebuilds the asset's combined notes (the main window's notes synchronisation).
    std::function<void(const QString& assetID)> CopyAllNotesToAssets;

    // Shows the pages of the current asset (the page's show event).
    void LoadForAsset();
    // Appends a page for the current asset ("Imported Page" when the title is empty),
    // with the text when one is given, stores it and makes the text editable.
    bool AddNotesPage(const QString& title, const QString& text = QString());
    // Stores a pending change of the chosen page (text or title).
    void SavePendingNotes();

    void btnAddNewNotesPageClick();
    void btnEditSelectedPageClick();
    void btnDeleteSelectedPageClick();

    QString AssetID() const { return m_assetID; }
    // The stored page ids in list order.
    QList<qint64> PageIds() const { return m_ids; }
    TTaskStrip* TaskStrip() const { return m_strip; }

    QTableWidget* RzDBGrid2 = nullptr;
    QPlainTextEdit* NotesMemo = nullptr;
    QPushButton* btnAddNewNotesPage = nullptr;
    QPushButton* btnEditSelectedPage = nullptr;
    QPushButton* btnDeleteSelectedPage = nullptr;
    QLabel* lblAssetID = nullptr;
    QLabel* lblDescription = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reload(qint64 selectId);
    void showPage();
    void updateButtons();
    qint64 currentId() const;

    QString m_assetID;
    QList<qint64> m_ids;
    qint64 m_shownId = -1;   // the page in the editor
    QString m_pendingTitle;   // a retitle not stored yet
    bool m_titleChanged = false;
    bool m_loading = false;
    TTaskStrip* m_strip = nullptr;
};
