#pragma once
// A mass disposal's allocation page (the sale totals spread over the chosen assets by
// amount or by percent, in tblTempDispAssets) and the window listing the disposal history.
#include "tools/massedit/fMassEdit.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;
class QTableView;

class TfrmMassEditDisposalsAllocationScreen : public TfrmMassEditBASE
{
    Q_OBJECT
public:
    TfrmMassEditDisposalsAllocationScreen(TfmMassEdit& wizard, TZelqData& data, QWidget* parent = nullptr);
    ~TfrmMassEditDisposalsAllocationScreen() override;
    void ApplyFirstTimeThruWizard(bool firstTime) override;
    void DoBeforePrevious() override {}
    void DoBeforeNext() override {}
    // Executes the disposal (one transaction); throws on failure, nothing changed then.
    int ApplyChange(QProgressBar* progress);

    void RefreshTotals();
    void CompleteAllocationRow(tdb::DataSet& ds);
    void HideCostColumns();
    bool AllocatePercentPrice() const;
    bool AllocatePercentExpense() const;

    bool StartUpdate = false;
    double vSumTotalSalePrice = 0, vSumTotalSalePricePercent = 0, vSumTotalSaleExpense = 0,
           vSumTotalSaleExpensePercent = 0;

    tdb::Query absTblAssets;
    tdb::DataSource DSAssets{&absTblAssets};
    QTableView* DBGrid1;
    QLabel* lblTotalSalePrice;
    QLabel* lblTotalSaleExpense;
    QLabel* lblUnallocatedPrice;
    QLabel* lblUnallocatedExpense;
    QLabel* lblTotals;
    QRadioButton* rb_AllocateAmount1;
    QRadioButton* rb_AllocatePercent1;
    QRadioButton* rb_AllocateAmount2;
    QRadioButton* rb_AllocatePercent2;

private:
    void AddRowValues(tdb::DataSet& ds, double sign);
    void ShowAllocationColumns();
    TZelqData& m_data;
    std::unique_ptr<tdb::DataSetModel> m_model;
    TMassEditGridModel* m_view = nullptr;   // m_model with its numbers' pictures
};

class TfrmMassEditDisposalsHistory : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmMassEditDisposalsHistory(TZelqData& data, QWidget* parent = nullptr);
    ~TfrmMassEditDisposalsHistory() override;
    void cboIndexChange();
    void RefreshGridWithFilters();
    QString GetFilter() const;

    QComboBox* cboIndex;
    QTableView* DBGrid1;
    QPushButton* btnClose;
    tdb::Query qHistory;

private:
    TZelqData& m_data;
    std::unique_ptr<tdb::DataSetModel> m_model;
    TMassEditGridModel* m_view = nullptr;   // m_model with its numbers' pictures
};
