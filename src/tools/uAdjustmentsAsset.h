#pragma once
// "Asset Adjustments": changes to an asset's carrying amount per book on a date, with a
// type and a memo. The asset's own amounts stay as they are; each adjustment gets its
// own basis. The first adjustment keeps the asset's figures in its pre-change row; when
// the last one is deleted, a cost comes back from it only where no later edit changed it.
#include "mainwindow/sidepages/uAmountRowsForm.h"

class QTableWidget;

class TfrmAdjustmentsAsset : public TAmountRowsForm
{
public:
    explicit TfrmAdjustmentsAsset(TZelqData& data, QWidget* parent = nullptr);

    TFieldEdit* dbedAdjustmentType = nullptr;
    QTableWidget* dbgAdjustmentsTotals = nullptr;

    // The totals row: "Total Adjustments" and the sums of every book.
    void CalcAdjustmentsTotals();
    // Leaving the Tax amount: kept books still below 0.01 take the Tax amount.
    void dbnumedtTaxADJExit();
    // The asset's adjustments report.
    void btnPrintClick();

protected:
    void BuildExtraEditors(class QGridLayout* layout, int& row) override;
    void BuildExtraInfo(class QVBoxLayout* layout) override;
    void WritePreChangeRow() override;
    // Names, before the save, each book whose amount the book cannot carry and why; the
    // adjustment is saved all the same.
    bool CheckAmounts() override;
    void DeleteRow(qint64 aid) override;
    void AfterDeleted() override;
    QString DeleteQuestion(const QDate& date) const override;
    QString BasisErrorText() const override { return QStringLiteral("Error updating Adjustments Asset basis! "); }
    QString UnableAfterSaveText() const override { return QStringLiteral("Unable to adjustments asset numbers!"); }
    QString UnableAfterDeleteText() const override { return QStringLiteral("Unable to adjustment asset numbers!"); }
    void RefreshTotals() override { CalcAdjustmentsTotals(); }

private:
    QStringList m_keptCostBooks;   // books whose later cost edit the last delete kept
};

// The asset page's "Adjustments" button: opens the window between the data module's
// DisableCons and EnableCons and, when adjustments were saved or deleted, brings the
// asset's bases up to date and posts it. Returns the window's result.
int OpenAdjustmentsAsset(TZelqData& data, const QString& assetID, QWidget* parent = nullptr);
