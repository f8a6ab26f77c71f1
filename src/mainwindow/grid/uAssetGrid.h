#pragma once
// The page "&Asset Listing" of the main window: the asset grid with its top panel
// (views, sub-totals, search, expand/collapse), its bottom toolbar (record count, the
// two filters and the two switches) and the layout tables of the company file that
// keep its current and saved views.
#include "platform/widgets/grid/GridView.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStandardItemModel;
class QTimer;
class QToolButton;
class TNewMain;
class TZelqData;

namespace tdb {
class DataSource;
}

// A combo box of checkable values, showing the checked values' short texts.
class TCheckCombo : public QWidget
{
    Q_OBJECT
public:
    explicit TCheckCombo(QWidget* parent = nullptr);
    void Clear();
    // Adds a value: its full text and the short text shown in the closed box.
    void AddItem(const QString& text, const QString& shortText);
    int Count() const;
    QString ItemText(int i) const;
    bool Checked(int i) const;
    void SetChecked(int i, bool on);
    QStringList CheckedTexts() const;
    QString DisplayText() const;
    void BeginUpdate() { ++m_updating; }
    void EndUpdate();
    int Tag = 0;   // 1: the checks changed since entering or the last apply
    QMenu* Menu() const { return m_menu; }

signals:
    void changed();    // a check changed (not while updating)
    void picked();     // the user checked or cleared a value in the list
    void closedUp();   // the drop-down closed
    void entered();
    void left();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshText();
    QToolButton* m_button = nullptr;
    QMenu* m_menu = nullptr;
    QStringList m_short;
    int m_updating = 0;
};

class TAssetGrid : public QWidget
{
    Q_OBJECT
public:
    explicit TAssetGrid(TNewMain& main, QWidget* parent = nullptr);
    ~TAssetGrid() override;

    tgrid::GridView* cxGrid() const { return m_cxGrid; }

    // ---- binding (the open road) and release (closing the file)
    // Binds the grid to the data module's asset query: its columns, display texts
    // and footer sums. Shows nothing until LoadGrid.
    void BindToAssets();
    // The grid's row source over the asset query of d (its columns as the query has them).
    static tgrid::GridSource AssetsGridSource(TZelqData& d);
    void Unbind();
    bool Bound() const;

    // ---- the selected asset
    QString SelectedAssetID() const;
    void SetSelectedAssetID(const QString& assetID);
    bool GotoAssetID(const QString& assetID);
    QModelIndex FindRowByKey(const QString& assetID, int level);
    void SetSeekAsset(const QString& assetID);
    void CorrectFocusedRecord();
    QString SeekAsset() const { return m_SeekAsset; }
    void cxFilterChanged();
    QString RecordCountText() const;

    // ---- columns
    void ApplyGridFormats();
    void ExpandAndFit(bool keepGroupState);
    static QString IndexSelEndOk(int index);   // the sort-field mapping (and clears sorting)
    QString ClearSortAndMap(int index);
    // Display text of the columns with their own rule; false keeps the normal text.
    bool DisplayText(int pos, int column, const QVariant& value, QString& text) const;

    // ---- search
    void btnedtFindClick();
    bool FindNextMatch();
    void CloseSearch();

    // ---- views (current and saved layouts)
    void LoadGrid(bool resetToDefaults);
    void Save1Column();
    bool ApplyView(const QString& viewID, bool reload);
    void SaveView(const QString& viewID, bool fromScreen);
    void GroupState(bool save);
    void RestoreSelectedRow();
    void cbViewChange();
    void cbViewSelEndOk();
    void ViewSelectTimer();
    int LastViewIdx() const;

    // ---- filters and sub-totals
    void LoadGridFilter();
    void cbIncDispClick(QObject* sender);
    void cbIncExpAssetsClick(QObject* sender);
    void edToExit(QObject* sender);
    void cbRangeSelEndOk(QObject* sender);
    void cbRangeMultiSelEndOk(QObject* sender);
    void cbGroupSelEndOk(QObject* sender);
    void GroupSelectTimer();
    void SaveGroupColumn(const QString& fieldName, int level, bool shown);
    void SaveMultiFilterHistory();

    // Hooks later parts fill: whether a view shows report columns that need current
    // figures, and the question that brings them up to date (true: go on).
    std::function<bool(const QString& viewID)> HasCalculatedColumns;
    std::function<bool()> CheckForReCalc;
    // The task marker's source: whether an asset has tasks (the task page fills it).
    std::function<bool(const QString& assetID)> AssetHasTasks;
    // A click on a cell: the notes pop-up's title and text, shown (true) or hidden
    // (the notes pop-up fills it), and a click on the task marker (the task page).
    std::function<void(const QString& title, const QString& notes, bool show)> ShowNotesPopup;
    std::function<void(const QString& assetID)> TaskMarkerClicked;
    void cxGridDBTableView1CellClick(const QModelIndex& index);

    // The Part's component names.
    QComboBox* cbView() const { return m_cbView; }
    QComboBox* cbGroup1() const { return m_cbGroup1; }
    QComboBox* cbGroup2() const { return m_cbGroup2; }
    QComboBox* cbRange() const { return m_cbRange; }
    QComboBox* cbRangeMulti() const { return m_cbRangeMulti; }
    TCheckCombo* cbMultiSel() const { return m_cbMultiSel; }
    QCheckBox* cbIncDisp() const { return m_cbIncDisp; }
    QCheckBox* cbIncExpAssets() const { return m_cbIncExpAssets; }
    QLineEdit* btnedtFind() const { return m_btnedtFind; }
    QLabel* lblTotRecs() const { return m_lblTotRecs; }
    QTimer* GroupSelect() const { return m_GroupSelect; }
    QTimer* ViewSelect() const { return m_ViewSelect; }
    QTimer* cxRecordFocus() const { return m_cxRecordFocus; }

    // ---- grid io
    // "Export to:" (mtbExport) and its menu pmExport: a menu item's tag is the format, which
    // the button then repeats; without a sender only the caption follows the saved format.
    void mtbExportClick(QObject* sender);
    QToolButton* mtbExport() const { return m_mtbExport; }
    // ---- end grid io

    // ---- grid config
    // "Customize View": the configuration dialog on the current layout; without a sender
    // (the view timer) the layout is only filed as a view. True when the dialog ended with OK.
    bool btnConfViewClick(QObject* sender);
    // "Re-order": the order of the saved views.
    void btnReorderClick();
    // "Add New" of cbView: a view imported from another company file, or a new one.
    void AddNewView();
    QPushButton* btnConfView() const { return m_btnConfView; }
    QPushButton* btnReorder() const { return m_btnReorder; }
    // ---- end grid config

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A double click on a data row: the main window shows the General page.
    void assetDoubleClicked();

private:
    void createTopPanel();
    void createBottomToolbar();
    bool companyOpen() const;
    bool dataActive() const;
    QString keyToAssetID(qint64 key) const;
    qint64 assetIDToKey(const QString& assetID) const;
    QString columnName(const QString& fieldName) const;   // grid column for a field ("" none)
    void buildGroupLists();
    void fillGroupCombo(QComboBox* combo, const QString& without);
    void fillRangeEditors(int pos, const QString& from, const QString& to);
    void fillMultiValues(bool withHistory);
    void writeExclusionRow(int fieldType, const QString& field);
    void setFieldModified();    // the field fGridModified, whatever has the focus
    void updateSummaries();
    void bestFitAll();
    void refillViewCombo();
    void runStandardViewPath(int position);
    bool guardedRun(const QString& where, const std::function<void()>& step);

    TNewMain& m_main;
    tgrid::GridView* m_cxGrid = nullptr;
    std::unique_ptr<tdb::DataSource> m_source;
    QString m_SeekAsset;
    QString m_searchText;   // the text qSearch was opened for
    int m_lastRange = -1;     // cbRange's tag
    int m_lastRangeMulti = -1; // cbRangeMulti's tag
    int m_groupTag = 0;       // GroupSelect's tag: 1 the first combo changed
    int m_targetView = -1;    // remembered target view ID of the view timer

    // top panel tbrGrid
    QWidget* m_tbrGrid = nullptr;
    QComboBox* m_cbView = nullptr;
    QPushButton* m_btnConfView = nullptr;
    QPushButton* m_btnReorder = nullptr;
    QComboBox* m_cbGroup1 = nullptr;
    QComboBox* m_cbGroup2 = nullptr;
    QLineEdit* m_btnedtFind = nullptr;
    QToolButton* m_mtbExpandAll = nullptr;
    QMenu* m_pmExpandCollapse = nullptr;
    // bottom toolbar tbrRange
    QWidget* m_tbrRange = nullptr;
    QLabel* m_lblTotRecs = nullptr;
    QComboBox* m_cbRangeMulti = nullptr;
    TCheckCombo* m_cbMultiSel = nullptr;
    QComboBox* m_cbRange = nullptr;
    QLineEdit* m_edRFrom = nullptr;
    QLineEdit* m_edRTo = nullptr;
    QDateEdit* m_edtRFrom = nullptr;
    QDateEdit* m_edtRTo = nullptr;
    QCheckBox* m_cbIncDisp = nullptr;
    QCheckBox* m_cbIncExpAssets = nullptr;
    // timers
    QTimer* m_GroupSelect = nullptr;
    QTimer* m_ViewSelect = nullptr;
    QTimer* m_cxRecordFocus = nullptr;
    bool m_syncing = false;
    // ---- grid io
    void createExportButton(QWidget* bar);
    QToolButton* m_mtbExport = nullptr;
    QMenu* m_pmExport = nullptr;
    // ---- end grid io
    void syncAssetQuery();
    // ---- grid config
    // Loads the layout with cbView on the view GridColLastView names (the current tables
    // hold it), so that the combo, the filter controls and the grid agree.
    void loadGridOnLastView();
    // The view timer's questions that save a changed layout before switching from before to pos.
    void saveChangedLayout(int before, int pos);
    // ---- end grid config
};
