#pragma once
// The disposals of the Tax book for federal Form 4797 (Sales of Business Property): each
// asset sold or otherwise disposed of in the report period goes to the parts of the
// form its property type, kind of disposal, holding period and gain send it to, with the
// dates, sales price, depreciation allowed, cost plus expense of sale and the gain or
// loss. The amounts come from the report-side calculator, so each partial disposal is
// a row of its own. Owned by a report-side calculator (TAssetCalc::Form4797).
#include <QDate>
#include "engine/uFormBuilder.h"

#include <QString>
#include <memory>
#include <vector>

class TAssetCalc;
namespace tdb {
class DataSet;
class Table;
}

class T4797 : public TFormBuilder
{
public:
    explicit T4797(TAssetCalc* owner) : TFormBuilder(owner) {}

    // Fills the datasets (open, empty, with the fields of their parts) with the disposals
    // dated from StartDateReport to EndDateReportReal ("M/d/yyyy" texts). AssetCalc has
    // been configured for the Tax book of the report year with partial disposals on; it
    // is repositioned on every asset. With bTesting every asset that is not expensed is
    // listed.
    void Init(TAssetCalc* AssetCalc, bool bTesting, const QString& StartDateReport, const QString& EndDateReportReal);


    // A disposal of the period that no part of the form takes, and why.
    struct TUnplacedDisposal
    {
        QString AssetID, Descript;
        QDate Disposed;
        QString Reason;
    };
    // Filled by Init (empty when testing), in asset order.
    std::vector<TUnplacedDisposal> Unplaced;

    // ---- detail datasets, supplied by the caller
    tdb::DataSet* Sub1Dataset = nullptr;   // Part I, line 2: losses on property held more than a year
    tdb::DataSet* Sub2Dataset = nullptr;   // Part II, line 10: property held a year or less
    tdb::DataSet* Sub3Dataset = nullptr;   // casualty and theft
    tdb::DataSet* Sub4Dataset = nullptr;   // Part III, lines 20 to 24 (second table)
    tdb::DataSet* Sub5Dataset = nullptr;   // Part III, line 19 (first table)
    tdb::DataSet* Sub6Dataset = nullptr;
    tdb::DataSet* Sub7Dataset = nullptr;
    tdb::DataSet* Sub8Dataset = nullptr;   // like-kind exchanges
    tdb::DataSet* Sub9Dataset = nullptr;
    tdb::DataSet* Sub10Dataset = nullptr;  // installment sales
    tdb::DataSet* Sub11Dataset = nullptr;
    tdb::DataSet* Sub12Dataset = nullptr;
    tdb::DataSet* Sub13Dataset = nullptr;
    tdb::DataSet* Sub17Dataset = nullptr;

private:
    enum class Part { One, Two, ThreeFirst, ThreeSecond, Casualty, LikeKind, Installment };

    void build(Part part);
    void collectUnplaced();
    bool selected(Part part);
    void emitRow(Part part, tdb::DataSet& ds);
    QDate reportDate(const QString& text) const;

    QString text(const char* column) const;
    double num(const char* column) const;
    QDate date(const char* column) const;
    QDate startDate() const;  // the earlier of Acquired and SERV_DATE that are set

    QString fStartDateReport;
    QString fEndDateReportReal;
    bool Testing = false;
};
