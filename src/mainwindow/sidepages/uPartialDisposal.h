#pragma once
// "Partial Disposals": the partial disposals of one asset. A new disposal lowers the
// asset's remaining cost per kept book and gets its own basis; the first one keeps the
// asset's figures in its pre-change row, from which the costs come back when the last
// one is deleted. Only the latest disposal can be edited or deleted.
#include "mainwindow/sidepages/uAmountRowsForm.h"

#include <array>

class QLabel;

class TfrmPartialDisposal : public TAmountRowsForm
{
public:
    explicit TfrmPartialDisposal(TZelqData& data, QWidget* parent = nullptr);

    bool bViewer = false;
    // Set before showing: viewer mode (only the grid, Close and Print).
    void SetViewer(bool viewer)
    {
        bViewer = viewer;
        m_viewer = viewer;
    }

    TFieldEdit* SalesPriceEdit = nullptr;
    std::array<QLabel*, 6> lblTotalCost{};
    std::array<QLabel*, 6> lblRemainingCost{};

    // Leaving the Tax cost: kept books still below 0.01 take the Tax cost.
    void dbnumedtTaxCostExit();
    // The Print button: the partial disposals report of the asset.
    void btnPrintClick();

    // The limit a book's disposed cost is checked against: the remaining cost, plus the
    // disposal's former cost while the latest disposal is being edited.
    double CostLimit(int book) const;
    // The asset's remaining cost of a book (what the window shows under Remaining Cost).
    double RemainingCost(int book) const;

protected:
    void BuildExtraEditors(class QGridLayout* layout, int& row) override;
    void BuildExtraInfo(class QVBoxLayout* layout) override;
    bool CheckDate(const QDate& date) override;
    bool CheckAmounts() override;
    void WritePreChangeRow() override;
    void ChangeAssetForSavedRow(const std::array<double, 6>& oldAmounts) override;
    void DeleteRow(qint64 aid) override;
    QString DeleteQuestion(const QDate& date) const override;
    QString BasisErrorText() const override { return QStringLiteral("Error updating partial disposal basis! "); }
    QString UnableAfterSaveText() const override { return QStringLiteral("Unable to adjust asset numbers!"); }
    QString UnableAfterDeleteText() const override { return QStringLiteral("Unable to adjust asset numbers!"); }
    void RefreshTotals() override;
};

// The asset page's "Partial Disposals" button: checks the company and the asset, opens
// the window for editing (or viewing, for a disposed asset) and, when disposals were
// saved or deleted, brings the asset's bases up to date and posts it. Returns the
// window's result (QDialog::Rejected when it was not opened).
int OpenPartialDisposals(TZelqData& data, const QString& assetID, QWidget* parent = nullptr);
// "View Disposals": the window as viewer.
int ViewPartialDisposals(TZelqData& data, const QString& assetID, QWidget* parent = nullptr);
