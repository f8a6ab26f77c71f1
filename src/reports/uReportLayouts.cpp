#include "reports/uReportLayouts.h"

#include "app/uPrintDevice.h"
#include "reports/uReportNames.h"
#include "store/uFormatFloat.h"

namespace rl {

namespace {

// The print-device hooks over the engine's print-dialog choice.
class ChoiceAccess : public TPrintDialogAccess
{
public:
    ChoiceAccess(rep::PrintDialogChoice* c, const rep::PrintDialogChoice* cc) : m_c(c), m_cc(cc) {}
    bool HasPrintDialog() const override { return true; }
    bool PrintDialogClosedWithOK() const override { return choice().Accepted; }
    QString DeviceType() const override { return choice().DeviceType; }
    void SetDeviceType(const QString& device) override
    {
        if (m_c)
            m_c->DeviceType = device;
    }

private:
    const rep::PrintDialogChoice& choice() const { return m_c ? *m_c : *m_cc; }
    rep::PrintDialogChoice* m_c;
    const rep::PrintDialogChoice* m_cc;
};

} // namespace

void LetterPortrait(rep::Report& r)
{
    r.Page.PaperName = QStringLiteral("Letter");
    r.Page.PaperOrientation = rep::Orientation::Portrait;
    r.Page.MarginLeft = r.Page.MarginRight = 6.35;
    r.Page.MarginTop = r.Page.MarginBottom = 8;
}

void InstallNumberFormatter()
{
    rep::SetNumberFormatter([](const QString& picture, double value) { return FormatFloat(picture, value); });
}

void PrintSettings(rep::Report& r, const QString& designExportFile, bool twoPass)
{
    InstallNumberFormatter();
    r.DeviceType = QStringLiteral("Screen");
    r.AllowPrintToFile = true;
    r.DefaultFileDeviceType = QStringLiteral("XLSReport");
    r.OpenFile = true;
    r.TwoPass = twoPass;
    r.TextFileName = ExportFileName(designExportFile);
    r.OnPrintDialogCreate = [](rep::PrintDialogChoice& c) {
        ChoiceAccess a(&c, nullptr);
        ApplyPrintDevice(a);
    };
    r.OnPrintDialogClose = [](const rep::PrintDialogChoice& c) {
        ChoiceAccess a(nullptr, &c);
        RememberPrintDevice(a);
    };
}

rep::Label& AddLabel(rep::Band& band, const QString& name, const QString& caption, double left, double top,
                     double width, Qt::Alignment align, bool bold, double size, int tag)
{
    rep::Label& l = band.Add<rep::Label>(name);
    l.Caption = caption;
    l.Left = left;
    l.Top = top;
    l.Width = width;
    l.Height = size * 0.5;
    l.Alignment = align | Qt::AlignVCenter;
    l.Font.setPointSizeF(size);
    l.Font.setBold(bold);
    l.Tag = tag;
    return l;
}

rep::DBText& AddText(rep::Band& band, const QString& name, const QString& field, double left, double top,
                     double width, Qt::Alignment align, const QString& format, int tag)
{
    rep::DBText& t = band.Add<rep::DBText>(name);
    t.DataField = field;
    t.Left = left;
    t.Top = top;
    t.Width = width;
    t.Height = 3.8;
    t.Alignment = align | Qt::AlignVCenter;
    t.DisplayFormat = format;
    t.Font.setPointSizeF(7.5);
    t.Tag = tag;
    return t;
}

rep::DBCalc& AddSum(rep::Band& band, const QString& name, const QString& field, double left, double top,
                    double width, const QString& format)
{
    rep::DBCalc& c = band.Add<rep::DBCalc>(name);
    c.DataField = field;
    c.Type = rep::CalcType::Sum;
    c.Left = left;
    c.Top = top;
    c.Width = width;
    c.Height = 3.8;
    c.Alignment = Qt::AlignRight | Qt::AlignVCenter;
    c.DisplayFormat = format;
    c.Font.setPointSizeF(7.5);
    c.Font.setBold(true);
    c.Tag = 2;
    return c;
}

rep::Line& AddLine(rep::Band& band, const QString& name, double left, double top, double width, bool doubleLine)
{
    rep::Line& l = band.Add<rep::Line>(name);
    l.Left = left;
    l.Top = top;
    l.Width = width;
    l.Height = 1;
    l.DoubleLine = doubleLine;
    l.Position = rep::LinePosition::Top;
    return l;
}

rep::SystemVariable& AddPageText(rep::Band& band, double pageWidth)
{
    rep::SystemVariable& page = band.Add<rep::SystemVariable>(QStringLiteral("ppSystemVariablePage"));
    page.VarType = rep::SystemVarType::PageNoDesc;
    page.Left = pageWidth - 50;
    page.Top = 17;
    page.Width = 50;
    page.Height = 4;
    page.Alignment = Qt::AlignRight | Qt::AlignVCenter;
    page.Font.setPointSizeF(8);
    return page;
}

double AddTitleArea(rep::Report& r, rep::Band& band, TitleLabels& out, const QString& companyName,
                    const QString& titleName, const QString& dateName, const QString& bookName,
                    const QString& preparerName, const QString& filterName)
{
    const double w = r.Page.PrintableWidth();
    out.Company = &AddLabel(band, companyName, {}, 0, 0, w, Qt::AlignHCenter, true, 10, 0);
    out.Title = &AddLabel(band, titleName, {}, 0, 5.5, w, Qt::AlignHCenter, true, 11, 0);
    out.Date = &AddLabel(band, dateName, {}, 0, 11.5, w, Qt::AlignHCenter, false, 9, 0);
    out.Book = &AddLabel(band, bookName, {}, 0, 17, 110, Qt::AlignLeft, false, 8, 1);
    rep::SystemVariable& created = band.Add<rep::SystemVariable>(QStringLiteral("ppSystemVariableCreated"));
    created.VarType = rep::SystemVarType::PrintDate;
    created.DisplayFormat = QStringLiteral("mm/dd/yyyy");
    created.Prefix = QStringLiteral("Report Created: ");
    created.Left = 0;
    created.Top = 21;
    created.Width = 70;
    created.Height = 4;
    created.Font.setPointSizeF(8);
    created.Tag = 1;
    out.Preparer = &AddLabel(band, preparerName, {}, 0, 25, 110, Qt::AlignLeft, false, 8, 1);
    AddPageText(band, w).Tag = 1;
    out.Filter = &AddLabel(band, filterName, {}, w - 110, 25, 110, Qt::AlignRight, false, 8, 1);
    return 30;
}

} // namespace rl
