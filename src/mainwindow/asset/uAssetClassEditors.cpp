// The General page's classification editors: the tax class with its automatic method
// and life for real property, and the investment credit with its period's option list.
#include "mainwindow/uNewMain.h"
#include "app/uErrorText.h"

#include "app/uConstants.h"
#include "app/uErrors.h"
#include "mainwindow/asset/uBookExits.h"
#include "mainwindow/asset/uGeneralPage.h"
#include "mainwindow/asset/uItcOptions.h"
#include "mainwindow/asset/uTaxClass.h"
#include "mainwindow/sidepages/uAmountWindows.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "platform/widgets/DBEditors.h"
#include "store/uTraceLog.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "store/uMiscUtils.h"

#include <QAbstractItemView>
#include <QPointer>
#include <QFontMetrics>
#include <QStyle>

#include <functional>
#include <optional>

namespace {

QString messageOf(const std::exception& e) { return ErrorText(e); }

// The record's classification exits with the General page's hooks: the class picker
// and the adjusted-basis editor.
TBookExits ClassExits(TZelqData& data, TGeneralPage& page, std::function<void()> picker)
{
    TBookExits exits(data);
    exits.OpenTaxClassPicker = std::move(picker);
    QPointer<TDBNumericEdit> basis = page.ITCAdjBasisEdit;
    exits.ITCAdjBasisEnabled = [basis](bool manual) {
        if (basis)
            basis->setEnabled(manual);
    };
    return exits;
}

} // namespace

// ---------------------------------------------------------------- investment credit

void TNewMain::ITCOptionFill()
{
    TZelqData* d = ZelqData();
    if (!d)
        return;
    tdb::Table& a = d->absTblAssets;
    // The choices go to the page's combo once the page is built; the rest holds without it.
    TDBComboBox* combo = m_generalPage ? m_generalPage->dbcboITCOption : nullptr;
    try {
        const QDate serv = a.Active() && !a.IsEmpty() ? a.FieldByName(QStringLiteral("SERV_DATE")).AsDate() : QDate();
        const int period = ItcPeriodOf(serv);
        m_ITC_Opt = period;
        const TItcPeriod& p = ItcPeriod(period);
        // The list is rebuilt under the table's controls, so that the rebuild writes nothing.
        std::optional<tdb::DataSet*> detached;
        if (!CollectWarnings && a.Active()) {
            a.DisableControls();
            detached = &a;
        }
        struct Reattach
        {
            std::optional<tdb::DataSet*>& ds;
            ~Reattach()
            {
                if (ds && (*ds)->Active())
                    (*ds)->EnableControls();
            }
        } reattach{detached};
        std::optional<TEditorEventsGuard> quiet;
        if (combo)
            quiet.emplace(std::initializer_list<TEditorEvents*>{&combo->Events});
        TDBComboBox::DefineTagRule(18, TDBComboBox::TKeyRule::Listed, QString::fromLatin1(p.keys));
        if (combo)
            SetItcOptions(combo, period);
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.ITCOptionFill ERROR : ") + messageOf(e));
    }
}

void TNewMain::ITCOptionChanged(bool exiting)
{
    if (AppState != asReady)
        return;
    TBookExits exits = ClassExits(*ZelqData(), *m_generalPage, [this] { btnEditTaxClassButtonClick(); });
    if (!exiting) {
        TDBComboBox* combo = m_generalPage->dbcboITCOption;
        exits.ApplyITCOption(combo->currentIndex() >= 0 ? combo->Code(combo->currentIndex()) : QString());
        return;
    }
    try {
        exits.ITCOptionExit();
    } catch (const std::exception& e) {
        if (!dynamic_cast<const tdb::AbortError*>(&e))
            ShowAppMessage(messageOf(e), MB_ICONERROR, true);
    }
}

// ---------------------------------------------------------------- tax class

void TNewMain::btnEditTaxClassButtonClick()
{
    TfrmTaxClass picker(this);
    picker.SetCboClassTypeIDX(m_generalPage->btnEditTaxClass->text());
    picker.exec();
}

void TNewMain::btnEditTaxClassExit()
{
    // The editor has written its text into the row; the exit works on the row.
    try {
        ClassExits(*ZelqData(), *m_generalPage, [this] { btnEditTaxClassButtonClick(); }).TaxClassExit();
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.btnEditTaxClassExit ERROR : ") + messageOf(e));
        if (!dynamic_cast<const tdb::AbortError*>(&e))
            ShowAppMessage(messageOf(e), MB_ICONERROR, true);
    }
}
