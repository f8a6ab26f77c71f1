#pragma once
// The end-user report designer: a design surface with the bands of a layout, a palette, the
// fields of the report's pipelines, a property panel, a data page and undo/redo.
//
//   TDesignedReport rpt;  rpt.AddHostPipeline("AssetPipeline", &assets, fields, true);
//   rpt.NewReport();                               // or rpt.LoadTemplate(xml)
//   TReportDesigner d(rpt);
//   d.OnSave = [&](TReportDesigner& d) { store(d.Designed().SaveTemplate()); return true; };
//   d.exec();
//
// Every change goes through one of the operations below (the surface's mouse work and the
// property panel call them too), each one step of the undo stack. Components are named by
// their Name; bands by type and, for group bands, the group's index.
#include "DesignerData.h"

#include <QDialog>
#include <QPointer>
#include <QUndoStack>

#include <functional>
#include <memory>

class QAction;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QScrollArea;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QFormLayout;

struct TBandRef
{
    rep::BandType Type = rep::BandType::Detail;
    int Group = -1;   // group bands: the group's index (outermost 0)
    bool operator==(const TBandRef& o) const { return Type == o.Type && Group == o.Group; }
};

class TReportDesigner : public QDialog
{
public:
    explicit TReportDesigner(TDesignedReport& report, QWidget* parent = nullptr);
    ~TReportDesigner() override;

    TDesignedReport& Designed() const { return m_rpt; }
    rep::Report& Layout() const { return m_rpt.Report(); }
    QUndoStack& UndoStack() { return m_undo; }
    bool Modified() const { return !m_undo.isClean(); }
    void MarkSaved() { m_undo.setClean(); }

    // ---- operations (each one undo step; false when nothing could be done)
    // Adds a component at topLeft (mm in the band); DBText/DBCalc read field of pipeline
    // (empty: the report's main data). Returns the new component's name.
    QString AddComponent(rep::ComponentKind kind, TBandRef band, QPointF topLeft, const QString& field = {},
                         const QString& pipeline = {});
    bool MoveComponent(const QString& name, TBandRef band, QPointF topLeft);
    bool SetComponentGeometry(const QString& name, const QRectF& rect);   // position and size in its band
    bool DeleteComponent(const QString& name);
    // Properties: Name, Caption, DataField, Pipeline, DisplayFormat, Prefix, VarType, CalcType,
    // ResetGroup, BlankWhenZero, FontFamily, FontSize, Bold, Italic, Underline, Alignment, Color,
    // WordWrap, AutoSize, Visible, LinePosition, Weight, ShapeType, PenColor, BrushColor, Stretch.
    bool SetProperty(const QString& name, const QString& property, const QVariant& value);
    bool SetImage(const QString& name, const QImage& image);
    // Groups (outermost first) and bands. Group properties: BreakField, NewPage, KeepTogether,
    // ReprintHeader. Band properties: Height, Visible, NewPageBefore, PrintHeightStatic.
    int AddGroup(const QString& breakField);
    bool RemoveGroup(int index);
    bool SetGroupProperty(int index, const QString& property, const QVariant& value);
    bool SetBandProperty(TBandRef band, const QString& property, const QVariant& value);
    bool AddBand(rep::BandType type);
    bool RemoveBand(rep::BandType type);
    // Report properties: Name, Paper, Orientation (0 portrait, 1 landscape), TwoPass.
    bool SetReportProperty(const QString& property, const QVariant& value);
    // The data page's settings; the query is checked and opened first (error: why not).
    bool ApplyDataSettings(const rep::TemplateData& data, QString* error = nullptr);

    // ---- selection
    void Select(const QString& name);
    void SelectBand(TBandRef band);
    QString SelectedName() const { return m_selected; }

    // ---- preview, print, save
    std::shared_ptr<rep::Document> RenderDocument(QString* error);
    void PreviewClick();
    void PrintClick();
    void SaveClick();   // OnSave, or a template file when the host stores none
    std::function<bool(TReportDesigner&)> OnSave;

    // Test seam and menu commands of the surface.
    QGraphicsView* View() const { return m_view; }
    QGraphicsScene* Scene() const { return m_scene; }
    rep::Band* FindBand(TBandRef band) const;
    TBandRef RefOf(const rep::Band& band) const;
    // Drops a field of a pipeline at a scene point (as dragging it from the field list does).
    QString DropField(const QString& pipeline, const QString& field, QPointF scenePos);
    // The band and the point in it under a scene point (false: none).
    bool BandAt(QPointF scenePos, TBandRef& band, QPointF& inBand) const;

protected:
    void reject() override;

private:
    class ComponentItem;
    class BandItem;
    class SurfaceView;
    class FieldTree;
    class SnapshotCommand;
    friend class ComponentItem;
    friend class SnapshotCommand;

    bool change(const QString& text, const std::function<bool()>& mutate);
    void restore(const QByteArray& xml);
    void rebuildScene();
    void rebuildFields();
    void schedulePanel();
    void rebuildPanel();
    void buildComponentPanel(QFormLayout* form, rep::Component& c);
    void buildBandPanel(QFormLayout* form, rep::Band& b);
    void buildReportPanel(QFormLayout* form);
    void buildDataPage(QWidget* page);
    void loadDataPage();
    rep::TemplateData dataPageSettings() const;
    void updateBuiltSql();
    void updateActions();
    QString uniqueName(rep::ComponentKind kind) const;
    TBandRef currentBand() const;
    QPointF freeSpot(TBandRef band) const;
    bool askToSave();

    TDesignedReport& m_rpt;
    QUndoStack m_undo;
    QString m_selected;
    TBandRef m_selectedBand;
    bool m_bandSelected = false;
    bool m_panelPending = false;
    bool m_rebuilding = false;

    QToolBar* m_toolbar = nullptr;
    QTabWidget* m_tabs = nullptr;
    QGraphicsScene* m_scene = nullptr;
    QGraphicsView* m_view = nullptr;
    QTreeWidget* m_fields = nullptr;
    QScrollArea* m_panelArea = nullptr;
    QPointer<QWidget> m_panel;
    QAction* m_undoAction = nullptr;
    QAction* m_redoAction = nullptr;
    QAction* m_deleteAction = nullptr;
    // data page
    QRadioButton* m_rbHost = nullptr;
    QRadioButton* m_rbDictionary = nullptr;
    QRadioButton* m_rbSql = nullptr;
    QListWidget* m_lbTables = nullptr;
    QListWidget* m_lbFields = nullptr;
    QListWidget* m_lbJoins = nullptr;
    QPlainTextEdit* m_mmSql = nullptr;
    QLabel* m_lblData = nullptr;
    bool m_loadingData = false;
};
