#include "Designer.h"

#include "ReportPreview.h"
#include "platform/report/Faces.h"
#include "platform/shell/uMessageService.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QDrag>
#include <QFileDialog>
#include <QFormLayout>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUndoCommand>
#include <QVBoxLayout>

namespace {

constexpr double kStrip = 4.0;        // mm: the caption strip above each band
constexpr double kGap = 0.0;
constexpr double kZoom = 3.2;         // screen pixels a millimetre
constexpr double kResizeZone = 1.6;   // mm at the bottom right corner
const char* const kFieldMime = "application/x-tesvarin-report-field";

QString kindPrefix(rep::ComponentKind k)
{
    switch (k) {
    case rep::ComponentKind::Label: return QStringLiteral("Label");
    case rep::ComponentKind::DBText: return QStringLiteral("DBText");
    case rep::ComponentKind::DBCalc: return QStringLiteral("DBCalc");
    case rep::ComponentKind::Variable: return QStringLiteral("Variable");
    case rep::ComponentKind::SystemVariable: return QStringLiteral("SystemVariable");
    case rep::ComponentKind::Line: return QStringLiteral("Line");
    case rep::ComponentKind::Shape: return QStringLiteral("Shape");
    case rep::ComponentKind::Image: return QStringLiteral("Image");
    case rep::ComponentKind::SubReport: return QStringLiteral("SubReport");
    }
    return QStringLiteral("Component");
}

QString bandCaption(const rep::Band& b)
{
    switch (b.Type()) {
    case rep::BandType::Title: return QStringLiteral("Title");
    case rep::BandType::PageHeader: return QStringLiteral("Header");
    case rep::BandType::Detail: return QStringLiteral("Detail");
    case rep::BandType::Summary: return QStringLiteral("Summary");
    case rep::BandType::PageFooter: return QStringLiteral("Footer");
    case rep::BandType::GroupHeader:
    case rep::BandType::GroupFooter: {
        const QString field = b.ParentGroup() ? b.ParentGroup()->BreakField() : QString();
        return (b.Type() == rep::BandType::GroupHeader ? QStringLiteral("Group Header") : QStringLiteral("Group Footer"))
               + QStringLiteral(" [") + field + QLatin1Char(']');
    }
    }
    return {};
}

// What a component shows on the surface.
QString surfaceText(const rep::Component& c)
{
    switch (c.Kind()) {
    case rep::ComponentKind::Label: return static_cast<const rep::Label&>(c).Caption;
    case rep::ComponentKind::DBText: return static_cast<const rep::DBText&>(c).DataField;
    case rep::ComponentKind::DBCalc: {
        const auto& k = static_cast<const rep::DBCalc&>(c);
        static const char* const names[] = {"Sum", "Count", "Average", "Minimum", "Maximum"};
        return QString::fromLatin1(names[int(k.Type)]) + QLatin1Char('(') + k.DataField + QLatin1Char(')');
    }
    case rep::ComponentKind::SystemVariable: {
        const auto& v = static_cast<const rep::SystemVariable&>(c);
        static const char* const names[] = {"1", "3", "Page 1 of 3", "1 of 3", "mm/dd/yyyy", "mm/dd/yyyy hh:nn", "hh:nn"};
        return v.Prefix + QString::fromLatin1(names[int(v.VarType)]);
    }
    case rep::ComponentKind::Variable: return c.Name;
    default: return {};
    }
}

QStringList displayFormats()
{
    return {QString(), QStringLiteral("#,#.00"), QStringLiteral("#,#"), QStringLiteral("#,#.00;(#,#.00)"),
            QStringLiteral("##0.0000%"), QStringLiteral("mm/dd/yyyy"), QStringLiteral("m/d/yyyy"),
            QStringLiteral("mmmm d, yyyy")};
}

} // namespace

// ---- undo step: the layout before and after as templates

class TReportDesigner::SnapshotCommand : public QUndoCommand
{
public:
    SnapshotCommand(TReportDesigner& d, const QString& text, QByteArray before, QByteArray after)
        : QUndoCommand(text), m_d(d), m_before(std::move(before)), m_after(std::move(after)) {}
    void undo() override { m_d.restore(m_before); }
    void redo() override
    {
        if (m_first) {   // the change is already made when the step is pushed
            m_first = false;
            return;
        }
        m_d.restore(m_after);
    }

private:
    TReportDesigner& m_d;
    QByteArray m_before, m_after;
    bool m_first = true;
};

// ---- the surface

class TReportDesigner::BandItem : public QGraphicsRectItem
{
public:
    BandItem(TBandRef ref, double width, double height) : QGraphicsRectItem(0, 0, width, height), Ref(ref)
    {
        setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 0));
        setBrush(Qt::white);
        setZValue(0);
    }
    TBandRef Ref;
};

class TReportDesigner::ComponentItem : public QGraphicsItem
{
public:
    ComponentItem(TReportDesigner& d, rep::Component& c) : m_d(d), m_name(c.Name), m_kind(c.Kind())
    {
        setFlags(ItemIsSelectable | ItemIsMovable | ItemSendsGeometryChanges);
        setAcceptHoverEvents(true);
        setPos(c.Left, c.Top);
        m_size = QSizeF(c.Width, c.Height);
        m_text = surfaceText(c);
        m_font = c.Font;
        m_color = c.Color;
        m_align = c.Alignment;
        if (auto* l = dynamic_cast<rep::Line*>(&c)) {
            m_linePos = l->Position;
            m_weight = l->Weight;
        }
        if (auto* s = dynamic_cast<rep::Shape*>(&c)) {
            m_shape = s->Type;
            m_brush = s->BrushColor;
            m_pen = s->PenColor;
            m_weight = s->PenWeight;
        }
        if (auto* img = dynamic_cast<rep::Image*>(&c))
            m_picture = img->Picture;
        setZValue(1);
        setToolTip(c.Name);
    }

    const QString& Name() const { return m_name; }

    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), m_size).adjusted(-0.3, -0.3, 0.3, 0.3); }

    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const QRectF r(QPointF(0, 0), m_size);
        p->save();
        switch (m_kind) {
        case rep::ComponentKind::Line: {
            QPen pen(m_color, std::max(0.1, m_weight * 25.4 / 72.0));
            p->setPen(pen);
            switch (m_linePos) {
            case rep::LinePosition::Top: p->drawLine(r.topLeft(), r.topRight()); break;
            case rep::LinePosition::Bottom: p->drawLine(r.bottomLeft(), r.bottomRight()); break;
            case rep::LinePosition::Left: p->drawLine(r.topLeft(), r.bottomLeft()); break;
            case rep::LinePosition::Right: p->drawLine(r.topRight(), r.bottomRight()); break;
            }
            break;
        }
        case rep::ComponentKind::Shape: {
            p->setPen(m_weight > 0 ? QPen(m_pen, m_weight * 25.4 / 72.0) : QPen(Qt::NoPen));
            p->setBrush(m_brush.isValid() ? QBrush(m_brush) : QBrush(Qt::NoBrush));
            if (m_shape == rep::ShapeType::Ellipse)
                p->drawEllipse(r);
            else if (m_shape == rep::ShapeType::RoundRect)
                p->drawRoundedRect(r, 1.5, 1.5);
            else
                p->drawRect(r);
            break;
        }
        case rep::ComponentKind::Image:
            if (!m_picture.isNull())
                p->drawImage(r, m_picture);
            else {
                p->setPen(QPen(Qt::gray, 0, Qt::DashLine));
                p->drawRect(r);
                p->drawLine(r.topLeft(), r.bottomRight());
                p->drawLine(r.bottomLeft(), r.topRight());
            }
            break;
        default: {
            // Texts in 1/100 mm so that a point size maps onto the surface's millimetres.
            p->scale(0.01, 0.01);
            QFont f = rep::ReportFont(m_font);
            f.setPixelSize(std::max(1, int(std::lround(m_font.pointSizeF() * 25.4 / 72.0 * 100.0))));
            p->setFont(f);
            p->setPen(m_kind == rep::ComponentKind::Label ? m_color : QColor(0x10, 0x30, 0x90));
            const QRectF tr(0, 0, m_size.width() * 100, m_size.height() * 100);
            p->drawText(tr, int(m_align) | Qt::TextSingleLine, m_text);
            p->scale(100, 100);
            p->setPen(QPen(QColor(0xC8, 0xC8, 0xC8), 0, Qt::DotLine));
            p->setBrush(Qt::NoBrush);
            p->drawRect(r);
        }
        }
        p->restore();
        if (isSelected()) {
            p->setPen(QPen(QColor(0x20, 0x60, 0xE0), 0));
            p->setBrush(Qt::NoBrush);
            p->drawRect(r);
            p->setBrush(QColor(0x20, 0x60, 0xE0));
            p->drawRect(QRectF(r.bottomRight() - QPointF(kResizeZone * 0.6, kResizeZone * 0.6), QSizeF(kResizeZone * 0.6, kResizeZone * 0.6)));
        }
    }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override
    {
        const QPointF br(m_size.width(), m_size.height());
        m_resizing = isSelected() && (br - e->pos()).manhattanLength() < kResizeZone * 1.5;
        m_pressPos = pos();
        QGraphicsItem::mousePressEvent(e);
        if (!m_d.m_rebuilding && m_d.m_selected != m_name) {
            m_d.m_selected = m_name;
            m_d.m_bandSelected = false;
            m_d.schedulePanel();
            m_d.updateActions();
        }
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent* e) override
    {
        if (m_resizing) {
            prepareGeometryChange();
            m_size = QSizeF(std::max(1.0, e->pos().x()), std::max(0.5, e->pos().y()));
            update();
            return;
        }
        QGraphicsItem::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override
    {
        QGraphicsItem::mouseReleaseEvent(e);
        // The operations rebuild the surface, this item included: leave it first.
        TReportDesigner& d = m_d;
        const QString name = m_name;
        if (m_resizing) {
            m_resizing = false;
            const QRectF rect(pos(), m_size);
            QTimer::singleShot(0, &d, [&d, name, rect] { d.SetComponentGeometry(name, rect); });
            return;
        }
        if (pos() == m_pressPos)
            return;
        TBandRef band;
        QPointF inBand;
        const QPointF scenePos = mapToScene(QPointF(0, 0));
        if (!d.BandAt(scenePos + QPointF(0, std::min(1.0, m_size.height() / 2)), band, inBand)) {
            QTimer::singleShot(0, &d, [&d] { d.rebuildScene(); });   // dropped beside the page: back where it was
            return;
        }
        inBand -= QPointF(0, std::min(1.0, m_size.height() / 2));
        inBand.setY(std::max(0.0, inBand.y()));
        QTimer::singleShot(0, &d, [&d, name, band, inBand] { d.MoveComponent(name, band, inBand); });
    }
    void hoverMoveEvent(QGraphicsSceneHoverEvent* e) override
    {
        const QPointF br(m_size.width(), m_size.height());
        setCursor(isSelected() && (br - e->pos()).manhattanLength() < kResizeZone * 1.5 ? Qt::SizeFDiagCursor : Qt::SizeAllCursor);
    }

private:
    TReportDesigner& m_d;
    QString m_name;
    rep::ComponentKind m_kind;
    QSizeF m_size;
    QString m_text;
    QFont m_font;
    QColor m_color, m_brush, m_pen;
    Qt::Alignment m_align;
    rep::LinePosition m_linePos = rep::LinePosition::Top;
    rep::ShapeType m_shape = rep::ShapeType::Rectangle;
    double m_weight = 0.75;
    QImage m_picture;
    bool m_resizing = false;
    QPointF m_pressPos;
};

class TReportDesigner::SurfaceView : public QGraphicsView
{
public:
    SurfaceView(TReportDesigner& d, QGraphicsScene* scene) : QGraphicsView(scene), m_d(d)
    {
        setAcceptDrops(true);
        setDragMode(QGraphicsView::RubberBandDrag);
        setTransform(QTransform::fromScale(kZoom, kZoom));
        setBackgroundBrush(QColor(0xE4, 0xE4, 0xE4));
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        if (e->mimeData()->hasFormat(QLatin1String(kFieldMime)))
            e->acceptProposedAction();
        else
            QGraphicsView::dragEnterEvent(e);
    }
    void dragMoveEvent(QDragMoveEvent* e) override
    {
        if (e->mimeData()->hasFormat(QLatin1String(kFieldMime)))
            e->acceptProposedAction();
        else
            QGraphicsView::dragMoveEvent(e);
    }
    void dropEvent(QDropEvent* e) override
    {
        if (!e->mimeData()->hasFormat(QLatin1String(kFieldMime))) {
            QGraphicsView::dropEvent(e);
            return;
        }
        const QStringList parts = QString::fromUtf8(e->mimeData()->data(QLatin1String(kFieldMime))).split(QLatin1Char('\t'));
        if (parts.size() == 2) {
            const QPointF at = mapToScene(e->position().toPoint());
            m_d.DropField(parts[0], parts[1], at);
        }
        e->acceptProposedAction();
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        QGraphicsView::mousePressEvent(e);
        const QPointF at = mapToScene(e->pos());
        if (!itemAt(e->pos()) || dynamic_cast<BandItem*>(itemAt(e->pos())) || dynamic_cast<QGraphicsSimpleTextItem*>(itemAt(e->pos()))
            || (itemAt(e->pos()) && itemAt(e->pos())->data(0).toString() == QLatin1String("strip"))) {
            TBandRef band;
            QPointF inBand;
            if (m_d.BandAt(at, band, inBand) || stripAt(at, band))
                m_d.SelectBand(band);
            else
                m_d.Select(QString());
        }
    }

private:
    bool stripAt(QPointF at, TBandRef& band) const
    {
        for (QGraphicsItem* it : scene()->items(at))
            if (it->data(0).toString() == QLatin1String("strip")) {
                band.Type = rep::BandType(it->data(1).toInt());
                band.Group = it->data(2).toInt();
                return true;
            }
        return false;
    }
    TReportDesigner& m_d;
};

class TReportDesigner::FieldTree : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

protected:
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override
    {
        if (items.isEmpty() || !items.first()->parent())
            return nullptr;
        auto* m = new QMimeData;
        const QString text = items.first()->data(0, Qt::UserRole).toString() + QLatin1Char('\t') + items.first()->text(0);
        m->setData(QLatin1String(kFieldMime), text.toUtf8());
        return m;
    }
    QStringList mimeTypes() const override { return {QLatin1String(kFieldMime)}; }
};

// ---- the window

TReportDesigner::TReportDesigner(TDesignedReport& report, QWidget* parent) : QDialog(parent), m_rpt(report)
{
    setObjectName(QStringLiteral("ppDesigner"));
    setWindowTitle(QStringLiteral("Report Designer"));
    setSizeGripEnabled(true);
    resize(1100, 760);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);

    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("dsgToolbar"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    outer->addWidget(m_toolbar);
    auto addAction = [this](const char* name, const QString& text, std::function<void()> fn) {
        QAction* a = m_toolbar->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [fn = std::move(fn)] { fn(); });
        return a;
    };
    QAction* save = addAction("actSave", QStringLiteral("Save"), [this] { SaveClick(); });
    save->setShortcut(QKeySequence::Save);
    addAction("actPreview", QStringLiteral("Preview"), [this] { PreviewClick(); });
    addAction("actPrint", QStringLiteral("Print"), [this] { PrintClick(); });
    m_toolbar->addSeparator();
    m_undoAction = m_undo.createUndoAction(this, QStringLiteral("Undo"));
    m_undoAction->setObjectName(QStringLiteral("actUndo"));
    m_undoAction->setShortcut(QKeySequence::Undo);
    m_redoAction = m_undo.createRedoAction(this, QStringLiteral("Redo"));
    m_redoAction->setObjectName(QStringLiteral("actRedo"));
    m_redoAction->setShortcut(QKeySequence::Redo);
    m_toolbar->addAction(m_undoAction);
    m_toolbar->addAction(m_redoAction);
    m_toolbar->addSeparator();
    auto addKind = [&](const char* name, const QString& text, rep::ComponentKind kind) {
        addAction(name, text, [this, kind] {
            const TBandRef band = currentBand();
            const QString n = AddComponent(kind, band, freeSpot(band));
            if (!n.isEmpty())
                Select(n);
        });
    };
    addKind("actAddLabel", QStringLiteral("Label"), rep::ComponentKind::Label);
    addKind("actAddDBText", QStringLiteral("Data Field"), rep::ComponentKind::DBText);
    addKind("actAddDBCalc", QStringLiteral("Sum"), rep::ComponentKind::DBCalc);
    addKind("actAddSystemVariable", QStringLiteral("Page/Date"), rep::ComponentKind::SystemVariable);
    addKind("actAddLine", QStringLiteral("Line"), rep::ComponentKind::Line);
    addKind("actAddShape", QStringLiteral("Shape"), rep::ComponentKind::Shape);
    addKind("actAddImage", QStringLiteral("Image"), rep::ComponentKind::Image);
    m_toolbar->addSeparator();
    addAction("actAddGroup", QStringLiteral("Add Group"), [this] {
        QString field;
        if (MessageService().InputQuery(QStringLiteral("Add Group"), QStringLiteral("Break on field"), field, false)
            && !field.trimmed().isEmpty())
            AddGroup(field.trimmed());
    });
    m_deleteAction = addAction("actDelete", QStringLiteral("Delete"), [this] {
        if (!m_selected.isEmpty()) {
            DeleteComponent(m_selected);
        } else if (m_bandSelected) {
            if (m_selectedBand.Group >= 0)
                RemoveGroup(m_selectedBand.Group);
            else
                RemoveBand(m_selectedBand.Type);
        }
    });
    m_deleteAction->setShortcut(QKeySequence::Delete);
    m_toolbar->addSeparator();
    addAction("actClose", QStringLiteral("Close"), [this] { reject(); });

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("dsgTabs"));
    outer->addWidget(m_tabs, 1);

    // Design page: fields | surface | properties
    auto* design = new QWidget;
    design->setObjectName(QStringLiteral("dsgDesignPage"));
    auto* dl = new QHBoxLayout(design);
    dl->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, design);
    dl->addWidget(split);
    m_fields = new FieldTree(split);
    m_fields->setObjectName(QStringLiteral("dsgFields"));
    m_fields->setHeaderLabel(QStringLiteral("Fields"));
    m_fields->setDragEnabled(true);
    m_fields->setDragDropMode(QAbstractItemView::DragOnly);
    connect(m_fields, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) {
        if (!it || !it->parent())
            return;
        const TBandRef band = currentBand();
        const QString n = AddComponent(rep::ComponentKind::DBText, band, freeSpot(band), it->text(0),
                                       it->data(0, Qt::UserRole).toString());
        if (!n.isEmpty())
            Select(n);
    });
    m_scene = new QGraphicsScene(this);
    m_view = new SurfaceView(*this, m_scene);
    m_view->setObjectName(QStringLiteral("dsgSurface"));
    m_view->setParent(split);
    split->addWidget(m_view);
    m_panelArea = new QScrollArea(split);
    m_panelArea->setObjectName(QStringLiteral("dsgProperties"));
    m_panelArea->setWidgetResizable(true);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 0);
    split->setSizes({180, 700, 260});
    m_tabs->addTab(design, QStringLiteral("Design"));

    auto* data = new QWidget;
    data->setObjectName(QStringLiteral("dsgDataPage"));
    buildDataPage(data);
    m_tabs->addTab(data, QStringLiteral("Data"));

    connect(&m_undo, &QUndoStack::cleanChanged, this, [this] { updateActions(); });
    connect(m_scene, &QGraphicsScene::selectionChanged, this, [this] {
        if (m_rebuilding)
            return;
        const auto sel = m_scene->selectedItems();
        if (sel.size() == 1)
            if (auto* ci = dynamic_cast<ComponentItem*>(sel.first()); ci && ci->Name() != m_selected) {
                m_selected = ci->Name();
                m_bandSelected = false;
                schedulePanel();
                updateActions();
            }
    });

    rebuildScene();
    rebuildFields();
    loadDataPage();
    rebuildPanel();
    updateActions();
}

TReportDesigner::~TReportDesigner()
{
    m_rebuilding = true;   // no selection signals while the scene goes
    m_scene->clear();
}

// ---- the change machinery

bool TReportDesigner::change(const QString& text, const std::function<bool()>& mutate)
{
    const QByteArray before = m_rpt.SaveTemplate();
    bool done = false;
    try {
        done = mutate();
    } catch (...) {
        restore(before);
        throw;
    }
    if (!done)
        return false;
    const QByteArray after = m_rpt.SaveTemplate();
    if (after != before)
        m_undo.push(new SnapshotCommand(*this, text, before, after));
    rebuildScene();
    schedulePanel();
    updateActions();
    return true;
}

void TReportDesigner::restore(const QByteArray& xml)
{
    const rep::TemplateData::Mode mode = m_rpt.Data().DataMode;
    m_rpt.LoadTemplate(xml);
    if (!m_rpt.Report().FindComponent(m_selected))
        m_selected.clear();
    if (m_bandSelected && !FindBand(m_selectedBand))
        m_bandSelected = false;
    rebuildScene();
    if (m_rpt.Data().DataMode != mode || m_rpt.Data().DataMode != rep::TemplateData::Mode::Host) {
        m_rpt.OpenData(nullptr);
        rebuildFields();
    }
    loadDataPage();
    schedulePanel();
    updateActions();
}

void TReportDesigner::updateActions()
{
    if (m_deleteAction)
        m_deleteAction->setEnabled(!m_selected.isEmpty() || m_bandSelected);
}

QString TReportDesigner::uniqueName(rep::ComponentKind kind) const
{
    const QString prefix = kindPrefix(kind);
    for (int i = 1;; ++i) {
        const QString n = prefix + QString::number(i);
        if (!m_rpt.Report().FindComponent(n))
            return n;
    }
}

rep::Band* TReportDesigner::FindBand(TBandRef band) const
{
    rep::Report& r = m_rpt.Report();
    if (band.Type == rep::BandType::GroupHeader || band.Type == rep::BandType::GroupFooter) {
        if (band.Group < 0 || band.Group >= int(r.Groups().size()))
            return nullptr;
        rep::Group& g = *r.Groups()[size_t(band.Group)];
        return band.Type == rep::BandType::GroupHeader ? &g.Header() : &g.Footer();
    }
    return r.FindBand(band.Type);
}

TBandRef TReportDesigner::RefOf(const rep::Band& band) const
{
    TBandRef ref{band.Type(), -1};
    if (band.ParentGroup()) {
        const auto& groups = m_rpt.Report().Groups();
        for (size_t i = 0; i < groups.size(); ++i)
            if (groups[i].get() == band.ParentGroup())
                ref.Group = int(i);
    }
    return ref;
}

TBandRef TReportDesigner::currentBand() const
{
    if (m_bandSelected && FindBand(m_selectedBand))
        return m_selectedBand;
    if (rep::Component* c = m_rpt.Report().FindComponent(m_selected); c && c->ParentBand())
        return RefOf(*c->ParentBand());
    return TBandRef{rep::BandType::Detail, -1};
}

QPointF TReportDesigner::freeSpot(TBandRef band) const
{
    rep::Band* b = FindBand(band);
    double x = 0;
    if (b)
        for (const auto& c : b->Components())
            x = std::max(x, c->Left + c->Width + 2);
    const double width = m_rpt.Report().Page.PrintableWidth();
    if (x > width - 20)
        x = 0;
    return QPointF(x, 0.5);
}

// ---- operations

QString TReportDesigner::AddComponent(rep::ComponentKind kind, TBandRef band, QPointF topLeft, const QString& field,
                                      const QString& pipeline)
{
    if (kind == rep::ComponentKind::SubReport || kind == rep::ComponentKind::Variable)
        return {};   // sub-reports and coded variables are made in code, not here
    QString name;
    const bool ok = change(QStringLiteral("Add ") + kindPrefix(kind), [&] {
        if (!FindBand(band)) {
            if (band.Group >= 0)
                return false;
            m_rpt.Report().Band(band.Type);   // a band of the report that was not there yet
        }
        rep::Band& b = *FindBand(band);
        name = uniqueName(kind);
        rep::Component* c = nullptr;
        // Fields of the report's main data read the layout's pipeline; others name theirs.
        const QString pipe = pipeline.compare(m_rpt.Report().DataPipelineName, Qt::CaseInsensitive) == 0 ? QString() : pipeline;
        switch (kind) {
        case rep::ComponentKind::Label: {
            auto& l = b.Add<rep::Label>(name);
            l.Caption = field.isEmpty() ? name : field;
            c = &l;
            break;
        }
        case rep::ComponentKind::DBText: {
            auto& t = b.Add<rep::DBText>(name);
            t.DataField = field;
            t.DataPipelineName = pipe;
            c = &t;
            break;
        }
        case rep::ComponentKind::DBCalc: {
            auto& t = b.Add<rep::DBCalc>(name);
            t.DataField = field;
            t.DataPipelineName = pipe;
            t.DisplayFormat = QStringLiteral("#,#.00");
            t.Alignment = Qt::AlignRight | Qt::AlignVCenter;
            c = &t;
            break;
        }
        case rep::ComponentKind::SystemVariable: {
            auto& t = b.Add<rep::SystemVariable>(name);
            t.VarType = rep::SystemVarType::PageNoDesc;
            c = &t;
            break;
        }
        case rep::ComponentKind::Line: {
            auto& t = b.Add<rep::Line>(name);
            t.Width = 60;
            c = &t;
            break;
        }
        case rep::ComponentKind::Shape: {
            auto& t = b.Add<rep::Shape>(name);
            t.Width = 20;
            t.Height = 8;
            c = &t;
            break;
        }
        case rep::ComponentKind::Image: {
            auto& t = b.Add<rep::Image>(name);
            t.Width = 20;
            t.Height = 15;
            c = &t;
            break;
        }
        default: return false;
        }
        c->Left = std::max(0.0, topLeft.x());
        c->Top = std::max(0.0, topLeft.y());
        if (c->Top + c->Height > b.Height && kind != rep::ComponentKind::Line)
            b.Height = c->Top + c->Height;   // the band grows to hold what is put in it
        m_rpt.BindPipelines();               // the new field's pipeline
        return true;
    });
    if (!ok)
        return {};
    m_selected = name;
    m_bandSelected = false;
    rebuildScene();
    schedulePanel();
    return name;
}

bool TReportDesigner::MoveComponent(const QString& name, TBandRef band, QPointF topLeft)
{
    return change(QStringLiteral("Move"), [&] {
        rep::Component* c = m_rpt.Report().FindComponent(name);
        rep::Band* target = FindBand(band);
        if (!c || !target || !c->ParentBand())
            return false;
        c->ParentBand()->MoveTo(*c, *target);
        c->Left = std::max(0.0, topLeft.x());
        c->Top = std::max(0.0, topLeft.y());
        return true;
    });
}

bool TReportDesigner::SetComponentGeometry(const QString& name, const QRectF& rect)
{
    return change(QStringLiteral("Resize"), [&] {
        rep::Component* c = m_rpt.Report().FindComponent(name);
        if (!c || rect.width() < 0 || rect.height() < 0)
            return false;
        c->Left = std::max(0.0, rect.left());
        c->Top = std::max(0.0, rect.top());
        c->Width = rect.width();
        c->Height = rect.height();
        return true;
    });
}

bool TReportDesigner::DeleteComponent(const QString& name)
{
    const bool ok = change(QStringLiteral("Delete"), [&] {
        rep::Component* c = m_rpt.Report().FindComponent(name);
        if (!c || !c->ParentBand())
            return false;
        c->ParentBand()->Remove(*c);
        return true;
    });
    if (ok && m_selected.compare(name, Qt::CaseInsensitive) == 0)
        m_selected.clear();
    updateActions();
    return ok;
}

bool TReportDesigner::SetProperty(const QString& name, const QString& property, const QVariant& value)
{
    QString renamed;
    const bool ok = change(QStringLiteral("Change ") + property, [&] {
        rep::Component* c = m_rpt.Report().FindComponent(name);
        if (!c)
            return false;
        const QString p = property;
        auto is = [&](const char* n) { return p.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
        auto* label = dynamic_cast<rep::Label*>(c);
        auto* text = dynamic_cast<rep::DBText*>(c);
        auto* calc = dynamic_cast<rep::DBCalc*>(c);
        auto* sys = dynamic_cast<rep::SystemVariable*>(c);
        auto* line = dynamic_cast<rep::Line*>(c);
        auto* shape = dynamic_cast<rep::Shape*>(c);
        auto* image = dynamic_cast<rep::Image*>(c);
        if (is("Name")) {
            const QString n = value.toString().trimmed();
            if (n.isEmpty() || (n.compare(c->Name, Qt::CaseInsensitive) != 0 && m_rpt.Report().FindComponent(n)))
                return false;
            c->Name = n;
            renamed = n;
        } else if (is("Caption") && label) {
            label->Caption = value.toString();
        } else if (is("DataField") && (text || calc)) {
            (text ? text->DataField : calc->DataField) = value.toString();
        } else if (is("Pipeline") && (text || calc)) {
            QString pipe = value.toString();
            if (pipe.compare(m_rpt.Report().DataPipelineName, Qt::CaseInsensitive) == 0)
                pipe.clear();
            (text ? text->DataPipelineName : calc->DataPipelineName) = pipe;
            m_rpt.BindPipelines();
        } else if (is("DisplayFormat") && (text || calc || sys)) {
            (text ? text->DisplayFormat : calc ? calc->DisplayFormat : sys->DisplayFormat) = value.toString();
        } else if (is("BlankWhenZero") && (text || calc)) {
            (text ? text->BlankWhenZero : calc->BlankWhenZero) = value.toBool();
        } else if (is("Prefix") && sys) {
            sys->Prefix = value.toString();
        } else if (is("VarType") && sys) {
            const int v = value.toInt();
            if (v < 0 || v > int(rep::SystemVarType::Time))
                return false;
            sys->VarType = rep::SystemVarType(v);
        } else if (is("CalcType") && calc) {
            const int v = value.toInt();
            if (v < 0 || v > int(rep::CalcType::Maximum))
                return false;
            calc->Type = rep::CalcType(v);
        } else if (is("ResetGroup") && calc) {
            const int g = value.toInt();
            const auto& groups = m_rpt.Report().Groups();
            calc->ResetGroup = g >= 0 && g < int(groups.size()) ? groups[size_t(g)].get() : nullptr;
        } else if (is("FontFamily")) {
            c->Font.setFamily(value.toString());
        } else if (is("FontSize")) {
            const double s = value.toDouble();
            if (s < 1 || s > 200)
                return false;
            c->Font.setPointSizeF(s);
        } else if (is("Bold")) {
            c->Font.setBold(value.toBool());
        } else if (is("Italic")) {
            c->Font.setItalic(value.toBool());
        } else if (is("Underline")) {
            c->Font.setUnderline(value.toBool());
        } else if (is("Alignment")) {
            c->Alignment = Qt::Alignment(value.toInt());
        } else if (is("Color")) {
            c->Color = value.value<QColor>();
        } else if (is("WordWrap")) {
            c->WordWrap = value.toBool();
        } else if (is("AutoSize")) {
            c->AutoSize = value.toBool();
        } else if (is("Visible")) {
            c->Visible = value.toBool();
        } else if (is("LinePosition") && line) {
            const int v = value.toInt();
            if (v < 0 || v > int(rep::LinePosition::Right))
                return false;
            line->Position = rep::LinePosition(v);
        } else if (is("Weight") && (line || shape)) {
            (line ? line->Weight : shape->PenWeight) = std::max(0.0, value.toDouble());
        } else if (is("ShapeType") && shape) {
            const int v = value.toInt();
            if (v < 0 || v > int(rep::ShapeType::Ellipse))
                return false;
            shape->Type = rep::ShapeType(v);
        } else if (is("PenColor") && shape) {
            shape->PenColor = value.value<QColor>();
        } else if (is("BrushColor") && shape) {
            shape->BrushColor = value.value<QColor>();
        } else if (is("Stretch") && image) {
            image->Stretch = value.toBool();
        } else {
            return false;
        }
        return true;
    });
    if (ok && !renamed.isEmpty())
        m_selected = renamed;
    return ok;
}

bool TReportDesigner::SetImage(const QString& name, const QImage& image)
{
    return change(QStringLiteral("Picture"), [&] {
        auto* c = dynamic_cast<rep::Image*>(m_rpt.Report().FindComponent(name));
        if (!c)
            return false;
        c->Picture = image;
        return true;
    });
}

int TReportDesigner::AddGroup(const QString& breakField)
{
    int index = -1;
    change(QStringLiteral("Add Group"), [&] {
        rep::Report& r = m_rpt.Report();
        int n = int(r.Groups().size()) + 1;
        while (r.FindGroup(QStringLiteral("Group%1").arg(n)))
            ++n;
        rep::Group& g = r.AddGroup(QStringLiteral("Group%1").arg(n));
        g.SetBreakField(breakField);
        g.Header().Height = 6;
        g.Footer().Height = 6;
        index = int(r.Groups().size()) - 1;
        return true;
    });
    return index;
}

bool TReportDesigner::RemoveGroup(int index)
{
    const bool ok = change(QStringLiteral("Remove Group"), [&] {
        rep::Report& r = m_rpt.Report();
        if (index < 0 || index >= int(r.Groups().size()))
            return false;
        rep::Group& g = *r.Groups()[size_t(index)];
        for (const auto& c : g.Header().Components())
            if (c->Name.compare(m_selected, Qt::CaseInsensitive) == 0)
                m_selected.clear();
        for (const auto& c : g.Footer().Components())
            if (c->Name.compare(m_selected, Qt::CaseInsensitive) == 0)
                m_selected.clear();
        r.RemoveGroup(g);
        return true;
    });
    if (ok)
        m_bandSelected = false;
    return ok;
}

bool TReportDesigner::SetGroupProperty(int index, const QString& property, const QVariant& value)
{
    return change(QStringLiteral("Change Group"), [&] {
        rep::Report& r = m_rpt.Report();
        if (index < 0 || index >= int(r.Groups().size()))
            return false;
        rep::Group& g = *r.Groups()[size_t(index)];
        auto is = [&](const char* n) { return property.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
        if (is("BreakField"))
            g.SetBreakField(value.toString().trimmed());
        else if (is("NewPage"))
            g.NewPage = value.toBool();
        else if (is("KeepTogether"))
            g.KeepTogether = value.toBool();
        else if (is("ReprintHeader"))
            g.ReprintHeaderOnNewPage = value.toBool();
        else
            return false;
        return true;
    });
}

bool TReportDesigner::SetBandProperty(TBandRef band, const QString& property, const QVariant& value)
{
    return change(QStringLiteral("Change Band"), [&] {
        rep::Band* b = FindBand(band);
        if (!b)
            return false;
        auto is = [&](const char* n) { return property.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
        if (is("Height")) {
            const double h = value.toDouble();
            if (h < 0 || h > 250)
                return false;
            b->Height = h;
        } else if (is("Visible")) {
            b->Visible = value.toBool();
        } else if (is("NewPageBefore")) {
            b->NewPageBefore = value.toBool();
        } else if (is("PrintHeightStatic")) {
            b->PrintHeightStatic = value.toBool();
        } else {
            return false;
        }
        return true;
    });
}

bool TReportDesigner::AddBand(rep::BandType type)
{
    if (type == rep::BandType::GroupHeader || type == rep::BandType::GroupFooter)
        return false;
    return change(QStringLiteral("Add Band"), [&] {
        if (m_rpt.Report().HasBand(type))
            return false;
        m_rpt.Report().Band(type).Height = 8;
        return true;
    });
}

bool TReportDesigner::RemoveBand(rep::BandType type)
{
    if (type == rep::BandType::GroupHeader || type == rep::BandType::GroupFooter || type == rep::BandType::Detail)
        return false;
    const bool ok = change(QStringLiteral("Remove Band"), [&] {
        rep::Band* b = m_rpt.Report().FindBand(type);
        if (!b)
            return false;
        for (const auto& c : b->Components())
            if (c->Name.compare(m_selected, Qt::CaseInsensitive) == 0)
                m_selected.clear();
        m_rpt.Report().RemoveBand(type);
        return true;
    });
    if (ok)
        m_bandSelected = false;
    return ok;
}

bool TReportDesigner::SetReportProperty(const QString& property, const QVariant& value)
{
    return change(QStringLiteral("Change Report"), [&] {
        rep::Report& r = m_rpt.Report();
        auto is = [&](const char* n) { return property.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
        if (is("Name")) {
            r.Name = value.toString();
        } else if (is("Paper")) {
            const QString p = value.toString();
            if (p != QLatin1String("Letter") && p != QLatin1String("Legal") && p != QLatin1String("A4"))
                return false;
            r.Page.PaperName = p;
        } else if (is("Orientation")) {
            r.Page.PaperOrientation = value.toInt() == 1 ? rep::Orientation::Landscape : rep::Orientation::Portrait;
        } else if (is("TwoPass")) {
            r.TwoPass = value.toBool();
        } else {
            return false;
        }
        return true;
    });
}

bool TReportDesigner::ApplyDataSettings(const rep::TemplateData& data, QString* error)
{
    // Check and open before the change is taken, so a refused query changes nothing.
    const rep::TemplateData old = m_rpt.Data();
    m_rpt.Data() = data;
    QString why;
    const bool opened = m_rpt.OpenData(&why);
    m_rpt.Data() = old;
    if (!opened) {
        m_rpt.OpenData(nullptr);
        if (m_lblData)
            m_lblData->setText(why);
        if (error)
            *error = why;
        return false;
    }
    change(QStringLiteral("Data"), [&] {
        m_rpt.Data() = data;
        if (data.DataMode == rep::TemplateData::Mode::Dictionary)
            m_rpt.Data().Sql = m_rpt.DataSql();
        m_rpt.OpenData(nullptr);
        return true;
    });
    if (m_lblData) {
        const int rows = m_rpt.Data().DataMode == rep::TemplateData::Mode::Host ? -1
                         : m_rpt.QueryPipeline() ? int(m_rpt.QueryFields().size()) : 0;
        m_lblData->setText(rows < 0 ? QStringLiteral("The report prints the standard data.")
                                    : QStringLiteral("The query is open with %1 fields.").arg(rows));
    }
    rebuildFields();
    loadDataPage();
    return true;
}

// ---- selection

void TReportDesigner::Select(const QString& name)
{
    m_selected = m_rpt.Report().FindComponent(name) ? m_rpt.Report().FindComponent(name)->Name : QString();
    m_bandSelected = false;
    m_rebuilding = true;
    for (QGraphicsItem* it : m_scene->items())
        if (auto* ci = dynamic_cast<ComponentItem*>(it))
            ci->setSelected(ci->Name() == m_selected);
    m_rebuilding = false;
    schedulePanel();
    updateActions();
}

void TReportDesigner::SelectBand(TBandRef band)
{
    if (!FindBand(band))
        return;
    m_selected.clear();
    m_selectedBand = band;
    m_bandSelected = true;
    m_rebuilding = true;
    m_scene->clearSelection();
    m_rebuilding = false;
    schedulePanel();
    updateActions();
}

bool TReportDesigner::BandAt(QPointF scenePos, TBandRef& band, QPointF& inBand) const
{
    for (QGraphicsItem* it : m_scene->items())
        if (auto* bi = dynamic_cast<BandItem*>(it)) {
            const QPointF local = bi->mapFromScene(scenePos);
            if (bi->rect().contains(local) || (local.x() >= 0 && local.y() >= 0 && local.y() <= bi->rect().height()
                                               && local.x() <= bi->rect().width())) {
                band = bi->Ref;
                inBand = local;
                return true;
            }
        }
    return false;
}

QString TReportDesigner::DropField(const QString& pipeline, const QString& field, QPointF scenePos)
{
    TBandRef band;
    QPointF at;
    if (!BandAt(scenePos, band, at))
        return {};
    const QString n = AddComponent(rep::ComponentKind::DBText, band, at, field, pipeline);
    if (!n.isEmpty())
        Select(n);
    return n;
}

// ---- surface

void TReportDesigner::rebuildScene()
{
    m_rebuilding = true;
    m_scene->clear();
    rep::Report& r = m_rpt.Report();
    const double width = r.Page.PrintableWidth();
    double y = 0;
    QFont stripFont = font();
    stripFont.setPixelSize(3);   // mm on the surface
    for (rep::Band* b : r.AllBands()) {
        const TBandRef ref = RefOf(*b);
        auto* strip = m_scene->addRect(0, y, width, kStrip, QPen(Qt::NoPen), QColor(0xC9, 0xD3, 0xE2));
        strip->setData(0, QStringLiteral("strip"));
        strip->setData(1, int(ref.Type));
        strip->setData(2, ref.Group);
        auto* caption = new QGraphicsSimpleTextItem(bandCaption(*b), strip);
        caption->setFont(stripFont);
        caption->setPos(1, y + 0.3);
        caption->setData(0, QStringLiteral("strip"));
        caption->setData(1, int(ref.Type));
        caption->setData(2, ref.Group);
        if (m_bandSelected && ref == m_selectedBand)
            strip->setBrush(QColor(0x8E, 0xB4, 0xE8));
        y += kStrip;
        auto* area = new BandItem(ref, width, std::max(0.5, b->Height));
        area->setPos(0, y);
        m_scene->addItem(area);
        for (const auto& c : b->Components()) {
            auto* item = new ComponentItem(*this, *c);
            item->setParentItem(area);
            if (c->Name.compare(m_selected, Qt::CaseInsensitive) == 0)
                item->setSelected(true);
        }
        y += std::max(0.5, b->Height) + kGap;
    }
    m_scene->setSceneRect(-5, -5, width + 10, y + 10);
    m_rebuilding = false;
}

void TReportDesigner::rebuildFields()
{
    m_fields->clear();
    auto addPipeline = [this](const QString& name, const QStringList& fields) {
        auto* top = new QTreeWidgetItem(m_fields, QStringList{name});
        top->setFlags(Qt::ItemIsEnabled);
        for (const QString& f : fields) {
            auto* it = new QTreeWidgetItem(top, QStringList{f});
            it->setData(0, Qt::UserRole, name);
            it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        }
        top->setExpanded(true);
    };
    if (m_rpt.Data().DataMode != rep::TemplateData::Mode::Host)
        addPipeline(TDesignedReport::QueryPipelineName(), m_rpt.QueryFields());
    for (const auto& h : m_rpt.HostPipelines())
        addPipeline(h.Name, m_rpt.FieldsOf(h.Name));
}

// ---- property panel

void TReportDesigner::schedulePanel()
{
    if (m_panelPending)
        return;
    m_panelPending = true;
    QTimer::singleShot(0, this, [this] { rebuildPanel(); });
}

void TReportDesigner::rebuildPanel()
{
    m_panelPending = false;
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("dsgPropertyPanel"));
    auto* form = new QFormLayout(panel);
    if (rep::Component* c = m_rpt.Report().FindComponent(m_selected))
        buildComponentPanel(form, *c);
    else if (rep::Band* b = m_bandSelected ? FindBand(m_selectedBand) : nullptr)
        buildBandPanel(form, *b);
    else
        buildReportPanel(form);
    if (QWidget* old = m_panelArea->takeWidget())
        old->deleteLater();
    m_panelArea->setWidget(panel);
    m_panel = panel;
}

namespace {

// The panel's editors apply after the event that changed them (the change rebuilds the panel).
template <class F> void later(QObject* ctx, F f) { QTimer::singleShot(0, ctx, std::move(f)); }

} // namespace

void TReportDesigner::buildComponentPanel(QFormLayout* form, rep::Component& c)
{
    const QString name = c.Name;
    auto* title = new QLabel(QStringLiteral("<b>%1</b>").arg(kindPrefix(c.Kind()).toHtmlEscaped()));
    form->addRow(title);
    auto lineEdit = [&](const char* objName, const QString& label, const QString& value, const QString& prop) {
        auto* e = new QLineEdit(value);
        e->setObjectName(QString::fromLatin1(objName));
        form->addRow(label, e);
        connect(e, &QLineEdit::editingFinished, this, [this, e, name, prop] {
            const QString v = e->text();
            later(this, [this, name, prop, v] { SetProperty(name, prop, v); });
        });
        return e;
    };
    auto check = [&](const char* objName, const QString& label, bool value, const QString& prop) {
        auto* b = new QCheckBox(label);
        b->setObjectName(QString::fromLatin1(objName));
        b->setChecked(value);
        form->addRow(QString(), b);
        connect(b, &QCheckBox::toggled, this, [this, name, prop](bool on) { later(this, [this, name, prop, on] { SetProperty(name, prop, on); }); });
    };
    auto combo = [&](const char* objName, const QString& label, const QStringList& items, int current, const QString& prop) {
        auto* cb = new QComboBox;
        cb->setObjectName(QString::fromLatin1(objName));
        cb->addItems(items);
        cb->setCurrentIndex(current);
        form->addRow(label, cb);
        connect(cb, &QComboBox::activated, this, [this, name, prop](int i) { later(this, [this, name, prop, i] { SetProperty(name, prop, i); }); });
        return cb;
    };
    lineEdit("edName", QStringLiteral("Name"), c.Name, QStringLiteral("Name"));
    if (auto* l = dynamic_cast<rep::Label*>(&c))
        lineEdit("edCaption", QStringLiteral("Text"), l->Caption, QStringLiteral("Caption"));
    auto* text = dynamic_cast<rep::DBText*>(&c);
    auto* calc = dynamic_cast<rep::DBCalc*>(&c);
    if (text || calc) {
        const QString pipe = text ? text->DataPipelineName : calc->DataPipelineName;
        const QString field = text ? text->DataField : calc->DataField;
        const QString shownPipe = pipe.isEmpty() ? m_rpt.Report().DataPipelineName : pipe;
        auto* cbPipe = new QComboBox;
        cbPipe->setObjectName(QStringLiteral("cbPipeline"));
        if (m_rpt.Data().DataMode != rep::TemplateData::Mode::Host)
            cbPipe->addItem(TDesignedReport::QueryPipelineName());
        for (const auto& h : m_rpt.HostPipelines())
            cbPipe->addItem(h.Name);
        cbPipe->setCurrentIndex(std::max(0, cbPipe->findText(shownPipe)));
        form->addRow(QStringLiteral("Data"), cbPipe);
        connect(cbPipe, &QComboBox::activated, this, [this, name, cbPipe](int) {
            const QString v = cbPipe->currentText();
            later(this, [this, name, v] { SetProperty(name, QStringLiteral("Pipeline"), v); });
        });
        auto* cbField = new QComboBox;
        cbField->setObjectName(QStringLiteral("cbDataField"));
        cbField->setEditable(true);
        cbField->addItems(m_rpt.FieldsOf(shownPipe));
        cbField->setCurrentText(field);
        form->addRow(QStringLiteral("Field"), cbField);
        connect(cbField, &QComboBox::activated, this, [this, name, cbField](int) {
            const QString v = cbField->currentText();
            later(this, [this, name, v] { SetProperty(name, QStringLiteral("DataField"), v); });
        });
    }
    if (calc) {
        combo("cbCalcType", QStringLiteral("Calculation"),
              {QStringLiteral("Sum"), QStringLiteral("Count"), QStringLiteral("Average"), QStringLiteral("Minimum"), QStringLiteral("Maximum")},
              int(calc->Type), QStringLiteral("CalcType"));
        QStringList groups{QStringLiteral("(whole report)")};
        int current = 0;
        const auto& gs = m_rpt.Report().Groups();
        for (size_t i = 0; i < gs.size(); ++i) {
            groups << gs[i]->BreakField();
            if (gs[i].get() == calc->ResetGroup)
                current = int(i) + 1;
        }
        auto* cb = new QComboBox;
        cb->setObjectName(QStringLiteral("cbResetGroup"));
        cb->addItems(groups);
        cb->setCurrentIndex(current);
        form->addRow(QStringLiteral("Reset on group"), cb);
        connect(cb, &QComboBox::activated, this, [this, name](int i) { later(this, [this, name, i] { SetProperty(name, QStringLiteral("ResetGroup"), i - 1); }); });
    }
    auto* sys = dynamic_cast<rep::SystemVariable*>(&c);
    if (sys) {
        combo("cbVarType", QStringLiteral("Shows"),
              {QStringLiteral("Page number"), QStringLiteral("Page count"), QStringLiteral("Page n of m"), QStringLiteral("n of m"),
               QStringLiteral("Print date"), QStringLiteral("Print date and time"), QStringLiteral("Time")},
              int(sys->VarType), QStringLiteral("VarType"));
        lineEdit("edPrefix", QStringLiteral("Prefix"), sys->Prefix, QStringLiteral("Prefix"));
    }
    if (text || calc || sys) {
        auto* fmt = new QComboBox;
        fmt->setObjectName(QStringLiteral("cbDisplayFormat"));
        fmt->setEditable(true);
        fmt->addItems(displayFormats());
        fmt->setCurrentText(text ? text->DisplayFormat : calc ? calc->DisplayFormat : sys->DisplayFormat);
        form->addRow(QStringLiteral("Display format"), fmt);
        auto apply = [this, name, fmt] {
            const QString v = fmt->currentText();
            later(this, [this, name, v] { SetProperty(name, QStringLiteral("DisplayFormat"), v); });
        };
        connect(fmt, &QComboBox::activated, this, apply);
        connect(fmt->lineEdit(), &QLineEdit::editingFinished, this, apply);
    }
    if (auto* line = dynamic_cast<rep::Line*>(&c))
        combo("cbLinePosition", QStringLiteral("Position"),
              {QStringLiteral("Top"), QStringLiteral("Bottom"), QStringLiteral("Left"), QStringLiteral("Right")},
              int(line->Position), QStringLiteral("LinePosition"));
    if (auto* shape = dynamic_cast<rep::Shape*>(&c)) {
        combo("cbShapeType", QStringLiteral("Shape"), {QStringLiteral("Rectangle"), QStringLiteral("Rounded rectangle"), QStringLiteral("Ellipse")},
              int(shape->Type), QStringLiteral("ShapeType"));
        auto* fill = new QPushButton(shape->BrushColor.isValid() ? shape->BrushColor.name() : QStringLiteral("(none)"));
        fill->setObjectName(QStringLiteral("btnBrushColor"));
        form->addRow(QStringLiteral("Fill"), fill);
        connect(fill, &QPushButton::clicked, this, [this, name] {
            const QColor col = QColorDialog::getColor(Qt::white, this, QStringLiteral("Fill"));
            if (col.isValid())
                later(this, [this, name, col] { SetProperty(name, QStringLiteral("BrushColor"), col); });
        });
    }
    if (dynamic_cast<rep::Image*>(&c)) {
        auto* load = new QPushButton(QStringLiteral("Load Picture..."));
        load->setObjectName(QStringLiteral("btnLoadPicture"));
        form->addRow(QString(), load);
        connect(load, &QPushButton::clicked, this, [this, name] {
            const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Load Picture"), QString(),
                                                              QStringLiteral("Pictures (*.png *.jpg *.jpeg *.bmp)"));
            if (file.isEmpty())
                return;
            QImage img;
            if (!img.load(file)) {
                MessageService().MessageDlg(QStringLiteral("The file \"%1\" is not a picture.").arg(file), TMsgDlgType::mtError, mbOK, 0);
                return;
            }
            later(this, [this, name, img] { SetImage(name, img); });
        });
    }
    // geometry
    auto spin = [&](const char* objName, const QString& label, double value, int which) {
        auto* s = new QDoubleSpinBox;
        s->setObjectName(QString::fromLatin1(objName));
        s->setRange(0, 500);
        s->setDecimals(2);
        s->setSuffix(QStringLiteral(" mm"));
        s->setValue(value);
        form->addRow(label, s);
        connect(s, &QDoubleSpinBox::editingFinished, this, [this, name, s, which] {
            rep::Component* cc = m_rpt.Report().FindComponent(name);
            if (!cc)
                return;
            QRectF r(cc->Left, cc->Top, cc->Width, cc->Height);
            const double v = s->value();
            if (which == 0) r.moveLeft(v);
            else if (which == 1) r.moveTop(v);
            else if (which == 2) r.setWidth(v);
            else r.setHeight(v);
            if (r != QRectF(cc->Left, cc->Top, cc->Width, cc->Height))
                later(this, [this, name, r] { SetComponentGeometry(name, r); });
        });
    };
    spin("spLeft", QStringLiteral("Left"), c.Left, 0);
    spin("spTop", QStringLiteral("Top"), c.Top, 1);
    spin("spWidth", QStringLiteral("Width"), c.Width, 2);
    spin("spHeight", QStringLiteral("Height"), c.Height, 3);
    if (c.Kind() != rep::ComponentKind::Line && c.Kind() != rep::ComponentKind::Shape && c.Kind() != rep::ComponentKind::Image) {
        // Only the faces the program brings: a page must print the same on every machine.
        auto* family = new QComboBox;
        family->setObjectName(QStringLiteral("cbFontFamily"));
        family->addItems(rep::ReportFamilies());
        family->setCurrentText(rep::ReportFamily(c.Font.family()));
        form->addRow(QStringLiteral("Font"), family);
        connect(family, &QComboBox::activated, this, [this, name, family](int) {
            const QString v = family->currentText();
            later(this, [this, name, v] { SetProperty(name, QStringLiteral("FontFamily"), v); });
        });
        auto* size = new QDoubleSpinBox;
        size->setObjectName(QStringLiteral("spFontSize"));
        size->setRange(1, 200);
        size->setDecimals(1);
        size->setValue(c.Font.pointSizeF());
        form->addRow(QStringLiteral("Size"), size);
        connect(size, &QDoubleSpinBox::editingFinished, this, [this, name, size] {
            const double v = size->value();
            later(this, [this, name, v] { SetProperty(name, QStringLiteral("FontSize"), v); });
        });
        check("ckBold", QStringLiteral("Bold"), c.Font.bold(), QStringLiteral("Bold"));
        check("ckItalic", QStringLiteral("Italic"), c.Font.italic(), QStringLiteral("Italic"));
        check("ckUnderline", QStringLiteral("Underline"), c.Font.underline(), QStringLiteral("Underline"));
        const Qt::Alignment h = c.Alignment & Qt::AlignHorizontal_Mask;
        const int current = h & Qt::AlignRight ? 2 : h & Qt::AlignHCenter ? 1 : 0;
        auto* align = new QComboBox;
        align->setObjectName(QStringLiteral("cbAlignment"));
        align->addItems({QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")});
        align->setCurrentIndex(current);
        form->addRow(QStringLiteral("Alignment"), align);
        connect(align, &QComboBox::activated, this, [this, name](int i) {
            const Qt::Alignment a = (i == 2 ? Qt::AlignRight : i == 1 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
            later(this, [this, name, a] { SetProperty(name, QStringLiteral("Alignment"), int(a)); });
        });
        check("ckWordWrap", QStringLiteral("Word wrap"), c.WordWrap, QStringLiteral("WordWrap"));
        check("ckAutoSize", QStringLiteral("Auto size"), c.AutoSize, QStringLiteral("AutoSize"));
    }
    check("ckVisible", QStringLiteral("Visible"), c.Visible, QStringLiteral("Visible"));
}

void TReportDesigner::buildBandPanel(QFormLayout* form, rep::Band& b)
{
    const TBandRef ref = RefOf(b);
    form->addRow(new QLabel(QStringLiteral("<b>%1</b>").arg(bandCaption(b).toHtmlEscaped())));
    auto* h = new QDoubleSpinBox;
    h->setObjectName(QStringLiteral("spBandHeight"));
    h->setRange(0, 250);
    h->setDecimals(2);
    h->setSuffix(QStringLiteral(" mm"));
    h->setValue(b.Height);
    form->addRow(QStringLiteral("Height"), h);
    connect(h, &QDoubleSpinBox::editingFinished, this, [this, ref, h] {
        const double v = h->value();
        later(this, [this, ref, v] { SetBandProperty(ref, QStringLiteral("Height"), v); });
    });
    auto check = [&](const char* objName, const QString& label, bool value, std::function<void(bool)> apply) {
        auto* c = new QCheckBox(label);
        c->setObjectName(QString::fromLatin1(objName));
        c->setChecked(value);
        form->addRow(QString(), c);
        connect(c, &QCheckBox::toggled, this, [this, apply](bool on) { later(this, [apply, on] { apply(on); }); });
    };
    check("ckBandVisible", QStringLiteral("Visible"), b.Visible, [this, ref](bool on) { SetBandProperty(ref, QStringLiteral("Visible"), on); });
    check("ckNewPageBefore", QStringLiteral("New page before"), b.NewPageBefore,
          [this, ref](bool on) { SetBandProperty(ref, QStringLiteral("NewPageBefore"), on); });
    if (rep::Group* g = b.ParentGroup()) {
        const int gi = ref.Group;
        auto* field = new QComboBox;
        field->setObjectName(QStringLiteral("cbBreakField"));
        field->setEditable(true);
        field->addItems(m_rpt.FieldsOf(m_rpt.Report().DataPipelineName));
        field->setCurrentText(g->BreakField());
        form->addRow(QStringLiteral("Break on field"), field);
        auto apply = [this, gi, field] {
            const QString v = field->currentText();
            later(this, [this, gi, v] { SetGroupProperty(gi, QStringLiteral("BreakField"), v); });
        };
        connect(field, &QComboBox::activated, this, apply);
        connect(field->lineEdit(), &QLineEdit::editingFinished, this, apply);
        check("ckGroupNewPage", QStringLiteral("Each group on a new page"), g->NewPage,
              [this, gi](bool on) { SetGroupProperty(gi, QStringLiteral("NewPage"), on); });
        check("ckKeepTogether", QStringLiteral("Keep together"), g->KeepTogether,
              [this, gi](bool on) { SetGroupProperty(gi, QStringLiteral("KeepTogether"), on); });
        check("ckReprintHeader", QStringLiteral("Reprint header on a new page"), g->ReprintHeaderOnNewPage,
              [this, gi](bool on) { SetGroupProperty(gi, QStringLiteral("ReprintHeader"), on); });
    }
}

void TReportDesigner::buildReportPanel(QFormLayout* form)
{
    rep::Report& r = m_rpt.Report();
    form->addRow(new QLabel(QStringLiteral("<b>Report</b>")));
    auto* name = new QLineEdit(r.Name);
    name->setObjectName(QStringLiteral("edReportName"));
    form->addRow(QStringLiteral("Name"), name);
    connect(name, &QLineEdit::editingFinished, this, [this, name] {
        const QString v = name->text();
        if (v != m_rpt.Report().Name)
            later(this, [this, v] { SetReportProperty(QStringLiteral("Name"), v); });
    });
    auto* paper = new QComboBox;
    paper->setObjectName(QStringLiteral("cbPaper"));
    paper->addItems({QStringLiteral("Letter"), QStringLiteral("Legal"), QStringLiteral("A4")});
    paper->setCurrentText(r.Page.PaperName);
    form->addRow(QStringLiteral("Paper"), paper);
    connect(paper, &QComboBox::activated, this, [this, paper](int) {
        const QString v = paper->currentText();
        later(this, [this, v] { SetReportProperty(QStringLiteral("Paper"), v); });
    });
    auto* orient = new QComboBox;
    orient->setObjectName(QStringLiteral("cbOrientation"));
    orient->addItems({QStringLiteral("Portrait"), QStringLiteral("Landscape")});
    orient->setCurrentIndex(r.Page.PaperOrientation == rep::Orientation::Landscape ? 1 : 0);
    form->addRow(QStringLiteral("Orientation"), orient);
    connect(orient, &QComboBox::activated, this, [this](int i) { later(this, [this, i] { SetReportProperty(QStringLiteral("Orientation"), i); }); });
    auto* bands = new QComboBox;
    bands->setObjectName(QStringLiteral("cbAddBand"));
    bands->addItems({QStringLiteral("Add band..."), QStringLiteral("Title"), QStringLiteral("Header"), QStringLiteral("Summary"), QStringLiteral("Footer")});
    form->addRow(QStringLiteral("Bands"), bands);
    connect(bands, &QComboBox::activated, this, [this](int i) {
        static const rep::BandType types[] = {rep::BandType::Title, rep::BandType::PageHeader, rep::BandType::Summary, rep::BandType::PageFooter};
        if (i >= 1 && i <= 4)
            later(this, [this, t = types[i - 1]] { AddBand(t); });
    });
}

// ---- data page

void TReportDesigner::buildDataPage(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    m_rbHost = new QRadioButton(QStringLiteral("Standard data of the report"), page);
    m_rbHost->setObjectName(QStringLiteral("rbDataHost"));
    m_rbDictionary = new QRadioButton(QStringLiteral("Query built from the data dictionary"), page);
    m_rbDictionary->setObjectName(QStringLiteral("rbDataDictionary"));
    m_rbSql = new QRadioButton(QStringLiteral("SQL typed in"), page);
    m_rbSql->setObjectName(QStringLiteral("rbDataSql"));
    v->addWidget(m_rbHost);
    v->addWidget(m_rbDictionary);
    v->addWidget(m_rbSql);
    auto* lists = new QHBoxLayout;
    auto box = [&](const QString& title, const char* objName) {
        auto* g = new QGroupBox(title, page);
        auto* l = new QVBoxLayout(g);
        auto* list = new QListWidget(g);
        list->setObjectName(QString::fromLatin1(objName));
        l->addWidget(list);
        lists->addWidget(g);
        return list;
    };
    m_lbTables = box(QStringLiteral("Tables"), "lbTables");
    m_lbFields = box(QStringLiteral("Fields"), "lbDictFields");
    m_lbJoins = box(QStringLiteral("Joins"), "lbJoins");
    v->addLayout(lists, 1);
    v->addWidget(new QLabel(QStringLiteral("SQL:"), page));
    m_mmSql = new QPlainTextEdit(page);
    m_mmSql->setObjectName(QStringLiteral("mmSql"));
    v->addWidget(m_mmSql, 1);
    m_lblData = new QLabel(page);
    m_lblData->setObjectName(QStringLiteral("lblDataMessage"));
    m_lblData->setWordWrap(true);
    m_lblData->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(m_lblData);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* apply = new QPushButton(QStringLiteral("Apply"), page);
    apply->setObjectName(QStringLiteral("btnApplyData"));
    buttons->addWidget(apply);
    v->addLayout(buttons);

    auto modeChanged = [this] {
        if (m_loadingData)
            return;
        const bool dict = m_rbDictionary->isChecked();
        m_lbTables->setEnabled(dict);
        m_lbFields->setEnabled(dict);
        m_lbJoins->setEnabled(dict);
        m_mmSql->setReadOnly(!m_rbSql->isChecked());
        updateBuiltSql();
    };
    connect(m_rbHost, &QRadioButton::toggled, this, modeChanged);
    connect(m_rbDictionary, &QRadioButton::toggled, this, modeChanged);
    connect(m_rbSql, &QRadioButton::toggled, this, modeChanged);
    connect(m_lbTables, &QListWidget::itemChanged, this, [this] {
        if (m_loadingData)
            return;
        // The fields and joins follow the chosen tables; what was ticked stays ticked.
        const rep::TemplateData d = dataPageSettings();
        auto fieldTicked = [&d](const QString& table, const QString& field) {
            for (const auto& f : d.Fields)
                if (f.Table.compare(table, Qt::CaseInsensitive) == 0 && f.Name.compare(field, Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        };
        m_loadingData = true;
        m_lbFields->clear();
        m_lbJoins->clear();
        if (const TDataDictionary* dict = m_rpt.Dictionary()) {
            for (const auto& t : d.Tables) {
                for (const auto& f : dict->FieldsOf(t.Name)) {
                    auto* it = new QListWidgetItem((dict->FindTable(t.Name) ? dict->FindTable(t.Name)->Alias : t.Name) + QLatin1Char('.')
                                                   + (f.Alias.isEmpty() ? f.Name : f.Alias), m_lbFields);
                    it->setData(Qt::UserRole, t.Name);
                    it->setData(Qt::UserRole + 1, f.Name);
                    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
                    it->setCheckState(fieldTicked(t.Name, f.Name) ? Qt::Checked : Qt::Unchecked);
                }
            }
            for (size_t i = 0; i < d.Tables.size(); ++i)
                for (size_t k = i + 1; k < d.Tables.size(); ++k)
                    for (const auto& j : dict->JoinsBetween(d.Tables[i].Name, d.Tables[k].Name)) {
                        auto* it = new QListWidgetItem(j.Table1 + QLatin1Char('.') + j.Fields1 + QLatin1Char(' ')
                                                       + (j.Operators.isEmpty() ? QStringLiteral("=") : j.Operators)
                                                       + QLatin1Char(' ') + j.Table2 + QLatin1Char('.') + j.Fields2, m_lbJoins);
                        it->setData(Qt::UserRole, QStringList{j.Table1, j.Table2, j.Type, j.Fields1, j.Operators, j.Fields2});
                        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
                        it->setCheckState(Qt::Checked);   // offered joins are taken unless the user says no
                    }
        }
        m_loadingData = false;
        updateBuiltSql();
    });
    connect(m_lbFields, &QListWidget::itemChanged, this, [this] { if (!m_loadingData) updateBuiltSql(); });
    connect(m_lbJoins, &QListWidget::itemChanged, this, [this] { if (!m_loadingData) updateBuiltSql(); });
    connect(apply, &QPushButton::clicked, this, [this] {
        QString why;
        if (!ApplyDataSettings(dataPageSettings(), &why))
            MessageService().MessageDlg(why, TMsgDlgType::mtError, mbOK, 0);
    });
}

void TReportDesigner::loadDataPage()
{
    if (!m_rbHost)
        return;
    m_loadingData = true;
    const rep::TemplateData& d = m_rpt.Data();
    m_rbHost->setChecked(d.DataMode == rep::TemplateData::Mode::Host);
    m_rbDictionary->setChecked(d.DataMode == rep::TemplateData::Mode::Dictionary);
    m_rbSql->setChecked(d.DataMode == rep::TemplateData::Mode::Sql);
    m_rbDictionary->setEnabled(m_rpt.Dictionary() != nullptr);
    m_lbTables->clear();
    m_lbFields->clear();
    m_lbJoins->clear();
    if (const TDataDictionary* dict = m_rpt.Dictionary()) {
        for (const auto& t : dict->Tables()) {
            auto* it = new QListWidgetItem(t.Alias, m_lbTables);
            it->setData(Qt::UserRole, t.Name);
            it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            bool chosen = false;
            for (const auto& c : d.Tables)
                chosen |= c.Name.compare(t.Name, Qt::CaseInsensitive) == 0;
            it->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
        }
        for (const auto& t : d.Tables)
            for (const auto& f : dict->FieldsOf(t.Name)) {
                auto* it = new QListWidgetItem((dict->FindTable(t.Name) ? dict->FindTable(t.Name)->Alias : t.Name) + QLatin1Char('.')
                                               + (f.Alias.isEmpty() ? f.Name : f.Alias), m_lbFields);
                it->setData(Qt::UserRole, t.Name);
                it->setData(Qt::UserRole + 1, f.Name);
                it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
                bool chosen = false;
                for (const auto& c : d.Fields)
                    chosen |= c.Table.compare(t.Name, Qt::CaseInsensitive) == 0 && c.Name.compare(f.Name, Qt::CaseInsensitive) == 0;
                it->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
            }
        for (size_t i = 0; i < d.Tables.size(); ++i)
            for (size_t k = i + 1; k < d.Tables.size(); ++k)
                for (const auto& j : dict->JoinsBetween(d.Tables[i].Name, d.Tables[k].Name)) {
                    auto* it = new QListWidgetItem(j.Table1 + QLatin1Char('.') + j.Fields1 + QLatin1Char(' ')
                                                   + (j.Operators.isEmpty() ? QStringLiteral("=") : j.Operators) + QLatin1Char(' ')
                                                   + j.Table2 + QLatin1Char('.') + j.Fields2, m_lbJoins);
                    it->setData(Qt::UserRole, QStringList{j.Table1, j.Table2, j.Type, j.Fields1, j.Operators, j.Fields2});
                    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
                    bool chosen = false;
                    for (const auto& c : d.Joins)
                        chosen |= c.Table1 == j.Table1 && c.Table2 == j.Table2 && c.Fields1 == j.Fields1 && c.Fields2 == j.Fields2;
                    it->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
                }
    }
    m_mmSql->setPlainText(d.Sql);
    const bool dictMode = d.DataMode == rep::TemplateData::Mode::Dictionary;
    m_lbTables->setEnabled(dictMode);
    m_lbFields->setEnabled(dictMode);
    m_lbJoins->setEnabled(dictMode);
    m_mmSql->setReadOnly(d.DataMode != rep::TemplateData::Mode::Sql);
    m_loadingData = false;
}

rep::TemplateData TReportDesigner::dataPageSettings() const
{
    rep::TemplateData d;
    d.DataMode = m_rbSql->isChecked() ? rep::TemplateData::Mode::Sql
                 : m_rbDictionary->isChecked() ? rep::TemplateData::Mode::Dictionary : rep::TemplateData::Mode::Host;
    const TDataDictionary* dict = m_rpt.Dictionary();
    for (int i = 0; i < m_lbTables->count(); ++i) {
        QListWidgetItem* it = m_lbTables->item(i);
        if (it->checkState() == Qt::Checked) {
            const QString name = it->data(Qt::UserRole).toString();
            const TDataDictionary::Table* t = dict ? dict->FindTable(name) : nullptr;
            d.Tables.push_back({name, t ? t->Alias : name});
        }
    }
    for (int i = 0; i < m_lbFields->count(); ++i) {
        QListWidgetItem* it = m_lbFields->item(i);
        if (it->checkState() == Qt::Checked)
            d.Fields.push_back({it->data(Qt::UserRole).toString(), it->data(Qt::UserRole + 1).toString()});
    }
    for (int i = 0; i < m_lbJoins->count(); ++i) {
        QListWidgetItem* it = m_lbJoins->item(i);
        const QStringList j = it->data(Qt::UserRole).toStringList();
        if (it->checkState() == Qt::Checked && j.size() == 6)
            d.Joins.push_back({j[0], j[1], j[2], j[3], j[4], j[5]});
    }
    d.Sql = m_mmSql->toPlainText();
    // Only what the chosen way of reading needs is kept.
    if (d.DataMode != rep::TemplateData::Mode::Dictionary) {
        d.Tables.clear();
        d.Fields.clear();
        d.Joins.clear();
    }
    if (d.DataMode == rep::TemplateData::Mode::Host)
        d.Sql.clear();
    return d;
}

void TReportDesigner::updateBuiltSql()
{
    if (!m_rbDictionary->isChecked() || !m_rpt.Dictionary())
        return;
    QString why;
    const QString sql = BuildDictionarySql(dataPageSettings(), *m_rpt.Dictionary(), &why);
    m_mmSql->setPlainText(sql);
    m_lblData->setText(sql.isEmpty() ? why : QString());
}

// ---- preview, print, save, close

std::shared_ptr<rep::Document> TReportDesigner::RenderDocument(QString* error)
{
    QString why;
    if (!m_rpt.OpenData(&why)) {
        if (error)
            *error = why;
        return nullptr;
    }
    try {
        return m_rpt.Render();
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
    }
    return nullptr;
}

void TReportDesigner::PreviewClick()
{
    QString why;
    std::shared_ptr<rep::Document> doc = RenderDocument(&why);
    if (!doc) {
        MessageService().MessageDlg(why, TMsgDlgType::mtError, mbOK, 0);
        return;
    }
    if (rep::PreviewOpener open = rep::CurrentPreviewOpener())
        open(doc);
    else
        ShowReportPreview(doc, this);
}

void TReportDesigner::PrintClick()
{
    QString why;
    std::shared_ptr<rep::Document> doc = RenderDocument(&why);
    if (!doc) {
        MessageService().MessageDlg(why, TMsgDlgType::mtError, mbOK, 0);
        return;
    }
    PrintReportDocument(*doc, this);
}

void TReportDesigner::SaveClick()
{
    if (OnSave) {
        if (OnSave(*this))
            MarkSaved();
        return;
    }
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Save report as..."),
                                                      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                                      QStringLiteral("Tesvarin Reports (*.ozrarpt)"));
    if (file.isEmpty())
        return;
    QFile f(file);
    const QByteArray xml = m_rpt.SaveTemplate();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(xml) != xml.size()) {
        MessageService().MessageDlg(QStringLiteral("The file \"%1\" could not be written.").arg(file), TMsgDlgType::mtError, mbOK, 0);
        return;
    }
    MarkSaved();
}

bool TReportDesigner::askToSave()
{
    if (!Modified())
        return true;
    const int answer = MessageService().MessageDlg(QStringLiteral("Save changes to this report?"), TMsgDlgType::mtConfirmation,
                                                   mbYes | mbNo | mbCancel, 0);
    if (answer == mrCancel)
        return false;
    if (answer == mrYes) {
        SaveClick();
        return !Modified();
    }
    return true;
}

void TReportDesigner::reject()
{
    if (askToSave())
        QDialog::reject();
}
