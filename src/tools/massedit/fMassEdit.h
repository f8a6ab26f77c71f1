#pragma once
#include <QHash>
#include <QIdentityProxyModel>
// "Mass Edit Wizard": one asset column changed for many assets at once, or a mass
// disposal, after a backup of the company file. Six page frames in a fixed order; the
// pages reach the wizard's shared state through the one instance.
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Query.h"

#include <QDate>
#include <QDialog>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableView;
class TRadioGroup;
class TZelqData;
class TfmMassEdit;
class TfrmMassEditFieldBASE;
class TfrmMassEditDisposalDate;
class TfrmMassEditDisposalsAllocationScreen;
namespace tdb {
class DataSetModel;
}

// What the wizard uses of the main window; the main window fills it at start-up.
struct TMassEditServices
{
    std::function<bool()> SaveBackup;                   // the automatic verified backup
    std::function<bool(bool main, bool autoBackup)> SaveAs;
    std::function<void()> VerifyData;                   // Tools, Verify Data over every asset
    std::function<QStringList()> RangeItems;            // the items of the asset grid's range list
    std::function<void(const QString&)> DisplayStatus;
    // The column of a "Sort By" item; the main window's grid drops its own column sorting.
    std::function<QString(int index)> SortColumn;
};
TMassEditServices& MassEditServices();

// The picture a number of the wizard's grids is shown with, as the asset grid shows
// it: percentages with "%", lives with the asset editors' life picture, year codes bare, every
// other number as money. Empty: not a number column.
QString MassEditGridPicture(const QString& fieldName, bool isNumber);

// A dataset model's numbers shown with their pictures (the edited value stays the raw
// number), with captions of its own (the dataset's fields keep theirs).
class TMassEditGridModel : public QIdentityProxyModel
{
public:
    explicit TMassEditGridModel(QObject* parent) : QIdentityProxyModel(parent) {}
    QHash<int, QString> Captions;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
};

// The page frame every page derives from.
class TfrmMassEditBASE : public QWidget
{
    Q_OBJECT
public:
    TfrmMassEditBASE(TfmMassEdit& wizard, QWidget* parent = nullptr) : QWidget(parent), Wizard(wizard) {}
    virtual void ApplyFirstTimeThruWizard(bool firstTime) = 0;
    virtual void DoBeforePrevious() = 0;
    virtual void DoBeforeNext() = 0;

protected:
    TfmMassEdit& Wizard;
};

class TfrmMassEditBackupDatabase : public TfrmMassEditBASE
{
    Q_OBJECT
public:
    explicit TfrmMassEditBackupDatabase(TfmMassEdit& wizard, QWidget* parent = nullptr);
    void ApplyFirstTimeThruWizard(bool firstTime) override;
    void DoBeforePrevious() override {}
    void DoBeforeNext() override {}
    void Reset();
    void btnMakeBackupNowClick();

    bool FMakeBackupButtonPushed = false;
    bool FSaveBackup = false;
    QPushButton* btnMakeBackupNow;
};

class TfrmMassEditSelectField : public TfrmMassEditBASE
{
    Q_OBJECT
public:
    explicit TfrmMassEditSelectField(TfmMassEdit& wizard, QWidget* parent = nullptr);
    void ApplyFirstTimeThruWizard(bool) override {}
    void DoBeforePrevious() override {}
    void DoBeforeNext() override;
    void rgSelectFieldToModifyClick();
    // Applies the editor's change to the grid's rows (the selected ones, or every row shown).
    // Throws on failure; nothing is changed then.
    int ApplyChange(const std::vector<tdb::Bookmark>& selected, QProgressBar* progress);
    void AbortApplyChange() { FAbortApplyChange = true; }

    TRadioGroup* rgSelectFieldToModify;
    QWidget* pnlEditor;
    TfrmMassEditFieldBASE* FCurrentFrame = nullptr;
    bool FAbortApplyChange = false;
};

class TfrmMassEditFilterCriteria : public TfrmMassEditBASE
{
    Q_OBJECT
public:
    explicit TfrmMassEditFilterCriteria(TfmMassEdit& wizard, QWidget* parent = nullptr);
    void ApplyFirstTimeThruWizard(bool firstTime) override;
    void DoBeforePrevious() override { ApplyFilters(); }
    void DoBeforeNext() override { ApplyFilters(); }
    void ApplyFilters();
    void Changed();

    QCheckBox* bxckApplyServiceDateFilter;
    QDateEdit* dtpServiceDateFrom;
    QDateEdit* dtpServiceDateTo;
    QLabel* lblNote;
};

class TfrmMassEditSelectionGrid : public TfrmMassEditBASE
{
    Q_OBJECT
public:
    explicit TfrmMassEditSelectionGrid(TfmMassEdit& wizard, TZelqData& data, QWidget* parent = nullptr);
    ~TfrmMassEditSelectionGrid() override;
    void ApplyFirstTimeThruWizard(bool firstTime) override;
    void DoBeforePrevious() override {}
    void DoBeforeNext() override {}
    void edToExit();
    void cbFilterChange();
    QString GetFieldName() const;
    // The range condition and its values (From/To go in as parameters).
    QString GetSQLFromFiletrs(tdb::Params& params) const;
    void ShowBookCost(int book);
    // The asset table's rows picked in the grid, in grid order.
    std::vector<tdb::Bookmark> SelectedAssets() const;
    // The disposal query's rows picked, as row numbers (0-based).
    std::vector<int> SelectedDisposalRows() const;
    void SelectDisposalRows(const std::vector<int>& rows);
    // The disposal query's rows picked, by asset ID; and the rows of those IDs picked again.
    QStringList SelectedDisposalIDs();
    void SelectDisposalIDs(const QStringList& ids);

    QTableView* gridAssets;           // the asset table with the service-date filter
    QWidget* pnlDisposal;
    QTableView* gridDisposal;         // the page's own query
    std::array<QRadioButton*, 6> rbBooks{};
    QComboBox* cbFilter;
    QLineEdit* edFrom;
    QLineEdit* edTo;
    QComboBox* cbSort;
    tdb::Query absTblAssets;
    tdb::DataSource DSAssets{&absTblAssets};

private:
    void HideAssetColumns();
    TZelqData& m_data;
    std::unique_ptr<tdb::DataSetModel> m_assetModel;
    std::unique_ptr<tdb::DataSetModel> m_disposalModel;
    QIdentityProxyModel* m_assetProxy = nullptr;
    QIdentityProxyModel* m_disposalProxy = nullptr;
};

class TfrmMassEditEndOfWizard : public TfrmMassEditBASE
{
    Q_OBJECT
public:
    explicit TfrmMassEditEndOfWizard(TfmMassEdit& wizard, QWidget* parent = nullptr);
    void ApplyFirstTimeThruWizard(bool) override {}
    void DoBeforePrevious() override {}
    void DoBeforeNext() override {}
    QCheckBox* bxckVerifyData;
    QCheckBox* bxckPerformAnother;
};

class TfmMassEdit : public QDialog
{
    Q_OBJECT
public:
    explicit TfmMassEdit(TZelqData& data, QWidget* parent = nullptr);
    ~TfmMassEdit() override;

    void btnPreviousClick();
    void btnNextClick();
    void btnApplyClick();
    void btnCancelClick();
    void btnAbortClick();
    void ShowCurrentFrame();
    void AdjustWizardSize();
    void EnableWizardButtons(bool enabled);
    TfrmMassEditBASE* CurrentFrame() const;

    // pages
    std::vector<TfrmMassEditBASE*> FFrames;
    int FCurrentFrameIndex = 0;
    static constexpr int FSelectFieldIndex = 1;
    static constexpr int FSelectionGridIndex = 3;
    static constexpr int FDisposalsAllocationScreenIndex = 4;
    TfrmMassEditBackupDatabase* FFrameBackup = nullptr;
    TfrmMassEditSelectField* FFrameSelectField = nullptr;
    TfrmMassEditFilterCriteria* FFrameFilter = nullptr;
    TfrmMassEditSelectionGrid* FFrameMassEditSelectionGrid = nullptr;
    TfrmMassEditDisposalDate* FFrameMassEditDisposalDate = nullptr;
    TfrmMassEditDisposalsAllocationScreen* FFrameMassEditDisposalsAllocationScreen = nullptr;
    TfrmMassEditEndOfWizard* FFrameEnd = nullptr;

    // shared state
    bool FDisposalsAllocationScreen = false;
    bool FFirstTimeThruWizard = true;
    int FBookGroupIndex = 0;
    bool FDispServiceDateUse = false;
    QDate FDispServiceDate1, FDispServiceDate2;
    double FDispTotalSalesPrice = 0, FDispTotalSaleExpense = 0;
    QDate FDispDate;
    double FUnallocatedTotalSalePrice = 0, FUnallocatedTotalSaleExpense = 0;
    qint64 FUnallocatedCentsSalePrice = 0, FUnallocatedCentsSaleExpense = 0;
    std::vector<int> SelectedGridArray;
    // The picked assets by ID: going back to the selection picks the same assets again,
    // wherever the rebuilt list puts them.
    QStringList SelectedDisposalIDs;
    // Set while "< Previous" shows the page it returns to.
    bool FGoingBack = false;
    bool FWasFiltered = false;
    QString FFilterStr;
    tdb::Bookmark FWhichRecord;
    bool FDoVerifyData = false;
    // The rows the last execution changed (or disposed).
    int LastChangedCount = 0;

    QStackedWidget* pnlPages;
    QPushButton* btnPrevious;
    QPushButton* btnNext;
    QPushButton* btnApply;
    QPushButton* btnCancel;
    QPushButton* btnAbort;
    QProgressBar* ProgressBar;

    TZelqData& Data() const { return m_data; }

protected:
    void done(int result) override;

private:
    void CreateFrames();
    void FormClose();
    TZelqData& m_data;
    bool m_closed = false;
};

// The wizard while it exists (null otherwise).
TfmMassEdit* MassEditWizard();
