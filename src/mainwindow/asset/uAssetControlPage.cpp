#include "mainwindow/asset/uAssetControlPage.h"

#include "mainwindow/asset/uPickListCombo.h"
#include "platform/widgets/DBEditDateTimePicker.h"
#include "platform/widgets/DBEditors.h"
#include "store/uAppData.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

template <class T>
T* bound(TZelqData& data, QWidget* parent, const QString& name, const QString& column)
{
    auto* e = new T(parent);
    e->setObjectName(name);
    e->SetDataSource(&data.dsAssets);
    e->SetDataField(column);
    return e;
}

QLabel* label(QWidget* parent, const QString& caption, QWidget* buddy)
{
    auto* l = new QLabel(caption, parent);
    l->setBuddy(buddy);
    return l;
}

} // namespace

TAssetControlPage::TAssetControlPage(TZelqData& d, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AssetControlPage"));
    setProperty("helpContext", HelpContext);
    auto* grid = new QGridLayout(this);

    // The asset shown: its ID and description, not edited here.
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("pnlConHeader"));
    auto* headRow = new QHBoxLayout(header);
    headRow->setContentsMargins(0, 0, 0, 0);
    dbedtConAssetID = bound<TDBEdit>(d, header, "dbedtConAssetID", "ASSET_ID");
    dbedtConDescription = bound<TDBEdit>(d, header, "dbedtConDescription", "DESCRIPT");
    for (TDBEdit* e : {dbedtConAssetID, dbedtConDescription}) {
        e->SetReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
    }
    headRow->addWidget(label(header, QStringLiteral("Asset ID: "), dbedtConAssetID));
    headRow->addWidget(dbedtConAssetID);
    headRow->addWidget(label(header, QStringLiteral("Description: "), dbedtConDescription));
    headRow->addWidget(dbedtConDescription, 1);
    grid->addWidget(header, 0, 0, 1, 3);

    auto* control = new QGroupBox(this);
    control->setObjectName(QStringLiteral("pnlControl"));
    auto* form = new QFormLayout(control);
    dbedtConSerialNum = bound<TDBEdit>(d, control, "dbedtConSerialNum", "SERIAL_NUM");
    dbedtTagNumber = bound<TDBEdit>(d, control, "dbedtTagNumber", "TagNumber");
    dbedtInventoryNumber = bound<TDBEdit>(d, control, "dbedtInventoryNumber", "InventoryNumber");
    dbedtControlNumber = bound<TDBEdit>(d, control, "dbedtControlNumber", "ControlNumber");
    RzDBComboBox2 = new TPickListCombo(d, QStringLiteral("Custodian"), control);
    RzDBComboBox2->setObjectName(QStringLiteral("RzDBComboBox2"));
    RzDBComboBox1 = new TPickListCombo(d, QStringLiteral("PhysicalLocation"), control);
    RzDBComboBox1->setObjectName(QStringLiteral("RzDBComboBox1"));
    RzDBComboBox3 = new TPickListCombo(d, QStringLiteral("Condition"), control);
    RzDBComboBox3->setObjectName(QStringLiteral("RzDBComboBox3"));
    dbedtBarcode = bound<TDBEdit>(d, control, "dbedtBarcode", "Barcode");
    dbdtLastUpdated = new TDBEditDateTimePicker(control);
    dbdtLastUpdated->setObjectName(QStringLiteral("dbdtLastUpdated"));
    dbdtLastUpdated->SetDataSource(&d.dsAssets);
    dbdtLastUpdated->SetDataField(QStringLiteral("LastUpdated"));
    form->addRow(label(control, QStringLiteral("Serial Number"), dbedtConSerialNum), dbedtConSerialNum);
    form->addRow(label(control, QStringLiteral("Tag Number"), dbedtTagNumber), dbedtTagNumber);
    form->addRow(label(control, QStringLiteral("Inventory Number"), dbedtInventoryNumber), dbedtInventoryNumber);
    form->addRow(label(control, QStringLiteral("Control Number"), dbedtControlNumber), dbedtControlNumber);
    // ---- user fields: list buttons; a button finds its combo by their common tag, and the
    // combo's hint names the list
    auto listRow = [control](TPickListCombo* combo, const char* name, int tag, const QString& hint) {
        combo->setProperty("tag", tag);
        combo->setToolTip(hint);
        auto* b = new QPushButton(QStringLiteral("..."), control);
        b->setObjectName(QString::fromLatin1(name));
        b->setProperty("tag", tag);
        b->setToolTip(QStringLiteral("Edit ") + hint + QStringLiteral(" List"));
        b->setFixedWidth(28);
        auto* row = new QWidget(control);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(combo, 1);
        h->addWidget(b);
        return std::make_pair(b, row);
    };
    const auto custodian = listRow(RzDBComboBox2, "RzBitBtn5", 8, QStringLiteral("Custodian"));
    const auto physical = listRow(RzDBComboBox1, "RzBitBtn4", 9, QStringLiteral("Physical Location"));
    const auto condition = listRow(RzDBComboBox3, "RzBitBtn6", 10, QStringLiteral("Condition"));
    RzBitBtn5 = custodian.first;
    RzBitBtn4 = physical.first;
    RzBitBtn6 = condition.first;
    form->addRow(label(control, QStringLiteral("Custodian"), RzDBComboBox2), custodian.second);
    form->addRow(label(control, QStringLiteral("Physical Location"), RzDBComboBox1), physical.second);
    form->addRow(label(control, QStringLiteral("Condition"), RzDBComboBox3), condition.second);
    // ---- end user fields
    form->addRow(label(control, QStringLiteral("Barcode Value"), dbedtBarcode), dbedtBarcode);
    form->addRow(label(control, QStringLiteral("Date Last Updated"), dbdtLastUpdated), dbdtLastUpdated);
    grid->addWidget(control, 1, 0);

    for (int w = 0; w < 2; ++w) {
        const QString p = QStringLiteral("War%1").arg(w + 1);
        auto* box = new QGroupBox(QStringLiteral("Warranty %1").arg(w + 1), this);
        box->setObjectName(QStringLiteral("pnlWarranty%1").arg(w + 1));
        auto* wf = new QFormLayout(box);
        TWarranty& r = Warranty[w];
        r.Provider = bound<TDBEdit>(d, box, "dbedt" + p + "Provider", p + "Provider");
        r.StartDate = new TDBEditDateTimePicker(box);
        r.StartDate->setObjectName("dbdt" + p + "StartDate");
        r.StartDate->SetDataSource(&d.dsAssets);
        r.StartDate->SetDataField(p + "StartDate");
        r.ExpDate = new TDBEditDateTimePicker(box);
        r.ExpDate->setObjectName("dbdt" + p + "ExpDate");
        r.ExpDate->SetDataSource(&d.dsAssets);
        r.ExpDate->SetDataField(p + "ExpDate");
        r.Limit = bound<TDBNumericEdit>(d, box, "dbnumed" + p + "Limit", p + "Limit");
        r.LimitUnits = bound<TDBEdit>(d, box, "dbedt" + p + "LimitUnits", p + "LimitUnits");
        r.Actual = bound<TDBNumericEdit>(d, box, "dbnumed" + p + "Actual", p + "Actual");
        r.Tel = bound<TDBEdit>(d, box, "dbedt" + p + "Tel", p + "Tel");
        r.Details = bound<TDBMemo>(d, box, "dbmemo" + p + "Details", p + "Details");
        r.Details->setMinimumHeight(60);
        r.Button = new QPushButton(QStringLiteral("Add Warranty Documents"), box);
        r.Button->setObjectName(QStringLiteral("btnWarranty%1").arg(w + 1));
        wf->addRow(label(box, QStringLiteral("Provider"), r.Provider), r.Provider);
        wf->addRow(label(box, QStringLiteral("Start Date"), r.StartDate), r.StartDate);
        wf->addRow(label(box, QStringLiteral("Expiration Date"), r.ExpDate), r.ExpDate);
        wf->addRow(label(box, QStringLiteral("Limit"), r.Limit), r.Limit);
        wf->addRow(label(box, QStringLiteral("Limit Units"), r.LimitUnits), r.LimitUnits);
        wf->addRow(label(box, QStringLiteral("Actual"), r.Actual), r.Actual);
        wf->addRow(label(box, QStringLiteral("Telephone"), r.Tel), r.Tel);
        wf->addRow(label(box, QStringLiteral("Warranty Details"), r.Details), r.Details);
        wf->addRow(QString(), r.Button);
        grid->addWidget(box, 1, w + 1);
    }
    btnWarranty1 = Warranty[0].Button;
    btnWarranty2 = Warranty[1].Button;
    grid->setRowStretch(2, 1);
}
