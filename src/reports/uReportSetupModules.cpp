#include "reports/uReportSetupModules.h"

#include "app/uConstants.h"
#include "platform/widgets/RadioGroup.h"
#include "reports/modules/uAceReport.h"
#include "reports/modules/uAnnualAdjustmentsReport.h"
#include "reports/modules/uAssetReport.h"
#include "reports/modules/uBookReport.h"
#include "reports/modules/uCIPReport.h"
#include "reports/modules/uFixedAssetCard.h"
#include "reports/modules/uLifetimeDepr.h"
#include "reports/modules/uMinTax.h"
#include "reports/modules/uPersonalPropertyTaxReport.h"
#include "reports/uReportRunForms.h"
#include "reports/uReportSetup.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>

namespace {

// The chosen asset: its condition, with the ID as a parameter.
QString ChosenAsset(TfrmReportSetup& dlg, tdb::Params& params, QString* id = nullptr)
{
    const QString asset = dlg.cboAssetIDs->currentData().toString();
    if (id)
        *id = asset;
    params.Set(QStringLiteral("chosen_asset"), asset);
    return QStringLiteral(" where ASSET_ID = :chosen_asset collate nocase");
}

// A date of the construction-in-progress ranges; its blank minimum means not given.
QDate RangeDate(const QDateEdit* e) { return e->date() == e->minimumDate() ? QDate() : e->date(); }

} // namespace

bool RunModuleReport(TfrmReportSetup& dlg, int number)
{
    switch (number) {
    case 3: GenMinTaxReport(dlg); return true;
    case 4: GenAceReport(dlg); return true;
    case 6: GenPersonalPropertyTax(dlg); return true;
    case 7: GenFixedAssetCardReport(dlg); return true;
    case 8: GenProjection(dlg); return true;
    case 12: GenLifetimeDep(dlg); return true;
    case 13: GenCIPReport(dlg); return true;
    case 15: GenAnnualAdjustmentsReport(dlg); return true;
    default: return false;
    }
}

void GenMinTaxReport(TfrmReportSetup& dlg)
{
    const TReportRunValues v = ReadRunValues(dlg);
    TdmMinTax m;
    m.GenerateMinTaxReport(v.Year, v.Month, v.Book, v.Sort, v.SecYear, v.ShortYr1, v.ShortYr2, v.Preparer);
}

void GenAceReport(TfrmReportSetup& dlg)
{
    const TReportRunValues v = ReadRunValues(dlg);
    TdmAce m;
    m.GenerateAceReport(v.Year, v.Month, v.Book, v.Sort, v.SecYear, v.ShortYr1, v.ShortYr2,
                        QStringLiteral(" where ( (EXPENSED is null) or (EXPENSED = 0) )"), v.Preparer);
}

void GenPersonalPropertyTax(TfrmReportSetup& dlg)
{
    const TReportRunValues v = ReadRunValues(dlg);
    QString caption, where;
    dlg.BuildWhereClause(caption, QString::number(v.Year), true, false, where);
    TdmPersonalPropertyTax m;
    m.WhereParams = dlg.FilterParams();
    m.GeneratePersonalPropertyTaxBookReport(v.Year, v.Month, v.Book, v.Sort, v.SecYear, v.ShortYr1, v.ShortYr2,
                                            MonthsOf(dlg.cboReportMonth), where, v.Preparer);
}

void GenFixedAssetCardReport(TfrmReportSetup& dlg)
{
    const TReportRunValues v = ReadRunValues(dlg);
    TdmFixedAssetCard m;
    m.PreparerName = v.Preparer;
    QString where;
    switch (dlg.rgAsset->ItemIndex()) {
    case 1:
        m.WhereParams.Set(QStringLiteral("chosen_group"), dlg.cboGroup->currentText());
        where = QStringLiteral(" where AGroup = :chosen_group");
        break;
    case 2: where = ChosenAsset(dlg, m.WhereParams); break;
    default: break;
    }
    m.GenerateFixedAssetCardReport(v.Year, v.Month, v.Book, v.Sort, v.SecYear, v.ShortYr1, v.ShortYr2, where);
}

void GenProjection(TfrmReportSetup& dlg)
{
    const TReportRunValues v = ReadRunValues(dlg);
    TdmAssetReport m;
    m.PreparerName = v.Preparer;
    const QString where = ChosenAsset(dlg, m.WhereParams);
    m.GenerateAssetReport(v.Year, v.Month, v.Book, v.Sort, v.SecYear, v.ShortYr1, v.ShortYr2, where);
}

void GenLifetimeDep(TfrmReportSetup& dlg)
{
    static const char* const Sx[6] = {"Tax", "Amt", "Fin", "Ace", "St", "Ot"};
    const TReportRunValues v = ReadRunValues(dlg);
    TdmLifetimeDepr m;
    m.PreparerName = v.Preparer;
    QString id;
    const QString where = ChosenAsset(dlg, m.WhereParams, &id);
    const QString method = ZelqData()
                               ->absCompanyDB
                               .ScalarValue(QStringLiteral("Select Method_") + QLatin1String(Sx[std::clamp(v.Book, 0, 5)]) +
                                                QStringLiteral(" as Method from tblAssets") + where,
                                            m.WhereParams)
                               .toString()
                               .trimmed();
    if (method.isEmpty() || method.compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0) {
        ShowMessageDlg(QStringLiteral("Asset ID \"") + id + QStringLiteral("\"\r\n\r\nThe Depreciation Method is set to NONE.\r\n"
                                                                           "Therefore the Lifetime Depreciation report is not available."),
                       TMsgDlgType::mtInformation, mbOK);
        return;
    }
    m.GenerateLifeDepReport(v.Year, v.Month, v.Book, v.Sort, v.SecYear, v.ShortYr1, v.ShortYr2, where);
}

void GenCIPReport(TfrmReportSetup& dlg)
{
    TdmCIPReport m;
    m.GenerateReport(std::max(0, dlg.rgShowCIP->ItemIndex()), 0, dlg.ckInvoices->isChecked(), dlg.ckAssets->isChecked(),
                     RangeDate(dlg.dtedStartedFrom), RangeDate(dlg.dtedServiceFrom), RangeDate(dlg.dtedCompleteFrom),
                     RangeDate(dlg.dtedStartedTo), RangeDate(dlg.dtedServiceTo), RangeDate(dlg.dtedCompleteTo));
}

void GenAnnualAdjustmentsReport(TfrmReportSetup& dlg)
{
    // The last fiscal month is chosen first, visibly.
    ChooseLastMonth(dlg);
    const TReportRunValues v = ReadRunValues(dlg);
    QString caption, where;
    dlg.BuildWhereClause(caption, QString::number(v.Year), true, false, where);
    TdmAnnualAdjustmentsReport m;
    m.ShortYr1 = v.ShortYr1;
    m.ShortYr2 = v.ShortYr2;
    m.GenerateAnnualAdjustmentsReport(v.Year, 12, v.Book, v.Sort, where);
}
