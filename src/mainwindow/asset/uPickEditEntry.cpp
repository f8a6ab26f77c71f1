#include "mainwindow/asset/uPickEditEntry.h"

#include "app/uConstants.h"
#include "mainwindow/shell/uDialogSupport.h"
#include "platform/data/DataSet.h"
#include "platform/widgets/DBEditors.h"
#include "store/Logs.h"
#include "store/uMiscUtils.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmPickEditEntry::TfrmPickEditEntry(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPickEditEntry"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ApplyDialogFont(this);
    EditSource.setObjectName(QStringLiteral("EditSource"));

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    EntryEdit = new TDBEdit(this);
    EntryEdit->setObjectName(QStringLiteral("EntryEdit"));
    EntryEdit->setMaxLength(30);
    lblAcnum = new QLabel(QStringLiteral("Account #:"), this);
    AcnumEdit = new TDBEdit(this);
    AcnumEdit->setObjectName(QStringLiteral("AcnumEdit"));
    lblDesc = new QLabel(QStringLiteral("Description:"), this);
    DescEdit = new TDBEdit(this);
    DescEdit->setObjectName(QStringLiteral("DescEdit"));
    grid->addWidget(EntryEdit, 0, 0, 1, 2);
    grid->addWidget(lblAcnum, 1, 0);
    grid->addWidget(AcnumEdit, 1, 1);
    grid->addWidget(lblDesc, 2, 0);
    grid->addWidget(DescEdit, 2, 1);
    layout->addLayout(grid);

    auto* buttons = new QDialogButtonBox(this);
    btnPost = buttons->addButton(QStringLiteral("Post"), QDialogButtonBox::AcceptRole);
    btnPost->setObjectName(QStringLiteral("btnPost"));
    btnPost->setDefault(true);
    btnCancel = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumWidth(300);
}

void TfrmPickEditEntry::BindSingle(const QString& field)
{
    bLocationOrGroupOnly = true;
    EntryEdit->SetDataSource(&EditSource);
    EntryEdit->SetDataField(field);
}

void TfrmPickEditEntry::BindAccount(const QString& acnumField, const QString& descField)
{
    bLocationOrGroupOnly = false;
    AcnumEdit->SetDataSource(&EditSource);
    AcnumEdit->SetDataField(acnumField);
    DescEdit->SetDataSource(&EditSource);
    DescEdit->SetDataField(descField);
}

void TfrmPickEditEntry::showEvent(QShowEvent* event)
{
    // The layout closes up round the editors in use.
    EntryEdit->setVisible(bLocationOrGroupOnly);
    for (QWidget* w : {static_cast<QWidget*>(lblAcnum), static_cast<QWidget*>(AcnumEdit),
                       static_cast<QWidget*>(lblDesc), static_cast<QWidget*>(DescEdit)})
        w->setVisible(!bLocationOrGroupOnly);
    QDialog::showEvent(event);
    (bLocationOrGroupOnly ? EntryEdit : AcnumEdit)->setFocus();
}

void TfrmPickEditEntry::done(int result)
{
    tdb::DataSet* ds = EditSource.GetDataSet();
    if (ds && (ds->State() == tdb::DataSetState::Edit || ds->State() == tdb::DataSetState::Insert)) {
        try {
            if (result == QDialog::Accepted)
                ds->Post();   // the editors hand over their pending text first
            else
                ds->Cancel();
        } catch (const tdb::AbortError&) {
            // Refused by the list's check, which said why (or did the work itself).
        } catch (const std::exception& e) {
            // A duplicate or otherwise refused entry is said, not dropped silently.
            const auto* engine = dynamic_cast<const tdb::EngineError*>(&e);
            const QString text = engine ? engine->ErrorMessage() : QString::fromLocal8Bit(e.what());
            WriteLog(QStringLiteral("TfrmPickEditEntry: post failed: ") + text);
            ShowAppMessage(text, MB_ICONERROR);
        }
        try {
            if (ds->State() == tdb::DataSetState::Edit || ds->State() == tdb::DataSetState::Insert)
                ds->Cancel();
        } catch (...) {
        }
    }
    QDialog::done(result);
}
