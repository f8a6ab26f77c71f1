#include "mainwindow/asset/uTaxClass.h"

#include "app/uConstants.h"
#include "mainwindow/shell/uDialogSupport.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char* const kMacrs = "MACRS";
const char* const kAcrs = "ACRS";
const char* const kOther = "Other Items";

QString CodeOf(const QString& line)
{
    const int blank = line.indexOf(QLatin1Char(' '));
    return blank < 0 ? line : line.left(blank);
}

} // namespace

const QStringList& TfrmTaxClass::ClassCodes()
{
    static const QStringList codes = {"03M", "05M", "07M", "10M", "15M", "20M", "25M", "RR",  "NR",  "RGB", "ADP", "ADR",
                                      "LM",  "03A", "05A", "10A", "15A", "LIH", "18A", "19A", "LA",  "P81", "AM"};
    return codes;
}

QStringList TfrmTaxClass::CategoryLines(const QString& category)
{
    if (category == QLatin1String(kMacrs))
        return {"03M .. 3yr property",         "05M .. 5yr property",         "07M .. 7yr property",
                "10M .. 10yr property",        "15M .. 15yr property",        "20M .. 20yr property",
                "25M .. 25yr property",        "RR  .. Residential Rental",   "NR  .. Non Residential",
                "RGB .. RR Grading & Bores",   "ADP .. ADS Personal property", "ADR .. ADS Real Property",
                "LM  .. Leased Property"};
    if (category == QLatin1String(kAcrs))
        return {"03A .. 3yr property",        "05A .. 5yr property",           "10A .. 10yr property",
                "15A .. 15yr real property",  "LIH .. Low-income housing",     "18A .. 18yr real property",
                "19A .. 19yr real property",  "LA  .. Rented Listed property"};
    if (category == QLatin1String(kOther))
        return {"P81  .. Pre 81 Rules", "AM   .. Amortization"};
    return {};
}

TfrmTaxClass::TfrmTaxClass(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTaxClass"));
    setWindowTitle(QStringLiteral("Pick a Tax Class"));
    setProperty("helpContext", HelpContext);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ApplyDialogFont(this);

    auto* layout = new QVBoxLayout(this);
    RzRadioGroup1 = new TRadioGroup(QStringLiteral("Tax Class Category"), this);
    RzRadioGroup1->setObjectName(QStringLiteral("RzRadioGroup1"));
    RzRadioGroup1->SetItems({QString::fromLatin1(kMacrs), QString::fromLatin1(kAcrs), QString::fromLatin1(kOther)});
    RzRadioGroup1->SetItemIndex(0);
    layout->addWidget(RzRadioGroup1);

    lbClassType = new QListWidget(this);
    lbClassType->setObjectName(QStringLiteral("lbClassType"));
    lbClassType->setSortingEnabled(true);
    lbClassType->setMinimumSize(260, 200);
    layout->addWidget(lbClassType, 1);

    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(RzRadioGroup1, &TRadioGroup::clicked, this, [this](int) { FillList(); });
    connect(lbClassType, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    FillList();
}

void TfrmTaxClass::AddListItem(const QString& /*Text*/, const QString& Description)
{
    lbClassType->addItem(Description);
}

void TfrmTaxClass::SetCboClassTypeIDX(const QString& TaxClass)
{
    const QString code = TaxClass.trimmed();
    if (code.isEmpty() || !ClassCodes().contains(code)) {
        RzRadioGroup1->SetItemIndex(0);
        FillList();
        lbClassType->setCurrentRow(-1);
        lbClassType->clearSelection();
        return;
    }
    FTaxClass = TaxClass;
    static const QStringList acrs = {"03A", "05A", "10A", "15A", "LIH", "18A", "19A", "LA"};
    if (code == QLatin1String("P81") || code == QLatin1String("AM"))
        RzRadioGroup1->SetItemIndex(2);
    else if (acrs.contains(code))
        RzRadioGroup1->SetItemIndex(1);
    else
        RzRadioGroup1->SetItemIndex(0);
    FillList();
}

void TfrmTaxClass::FillList()
{
    const int index = RzRadioGroup1->ItemIndex();
    lbClassType->setEnabled(true);
    lbClassType->clear();
    if (index < 0)
        return;
    for (const QString& line : CategoryLines(RzRadioGroup1->Items().at(index)))
        AddListItem(QString(), line);
    if (lbClassType->count() > 0)
        lbClassType->setCurrentRow(0);  // the first in the list's sorted order
}

QString TfrmTaxClass::ChosenClass() const
{
    const QListWidgetItem* item = lbClassType->currentItem();
    return item && item->isSelected() ? CodeOf(item->text()) : QString();
}

void TfrmTaxClass::done(int result)
{
    if (result == QDialog::Accepted) {
        const QString code = ChosenClass();
        TZelqData* data = ZelqData();
        if (!code.isEmpty() && data) {
            tdb::DataSet& ds = fTypeDlg == 1 ? static_cast<tdb::DataSet&>(data->absQAssetsTemplates)
                                             : static_cast<tdb::DataSet&>(data->absTblAssets);
            try {
                if (ds.State() != tdb::DataSetState::Edit && ds.State() != tdb::DataSetState::Insert)
                    ds.Edit();
                ds.FieldByName(QStringLiteral("TAX_CLASS")).SetAsString(code);
            } catch (const tdb::AbortError&) {
                return;
            } catch (const std::exception& e) {
                const auto* engine = dynamic_cast<const tdb::EngineError*>(&e);
                ShowAppMessage(engine ? engine->ErrorMessage() : QString::fromLocal8Bit(e.what()), MB_ICONERROR, true);
                return;
            }
        }
    }
    QDialog::done(result);
}
