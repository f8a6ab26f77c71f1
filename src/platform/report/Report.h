#pragma once
// Banded layouts and the report that prints them.
//
//   rep::Report r;  r.Name = "ppBookValueReport4";
//   auto& title = r.Band(rep::BandType::PageHeader);  title.Height = 20;
//   auto& l = title.Add<rep::Label>("ppLabel3");  l.Caption = "Net Book Value"; l.Left = 80;
//   r.DataPipeline = &pipeline;
//   auto& g = r.AddGroup("ppGroup18");  g.SetBreakField("AGROUP");   // empty: no break
//   auto& t = r.Band(rep::BandType::Detail).Add<rep::DBText>("ppDBText1");  t.DataField = "Cost";
//   std::shared_ptr<rep::Document> doc = r.Render();   // headless, every page
//   r.Print();   // renders and hands the document on (preview, or the file device)
//
// Order of events while rendering:
//   Report::BeforePrint, then per page OnStartPage ... OnEndPage, Report::AfterPrint,
//   OnRendered(report, document). Per band: Band::BeforePrint, each component's OnPrint and
//   OnGetText, Band::AfterPrint. A band or component made invisible in BeforePrint/OnPrint
//   does not print. A TwoPass report renders twice when its handlers ask for PageCount() or
//   SecondPass() in the first pass; the second pass knows PageCount(). Page-number variables
//   need no second pass: their texts are filled in when the document is complete.
#include "Components.h"
#include "Document.h"
#include "Pipeline.h"
#include "ReportTypes.h"

#include <functional>
#include <memory>
#include <vector>

namespace rep {

class Band
{
public:
    explicit Band(BandType type) : m_type(type) {}
    Band(const Band&) = delete;
    Band& operator=(const Band&) = delete;

    BandType Type() const { return m_type; }
    Layout* ParentLayout() const { return m_layout; }
    Group* ParentGroup() const { return m_group; }

    QString Name;
    double Height = 5;         // mm
    bool Visible = true;
    bool PrintHeightStatic = false;   // true: never stretches, even for wrapped texts / sub-reports
    bool NewPageBefore = false;       // summary / group footer on a new page

    std::function<void(Band&)> BeforePrint;
    std::function<void(Band&)> AfterPrint;

    template <class T> T& Add(const QString& name = {})
    {
        auto c = std::make_unique<T>();
        c->Name = name;
        T& ref = *c;
        adopt(std::move(c));
        return ref;
    }
    // Takes a component out of this band and into another (keeps its position values).
    void MoveTo(Component& c, Band& target);
    const std::vector<std::unique_ptr<Component>>& Components() const { return m_components; }
    Component* Find(const QString& name) const;
    // ---- designer
    // Takes a component out of the band and destroys it.
    void Remove(Component& c);
    // Puts a component at position index of the band's list (drawing order).
    void Reorder(Component& c, int index);
    // ---- end designer

private:
    friend class Layout;
    friend class Group;
    void adopt(std::unique_ptr<Component> c);
    BandType m_type;
    Layout* m_layout = nullptr;
    Group* m_group = nullptr;
    std::vector<std::unique_ptr<Component>> m_components;
};

// A group: breaks when the value of its break field (or of BreakValue) changes between
// rows. With no break field and no BreakValue the group is off: header and footer never print.
class Group
{
public:
    Group();
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    QString Name;
    void SetBreakField(const QString& field) { m_breakField = field; }
    const QString& BreakField() const { return m_breakField; }
    std::function<QVariant(Group&)> BreakValue;   // instead of a field (e.g. a computed key)
    bool Active() const { return !m_breakField.isEmpty() || BreakValue; }
    bool NewPage = false;               // each group starts on a new page
    bool ReprintHeaderOnNewPage = false;
    bool KeepTogether = false;          // header moves to the next page when its first row does not fit

    Band& Header() { return *m_header; }
    Band& Footer() { return *m_footer; }
    const Band& Header() const { return *m_header; }
    const Band& Footer() const { return *m_footer; }
    Layout* ParentLayout() const { return m_layout; }

    QVariant CurrentValue() const { return m_value; }   // the key of the group printing now

private:
    friend class Layout;
    friend class Renderer;
    QString m_breakField;
    std::unique_ptr<Band> m_header, m_footer;
    Layout* m_layout = nullptr;
    QVariant m_value;
};

// Bands, groups and a pipeline: the body of a report or of a sub-report.
class Layout
{
public:
    Layout();
    virtual ~Layout();
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;

    QString Name;
    Pipeline* DataPipeline = nullptr;   // null: the detail band prints once
    bool Visible = true;                // a sub-report's layout can be switched off

    // The band of a type, created on first use (not for group bands: see AddGroup).
    rep::Band& Band(BandType type);
    rep::Band* FindBand(BandType type) const;
    bool HasBand(BandType type) const { return FindBand(type) != nullptr; }

    Group& AddGroup(const QString& name = {});   // outermost first
    const std::vector<std::unique_ptr<Group>>& Groups() const { return m_groups; }
    Group* FindGroup(const QString& name) const;
    // ---- designer
    // Takes a group (and its bands' components) out of the layout and destroys it; calcs
    // that reset with it no longer reset.
    void RemoveGroup(Group& g);
    // Takes a band of a type out (not group bands) with its components.
    void RemoveBand(BandType type);
    // The name of the pipeline a template gave (kept when no such pipeline was found).
    QString DataPipelineName;
    // ---- end designer

    // Every component, sub-reports' included (depth first).
    std::vector<Component*> AllComponents() const;
    Component* FindComponent(const QString& name) const;
    template <class T> T* Find(const QString& name) const { return dynamic_cast<T*>(FindComponent(name)); }
    std::vector<rep::Band*> AllBands() const;

    Layout* Parent() const { return m_parent; }

private:
    friend class rep::Band;
    std::vector<std::unique_ptr<rep::Band>> m_bands;   // title, page header, detail, page footer, summary
    std::vector<std::unique_ptr<Group>> m_groups;
    Layout* m_parent = nullptr;
};

// Sets the font size of every component tagged 1 (labels) and 2 (data).
void ApplyTagFontSizes(Layout& layout, double labelFontSize, double dataFontSize);

class Report : public Layout
{
public:
    Report();
    ~Report() override;

    PageSetup Page;
    bool TwoPass = false;
    // Print settings carried into the rendered document (see PrintSettings in Document.h).
    QString DocumentName;
    QString DeviceType = QStringLiteral("Screen");
    bool AllowPrintToFile = true;
    QString DefaultFileDeviceType = QStringLiteral("XLSReport");
    QString TextFileName;     // export file name proposed in the print dialog
    bool OpenFile = true;     // open an exported file afterwards
    std::function<void(PrintDialogChoice&)> OnPrintDialogCreate;   // must not use objects freed after the run
    std::function<void(const PrintDialogChoice&)> OnPrintDialogClose;

    std::function<void(Report&)> BeforePrint, AfterPrint, OnStartPage, OnEndPage;
    std::function<void(Report&, Document&)> OnRendered;   // attach what the preview needs later

    // While rendering: the page being printed (1-based) and, in a two-pass report's second
    // pass (or after rendering), the page count; 0 when not known yet.
    int PageNo() const { return m_pageNo; }
    int PageCount() const { m_passAsked = true; return m_pageCount; }
    bool SecondPass() const { m_passAsked = true; return m_secondPass; }

    // Renders the whole document; nothing of the layout or its pipelines is needed afterwards.
    std::shared_ptr<Document> Render();
    // Render, then hand the document to the print handler (see SetPrintHandler).
    void Print();

private:
    friend class Renderer;
    int m_pageNo = 0;
    int m_pageCount = 0;
    bool m_secondPass = false;
    // Whether anything asked for the page count or the pass while rendering: when nothing
    // did, a two-pass report's first pass is its document (page numbers are filled in).
    mutable bool m_passAsked = false;
};

// What Report::Print does with a rendered document. The default handler opens the
// preview (installed by the window layer) for DeviceType "Screen" and otherwise prints to
// the named device with the document's TextFileName. A report run installs a collector
// so that the preview opens only after the run's transaction has ended.
using PrintHandler = std::function<void(std::shared_ptr<Document>)>;
PrintHandler SetPrintHandler(PrintHandler handler);   // returns the previous one
// The preview opener used by the default handler (the window layer sets it).
using PreviewOpener = std::function<void(std::shared_ptr<Document>)>;
void SetPreviewOpener(PreviewOpener opener);
PreviewOpener CurrentPreviewOpener();

// Collects every document printed while it lives (RAII; restores the previous handler).
class DocumentCollector
{
public:
    DocumentCollector();
    ~DocumentCollector();
    DocumentCollector(const DocumentCollector&) = delete;
    DocumentCollector& operator=(const DocumentCollector&) = delete;
    const std::vector<std::shared_ptr<Document>>& Documents() const { return m_docs; }
    std::vector<std::shared_ptr<Document>> Take();

private:
    PrintHandler m_previous;
    std::vector<std::shared_ptr<Document>> m_docs;
};

// Number pictures: the program installs its formatter ("#,#.00", "##0.0000%" ...);
// the engine's own fallback covers the plain pictures.
using NumberFormatter = std::function<QString(const QString& picture, double value)>;
void SetNumberFormatter(NumberFormatter formatter);
QString FormatNumber(const QString& picture, double value);
// Date pictures made of m, mm, mmm, mmmm, d, dd, yy, yyyy, h, hh, nn, ss and separators.
QString FormatDate(const QString& picture, const QDateTime& value);

} // namespace rep
