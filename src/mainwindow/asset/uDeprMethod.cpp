#include "mainwindow/asset/uDeprMethod.h"

#include "engine/uMethodTable.h"
#include "engine/uOzraConst.h"
#include "mainwindow/shell/uDialogSupport.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"
#include "app/uConstants.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString CodeOf(const QString& line)
{
    const int blank = line.indexOf(QLatin1Char(' '));
    return blank < 0 ? line : line.left(blank);
}

void ShowDialogError(const std::exception& e)
{
    const auto* engine = dynamic_cast<const tdb::EngineError*>(&e);
    ShowAppMessage(engine ? engine->ErrorMessage() : QString::fromLocal8Bit(e.what()), MB_ICONERROR, true);
}

void PutIntoEdit(tdb::DataSet& ds)
{
    if (ds.State() != tdb::DataSetState::Edit && ds.State() != tdb::DataSetState::Insert)
        ds.Edit();
}

} // namespace

const std::vector<TfrmDeprMethod::TCategory>& TfrmDeprMethod::Categories()
{
    static const std::vector<TCategory> categories = {
        {"Financial Methods",
         {"SL    .. Straight Line", "DB125 .. Declining Balance 125%", "DB150 .. Declining Balance 150%",
          "DB175 .. Declining Balance 175%", "DDB   .. Declining Balance 200%", "SYD   .. Sum Of Years Digits",
          "AMORT .. Amortization", "NONE .. Manual Entry of Current Deduction"}},
        {"MACRS",
         {"200DB .. Regular Macrs - 200% DB (switch to SL)", "150DB .. Regular Macrs - 150% DB (switch to SL)",
          "GDSSL .. Regular Macrs - SL over GDS recovery period", "RRP   .. Residential Real Property",
          "NRP   .. NonResidential Real Property", "RGB   .. Railroad Grading & Bores",
          "ADSDB .. Alternative Macrs - 150% DB over ADS recovery period",
          "ADSSL .. Alternative Macrs - SL over ADS recovery period"}},
        {"80% Special",
         {"80SDA .. 80% Special Depreciation Allowance using 200DB",
          "80S15 .. 80% Special Depreciation Allowance using 150DB",
          "80SSL .. 80% Special Depreciation Allowance using GDSSL"}},
        {"60% Special",
         {"60SDA .. 60% Special Depreciation Allowance using 200DB",
          "60S15 .. 60% Special Depreciation Allowance using 150DB",
          "60SSL .. 60% Special Depreciation Allowance using GDSSL"}},
        {"100% and 50% Special",
         {"100SD .. 100% Special Depreciation Allowance", "50SDA .. 50% Special Depreciation Allowance using 200DB",
          "50S15 .. 50% Special Depreciation Allowance using 150DB",
          "50SSL .. 50% Special Depreciation Allowance using GDSSL", "50SFW .. 50% Special Depreciation on Software",
          "50LIP .. 50% Special Depreciation for Leasehold Improvement Property",
          "50LZ .. 50% Special Liberty Zone Depreciation Allowance",
          "50LZS .. 50% Special Liberty Zone Depreciation for Software",
          "50LZN .. 50% Special Liberty Zone Depreciation for Nonresidential",
          "50LZR .. 50% Special Liberty Zone Depreciation for Residential",
          "50ASD .. 50% Alternative Life Special Depreciation",
          "50ALZ .. 50% Alternative Life Liberty Zone Property Depreciation"}},
        {"50% Go Zone",
         {"50GO .. 50% Special Gulf Opportunity Zone Depreciation Allowance",
          "50GOS .. 50% Special Gulf Opportunity Zone Depreciation for Software",
          "50GON .. 50% Special Gulf Opportunity Zone Depreciation for Nonresidential",
          "50GOR .. 50% Special Gulf Opportunity Zone Depreciation for Residential",
          "GOLIP .. 50% Special Gulf Opportunity Zone Depreciation Leasehold Improvement Property"}},
        {"30% Special",
         {"30SDA .. 30% Special Depreciation Allowance using 200DB",
          "30S15 .. 30% Special Depreciation Allowance using 150DB",
          "30SSL .. 30% Special Depreciation Allowance using GDSSL", "30SFW .. 30% Special Depreciation on Software",
          "30LIP .. 30% Special Depreciation for Leasehold Improvement Property",
          "30LZ .. 30% Special Liberty Zone Depreciation Allowance",
          "30LZS .. 30% Special Liberty Zone Depreciation for Software",
          "30LZN .. 30% Special Liberty Zone Depreciation for Nonresidential",
          "30LZR .. 30% Special Liberty Zone Depreciation for Residential",
          "30ASD .. 30% Alternative Life Special Depreciation",
          "30ALZ .. 30% Alternative Life Liberty Zone Property Depreciation",
          "LZLIP .. Liberty Zone Depreciation for Leasehold Improvement Property"}},
        {"ACRS",
         {"PRE   .. Personal Property Acrs", "ASL   .. Straight Line Acrs",
          "15R   .. 15 Year Real Property (after 1980 before 3/16/84)",
          "18R   .. 18 Year Real Property (after 3/15/84 before 6/23/84)",
          "18RB  .. 18 Year Real Property (after 6/22/84 before 5/9/85)",
          "19R   .. 19 Year Real Property (after 5/8/85 before 1987)"}},
        {"Real Property Alternate ACRS",
         {"15A35 .. 15 Year Property Over 35yr Period (after 1980 before 5/9/85)",
          "15A45 .. 15 Year Property Over 45yr Period (after 12/31/80)",
          "18A18 .. 18 Year Property Over 18yr Period (after 3/15/84 before 6/23/84)",
          "18B18 .. 18 Year Property Over 35yr Period (after 6/22/84)",
          "18A35 .. 18 Year Property Over 35yr Period (after 3/15/84 before 6/23/84)",
          "18B35 .. 18 Year Property Over 35yr Period (after 6/22/84)",
          "18A45 .. 18 Year Property Over 45yr Period (after 3/15/84 before 6/23/84)",
          "18B45 .. 18 Year Property Over 45yr Period (after 6/22/84)",
          "19A19 .. 19 Year Property Over 19yr Period (after 5/8/85 before 1987)",
          "19A35 .. 19 Year Property Over 35yr Period (after 5/8/85 before 1987)",
          "19A45 .. 19 Year Property Over 45yr Period (after 5/8/85 before 1987)"}},
        {"Low Income Housing ACRS",
         {"15LI  .. 15 Year Property (after 1980 before 5/9/85)", "15LIL .. 15 Year Property (after 5/8/85 before 1987)",
          "15L35 .. 15 Year Property over 35yr Period (after 1980 before 5/9/85)",
          "15L45 .. 15 Year Property over 45yr Period (after 12/31/80)",
          "19L35 .. 19 Year Property over 35yr Period (after 5/9/85 before 1987)"}},
        {"Listed Property Not Used Predominantly ACRS",
         {"LP    .. Listed Property (not 18 or 19yr Real Property)",
          "LP40  .. Listed Property 18/19 yr Property Over 40yrs"}},
    };
    return categories;
}

QStringList TfrmDeprMethod::CategoryLines(const QString& caption)
{
    QStringList out;
    for (const TCategory& c : Categories()) {
        if (QString::fromLatin1(c.caption).toUpper() != caption.toUpper())
            continue;
        for (const char* line : c.lines) {
            const QString text = QString::fromLatin1(line);
            // The engine's method table decides: what it cannot compute is never offered.
            if (IsComputableMethod(CodeOf(text)))
                out << text;
            else
                WriteLog(QStringLiteral("TfrmDeprMethod: method line left out, not computable: ") + text);
        }
    }
    return out;
}

QString TfrmDeprMethod::MethodColumn(int book)
{
    if (book < 0 || book >= BookCount)
        return QString();
    return QStringLiteral("METHOD_") + QString::fromLatin1(BookSuffixes[size_t(book)]).toUpper();
}

TfrmDeprMethod::TfrmDeprMethod(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDeprMethod"));
    setWindowTitle(QStringLiteral("Select A Depreciation Method"));
    setProperty("helpContext", HelpContext);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ApplyDialogFont(this);

    auto* layout = new QVBoxLayout(this);
    RzRadioGroup1 = new TRadioGroup(QStringLiteral("Depreciation Method Category"), this);
    RzRadioGroup1->setObjectName(QStringLiteral("RzRadioGroup1"));
    RzRadioGroup1->SetColumns(2);
    for (const TCategory& c : Categories())
        RzRadioGroup1->AddItem(QString::fromLatin1(c.caption));
    layout->addWidget(RzRadioGroup1);

    lbMethodType = new QListWidget(this);
    lbMethodType->setObjectName(QStringLiteral("lbMethodType"));
    lbMethodType->setSortingEnabled(false);
    lbMethodType->setMinimumSize(460, 180);
    layout->addWidget(lbMethodType, 1);

    auto* buttons = new QDialogButtonBox(this);
    OkButton = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    CancelButton = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(RzRadioGroup1, &TRadioGroup::clicked, this, [this](int) { FillList(); });
    connect(lbMethodType, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

void TfrmDeprMethod::AddListItem(const QString& /*Text*/, const QString& Description)
{
    lbMethodType->addItem(Description);
}

void TfrmDeprMethod::SetCboMethodTypeIDX(const QString& SearchStr, int ACallerID)
{
    const QStringList items = RzRadioGroup1->Items();
    for (int i = 0; i < items.size(); ++i)
        if (items[i].compare(SearchStr, Qt::CaseInsensitive) == 0) {
            RzRadioGroup1->SetItemIndex(i);
            break;
        }
    CallerID = ACallerID;
    FillList();
}

void TfrmDeprMethod::FillList()
{
    const int index = RzRadioGroup1->ItemIndex();
    if (index < 0)
        return;
    lbMethodType->setEnabled(true);
    lbMethodType->clear();
    for (const QString& line : CategoryLines(RzRadioGroup1->Items().at(index)))
        AddListItem(QString(), line);
    if (lbMethodType->count() > 0)
        lbMethodType->setCurrentRow(0);
}

QString TfrmDeprMethod::GetChosenMethod() const
{
    const QListWidgetItem* item = lbMethodType->currentItem();
    return item ? CodeOf(item->text()) : QString();
}

void TfrmDeprMethod::SetDeprMethod(const QString& ADeprMethod, int ACallerID)
{
    const QString column = MethodColumn(ACallerID);
    if (column.isEmpty())
        return;
    TZelqData* data = ZelqData();
    if (!data)
        return;
    tdb::DataSet& ds = fTypeDlg == 1 ? static_cast<tdb::DataSet&>(data->absQAssetsTemplates)
                                     : static_cast<tdb::DataSet&>(data->absTblAssets);
    PutIntoEdit(ds);
    ds.FieldByName(column).SetAsString(ADeprMethod);
}

void TfrmDeprMethod::done(int result)
{
    if (result == QDialog::Accepted && FCanApplyValue) {
        const int index = RzRadioGroup1->ItemIndex();
        if (index >= 0)
            LastMethodCategory = RzRadioGroup1->Items().at(index).toUpper();
        const QString code = GetChosenMethod();
        if (!code.isEmpty()) {
            try {
                SetDeprMethod(code, CallerID);
            } catch (const tdb::AbortError&) {
                return;  // the dataset refused the edit; the dialog stays open
            } catch (const std::exception& e) {
                ShowDialogError(e);
                return;
            }
        }
    }
    QDialog::done(result);
}
