#include "mainwindow/shell/uProjectionCopy.h"

#include "app/uAppProps.h"
#include "app/uConstants.h"
#include "mainwindow/shell/uDialogSupport.h"
#include "mainwindow/shell/uSaveDatabase.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uMainHost.h"
#include "store/uMessageService.h"
#include "store/uMiscUtils.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QDate rowDate(const tdb::DataSet& ds, const char* column)
{
    return ds.FieldByName(QLatin1String(column)).AsDate();
}

// The first year of a projection: the year the company is first calculated for when that
// is still to come, else its last calculated year, never before its first fiscal year.
int firstProjectionYear(const tdb::DataSet& c)
{
    int first = c.FieldByName(QStringLiteral("NEW_1ST_YR")).AsBoolean() ? rowDate(c, "YEAR_USED").year()
                                                                        : rowDate(c, "CALCYRLAST").year();
    const int start = rowDate(c, "FYR_START").year();
    if (start >= first)
        first = start;
    return first;
}

// The record rules' error handlers reset the cursor completely; a level they took is not given back twice.
void PopBusy()
{
    if (BusyCursorDepth() > 0)
        SetBusyCursor(crBusyPop);
}

const char* const kComplete =
    "Projection complete.\r\n\r\nClick Ok and you can run reports for the Projection year. When done, close this "
    "Projection file and you can re-open your original file.";

} // namespace

std::uint16_t LastProjectionYear = 0;

TProjectionWindow& ProjectionWindow()
{
    static TProjectionWindow window;
    return window;
}

QString GetProjectionsDBName(const QString& openFile, const QDateTime& now)
{
    const QFileInfo info(openFile);
    return QDir(info.absolutePath())
        .filePath(QStringLiteral("Projections-") + now.toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss-zzz")) +
                  QLatin1Char('-') + info.completeBaseName().left(7) + QStringLiteral(".ozra"));
}

// ---------------------------------------------------------------- the year dialog

TfmCalcProjection::TfmCalcProjection(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmCalcProjection"));
    setWindowTitle(QStringLiteral("Create Projection."));
    ApplyDialogFont(this);
    lblInfo = new QLabel(QStringLiteral("Press 'Continue' button to create a Projections database and automatically "
                                        "calculate all years up to the Projection year. "),
                         this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);
    lblInfo->setMargin(6);
    lblInfo->setAutoFillBackground(true);
    QPalette p = lblInfo->palette();
    p.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));
    p.setColor(QPalette::WindowText, Qt::black);
    lblInfo->setPalette(p);
    lblInfo->setMinimumWidth(lblInfo->fontMetrics().averageCharWidth() * 50);
    numedtEndYear = new QSpinBox(this);
    numedtEndYear->setObjectName(QStringLiteral("numedtEndYear"));
    numedtEndYear->setRange(1950, 3000);
    numedtEndYear->setAlignment(Qt::AlignRight);
    numedtEndYear->installEventFilter(this);
    btnContinue = new QPushButton(QStringLiteral("Continue"), this);
    btnContinue->setObjectName(QStringLiteral("btnContinue"));
    btnContinue->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* year = new QHBoxLayout;
    year->addWidget(new QLabel(QStringLiteral("Enter a Projection year:"), this));
    year->addWidget(numedtEndYear);
    year->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnContinue);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblInfo);
    layout->addLayout(year);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(btnContinue, &QPushButton::clicked, this, [this] { btnContinueClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });

    const int proposed = ProposedYear();
    if (proposed > 0) {
        numedtEndYear->setMinimum(proposed);
        numedtEndYear->setValue(proposed);
    }
}

int TfmCalcProjection::ProposedYear()
{
    TZelqData* d = ZelqData();
    if (!d)
        return 0;
    if (!d->absTblClient.Active())
        d->absTblClient.Open();
    if (d->absTblClient.IsEmpty())
        return 0;
    return firstProjectionYear(d->absTblClient);
}

void TfmCalcProjection::KeepAtLeastMinimum()
{
    numedtEndYear->interpretText();
    if (numedtEndYear->value() < numedtEndYear->minimum())
        numedtEndYear->setValue(numedtEndYear->minimum());
}

void TfmCalcProjection::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    QTimer::singleShot(0, this, [this] {
        if (numedtEndYear->isEnabled() && numedtEndYear->isVisible())
            numedtEndYear->setFocus(Qt::OtherFocusReason);
    });
}

bool TfmCalcProjection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == numedtEndYear && (event->type() == QEvent::FocusOut || event->type() == QEvent::Leave))
        KeepAtLeastMinimum();
    return QDialog::eventFilter(watched, event);
}

void TfmCalcProjection::btnContinueClick()
{
    KeepAtLeastMinimum();
    LastProjectionYear = std::uint16_t(numedtEndYear->value());
    accept();
}

// ---------------------------------------------------------------- the command

void CheckProjectionDBOpen()
{
    TProjectionWindow& window = ProjectionWindow();
    if (window.SetProjectionDBStyle)
        window.SetProjectionDBStyle(false);
    TZelqData* d = ZelqData();
    if (!d)
        return;
    tdb::Table& p = d->absTblProjection;
    if (!p.Active())
        p.Open();
    if (p.IsEmpty())
        return;
    p.First();
    if (window.SetProjectionDBStyle)
        window.SetProjectionDBStyle(p.FieldByName(QStringLiteral("SHOW_CAPTION")).AsBoolean());
}

bool StartProjection1Click(QWidget* owner)
{
    TZelqData* d = ZelqData();
    if (!d)
        return false;
    TProjectionWindow& window = ProjectionWindow();
    WriteLog(QStringLiteral("SetProjectionYears BEGIN"));
    // 1.
    SetBusyCursor(crBusyPush);
    Host().DisplayStatus(QStringLiteral("Projections Database creation..."));
    auto stop = [] {
        PopBusy();
        Host().DisplayStatus(QString());
    };
    // 2.
    {
        TfmCalcProjection dialog(owner);
        if (dialog.exec() != QDialog::Accepted) {
            stop();
            return false;
        }
    }
    bool calculated = false;
    try {
        // 3.
        const QString source = d->CompanyDBFileName().isEmpty() ? d->absCompanyDB.FileName() : d->CompanyDBFileName();
        const QString sourceName = QFileInfo(source).fileName();
        const QString target = GetProjectionsDBName(source);
        WriteLog(QStringLiteral("SetProjectionYears 1. ") + target);
        // A copy that failed has been reported; the source stays open and nothing else happens.
        if (!SaveDatabase(target, true)) {
            WriteLog(QStringLiteral("SetProjectionYears END"));
            stop();
            return false;
        }
        const QDateTime created = QDateTime::currentDateTime();
        if (!d->absCompanyDB.IsOpen() ||
            QFileInfo(d->absCompanyDB.FileName()).canonicalFilePath() != QFileInfo(target).canonicalFilePath())
            throw std::runtime_error(("The projection copy " + target + " could not be opened.").toStdString());
        // 4.
        tdb::Table& p = d->absTblProjection;
        if (!p.Active())
            p.Open();
        p.Append();
        p.FieldByName(QStringLiteral("INIT_DB_NAME")).SetAsString(sourceName);
        p.FieldByName(QStringLiteral("DATE_CREATE")).SetAsDateTime(created);
        p.FieldByName(QStringLiteral("SHOW_CAPTION")).SetAsBoolean(true);
        p.FieldByName(QStringLiteral("PROJECTION_YEAR")).SetAsDate(QDate(LastProjectionYear, 1, 1));
        p.Post();
        // 5.
        if (window.SetProjectionDBStyle)
            window.SetProjectionDBStyle(true);
        // 6. The last year is the one just chosen: a copy of a copy keeps its first row's year too.
        tdb::Table& c = d->absTblClient;
        if (!c.Active())
            c.Open();
        const int first = firstProjectionYear(c);
        const int last = std::max<int>(LastProjectionYear, first);
        WriteLog(QStringLiteral("SetProjectionYears 2. %1 - %2").arg(first).arg(last));
        // 7, 8.
        if (window.SetChildControlsEnabled)
            window.SetChildControlsEnabled(false);
        SetBusyCursor(crBusyPush);
        std::exception_ptr failure;
        try {
            d->CalcProjectionsDatabase(std::uint16_t(first), std::uint16_t(last));
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            d->RefreshGrid();
        } catch (...) {
        }
        if (window.EnableBookEditors)
            window.EnableBookEditors();
        PopBusy();
        if (window.SetChildControlsEnabled)
            window.SetChildControlsEnabled(true);
        if (failure)
            std::rethrow_exception(failure);
        calculated = true;
        Host().DisplayStatus(QString());
        PopBusy();
        MessageService().MessageBox(QLatin1String(kComplete), QStringLiteral("Projections Database"), MB_OK);
    } catch (...) {
        // 9.
        const QString text = ErrorText(std::current_exception());
        WriteLog(QStringLiteral("SetProjectionYears ERROR : ") + text);
        ShowAppMessage(text, MB_ICONERROR, true);
        stop();
    }
    WriteLog(QStringLiteral("SetProjectionYears END"));
    return calculated;
}
