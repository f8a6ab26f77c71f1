// The end-user report designer: layouts built through its own operations, templates read back
// exactly, undo and redo, the read-only check of a report's SQL and the dictionary's query.
#include "platform/data/Database.h"
#include "platform/report/Template.h"
#include "platform/widgets/report/Designer.h"
#include "platform/widgets/report/DesignerData.h"
#include "support/RenderCheck.h"
#include "support/ScriptedMessages.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The host's data: a few assets in a pipeline of rows.
struct Host
{
    rep::TablePipeline assets;
    rep::TablePipeline client;
    Host()
    {
        assets.AddField(QStringLiteral("ASSET_ID"));
        assets.AddField(QStringLiteral("DESCRIPT"));
        assets.AddField(QStringLiteral("AGROUP"));
        assets.AddField(QStringLiteral("COST_TAX"), rep::ValueKind::Number);
        const struct { const char* id; const char* d; const char* g; double cost; } rows[] = {
            {"A1", "Truck", "AUTO", 25000.0}, {"A2", "Van", "AUTO", 18250.5}, {"B1", "Desk", "FURN", 1200.25},
            {"B2", "Chair", "FURN", 310.0}};
        for (const auto& r : rows)
            assets.AppendRow({QString::fromLatin1(r.id), QString::fromLatin1(r.d), QString::fromLatin1(r.g), r.cost});
        client.AddField(QStringLiteral("CO_NAME"));
        client.AppendRow({QStringLiteral("Sample Company")});
    }
    void Attach(TDesignedReport& r)
    {
        r.AddHostPipeline(QStringLiteral("AssetPipeline"), &assets,
                          {QStringLiteral("ASSET_ID"), QStringLiteral("DESCRIPT"), QStringLiteral("AGROUP"), QStringLiteral("COST_TAX")}, true);
        r.AddHostPipeline(QStringLiteral("ClientInfo"), &client, {QStringLiteral("CO_NAME")});
    }
};

QImage sampleImage()
{
    QImage img(40, 20, QImage::Format_ARGB32);
    img.fill(QColor(0x30, 0x80, 0xC0));
    QPainter p(&img);
    p.fillRect(0, 0, 20, 10, Qt::yellow);
    return img;
}

// A grouped asset list made the way a user makes it: every kind of component, a group with its
// break field, a sum per group and in the summary, page numbers and the print date.
void BuildSample(TReportDesigner& d)
{
    using K = rep::ComponentKind;
    const TBandRef title{rep::BandType::Title, -1}, header{rep::BandType::PageHeader, -1}, detail{rep::BandType::Detail, -1},
        summary{rep::BandType::Summary, -1}, footer{rep::BandType::PageFooter, -1};
    const QString t = d.AddComponent(K::Label, title, {0, 1});
    d.SetProperty(t, "Caption", "Assets by Group");
    d.SetProperty(t, "FontSize", 14.0);
    d.SetProperty(t, "Bold", true);
    d.SetComponentGeometry(t, QRectF(50, 1, 100, 8));
    d.SetProperty(t, "Alignment", int(Qt::AlignHCenter | Qt::AlignVCenter));
    const QString co = d.AddComponent(K::DBText, title, {0, 1}, "CO_NAME", "ClientInfo");
    d.SetComponentGeometry(co, QRectF(0, 1, 45, 5));
    const QString img = d.AddComponent(K::Image, title, {170, 0});
    d.SetImage(img, sampleImage());
    d.SetComponentGeometry(img, QRectF(180, 0.5, 20, 10));
    for (const auto& [caption, left] : {std::pair{"Asset ID", 0.0}, {"Description", 30.0}, {"Cost", 150.0}}) {
        const QString l = d.AddComponent(K::Label, header, {left, 2});
        d.SetProperty(l, "Caption", caption);
        d.SetProperty(l, "Underline", true);
    }
    const QString hl = d.AddComponent(K::Line, header, {0, 8});
    d.SetComponentGeometry(hl, QRectF(0, 8, 200, 1));
    const int g = d.AddGroup("AGROUP");
    const QString gh = d.AddComponent(K::DBText, {rep::BandType::GroupHeader, g}, {0, 0.5}, "AGROUP", "AssetPipeline");
    d.SetProperty(gh, "Bold", true);
    d.AddComponent(K::DBText, detail, {0, 0.2}, "ASSET_ID", "AssetPipeline");
    const QString desc = d.AddComponent(K::DBText, detail, {30, 0.2}, "DESCRIPT", "AssetPipeline");
    d.SetComponentGeometry(desc, QRectF(30, 0.2, 80, 4.5));
    const QString cost = d.AddComponent(K::DBText, detail, {150, 0.2}, "COST_TAX", "AssetPipeline");
    d.SetProperty(cost, "DisplayFormat", "#,#.00");
    d.SetProperty(cost, "Alignment", int(Qt::AlignRight | Qt::AlignVCenter));
    const QString gsum = d.AddComponent(K::DBCalc, {rep::BandType::GroupFooter, g}, {150, 0.5}, "COST_TAX", "AssetPipeline");
    d.SetProperty(gsum, "ResetGroup", g);
    d.SetProperty(gsum, "Italic", true);
    const QString box = d.AddComponent(K::Shape, summary, {120, 0});
    d.SetComponentGeometry(box, QRectF(120, 0.2, 80, 7));
    d.SetProperty(box, "BrushColor", QColor(0xEE, 0xEE, 0xEE));
    const QString total = d.AddComponent(K::DBCalc, summary, {150, 1}, "COST_TAX");
    d.SetProperty(total, "Bold", true);
    const QString page = d.AddComponent(K::SystemVariable, footer, {150, 1});
    d.SetProperty(page, "Alignment", int(Qt::AlignRight | Qt::AlignVCenter));
    d.SetComponentGeometry(page, QRectF(150, 1, 50, 5));
    const QString date = d.AddComponent(K::SystemVariable, footer, {0, 1});
    d.SetProperty(date, "VarType", int(rep::SystemVarType::PrintDate));
    d.SetProperty(date, "DisplayFormat", "mm/dd/yyyy");
    d.SetProperty(date, "Prefix", "Printed ");
    d.SetProperty(date, "Visible", false);   // a date would make the picture change every day
    d.SetReportProperty("Name", "Assets by Group");
}

QImage pageImage(const rep::Document& doc, int page = 0) { return doc.Pages.at(size_t(page)).ToImage(72); }

} // namespace

TEST(ReportDesigner, LayoutBuiltThroughTheDesignerLoadsBackExactlyAndRendersTheSame)
{
    ScriptedMessages messages;
    Host host;
    TDesignedReport rpt;
    host.Attach(rpt);
    rpt.NewReport();
    TReportDesigner d(rpt);
    BuildSample(d);
    EXPECT_TRUE(d.Modified());
    const QByteArray xml = rpt.SaveTemplate();
    EXPECT_TRUE(xml.contains("format=\"tesvarin-report\" version=\"1\""));

    TDesignedReport back;
    Host host2;
    host2.Attach(back);
    back.LoadTemplate(xml);
    EXPECT_EQ(back.SaveTemplate(), xml);
    // Fields read the pipelines they name.
    auto* co = dynamic_cast<rep::DBText*>(back.Report().FindComponent("DBText1"));
    ASSERT_NE(co, nullptr);
    EXPECT_EQ(co->DataPipeline, &host2.client);
    EXPECT_EQ(back.Report().DataPipeline, &host2.assets);
    auto* gsum = dynamic_cast<rep::DBCalc*>(back.Report().FindComponent("DBCalc1"));
    ASSERT_NE(gsum, nullptr);
    EXPECT_EQ(gsum->ResetGroup, back.Report().Groups().at(0).get());

    QString why;
    ASSERT_TRUE(back.OpenData(&why)) << why.toStdString();
    const auto first = d.RenderDocument(&why);
    ASSERT_TRUE(first) << why.toStdString();
    const auto second = back.Render();
    ASSERT_EQ(first->PageCount(), second->PageCount());
    EXPECT_EQ(first->AllText(), second->AllText());
    EXPECT_EQ(pageImage(*first), pageImage(*second));
    EXPECT_TRUE(first->AllText().contains("43,250.50"));   // the AUTO group
    EXPECT_TRUE(first->AllText().contains("44,760.75"));   // every asset
    EXPECT_TRUE(first->AllText().contains("Page 1 of 1"));
    EXPECT_TRUE(first->AllText().contains("Sample Company"));   // a field of a pipeline the layout does not walk
    EXPECT_TRUE(MatchesApprovedImage(pageImage(*second), "designer_assets_by_group"));

    d.show();
    QTest::qWait(50);
    d.grab().save(QDir(TestHome::outputDir()).filePath("designer_layout.png"));
}

TEST(ReportDesigner, EveryOperationIsOneUndoStepAndRedoComesBackToTheSameLayout)
{
    ScriptedMessages messages;
    Host host;
    TDesignedReport rpt;
    host.Attach(rpt);
    rpt.NewReport();
    TReportDesigner d(rpt);
    const QByteArray empty = rpt.SaveTemplate();
    const QString l = d.AddComponent(rep::ComponentKind::Label, {rep::BandType::Detail, -1}, {5, 0});
    d.SetProperty(l, "Caption", "Hello");
    d.MoveComponent(l, {rep::BandType::Title, -1}, {20, 2});
    d.SetComponentGeometry(l, QRectF(20, 2, 44, 6));
    const int g = d.AddGroup("AGROUP");
    d.SetBandProperty({rep::BandType::GroupHeader, g}, "Height", 9.5);
    d.DeleteComponent(l);
    const QByteArray last = rpt.SaveTemplate();
    EXPECT_EQ(d.UndoStack().count(), 7);
    EXPECT_EQ(rpt.Report().FindComponent(l), nullptr);

    d.UndoStack().undo();   // the delete
    ASSERT_NE(rpt.Report().FindComponent(l), nullptr);
    const rep::Component* c = rpt.Report().FindComponent(l);
    EXPECT_EQ(c->ParentBand()->Type(), rep::BandType::Title);
    EXPECT_EQ(c->Width, 44);
    EXPECT_EQ(static_cast<const rep::Label*>(c)->Caption, "Hello");
    while (d.UndoStack().canUndo())
        d.UndoStack().undo();
    EXPECT_EQ(rpt.SaveTemplate(), empty);
    EXPECT_FALSE(d.Modified());
    while (d.UndoStack().canRedo())
        d.UndoStack().redo();
    EXPECT_EQ(rpt.SaveTemplate(), last);
    // A change that changes nothing is no step; a refused one neither.
    const int steps = d.UndoStack().count();
    EXPECT_FALSE(d.SetProperty("NoSuchComponent", "Caption", "x"));
    EXPECT_FALSE(d.SetBandProperty({rep::BandType::Detail, -1}, "Height", -4.0));
    EXPECT_EQ(d.UndoStack().count(), steps);
}

TEST(ReportDesigner, TheSurfaceMovesAComponentDraggedWithTheMouseAndTakesADroppedField)
{
    ScriptedMessages messages;
    Host host;
    TDesignedReport rpt;
    host.Attach(rpt);
    rpt.NewReport();
    TReportDesigner d(rpt);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    const QString l = d.AddComponent(rep::ComponentKind::Label, {rep::BandType::Detail, -1}, {10, 0.5});
    QApplication::processEvents();
    QGraphicsView* view = d.View();
    QGraphicsItem* item = nullptr;
    for (QGraphicsItem* it : d.Scene()->items())
        if (it->toolTip() == l)
            item = it;
    ASSERT_NE(item, nullptr);
    const QPoint from = view->mapFromScene(item->mapToScene(QPointF(5, 2)));
    const QPoint to = from + QPoint(int(20 * 3.2), 0);   // 20 mm to the right
    QWidget* vp = view->viewport();
    QMouseEvent press(QEvent::MouseButtonPress, from, vp->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &press);
    for (int i = 1; i <= 4; ++i) {
        const QPoint p = from + (to - from) * i / 4;
        QMouseEvent move(QEvent::MouseMove, p, vp->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, to, vp->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &release);
    QTest::qWait(20);
    const rep::Component* c = rpt.Report().FindComponent(l);
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->Left, 30, 1.0);
    EXPECT_EQ(c->ParentBand()->Type(), rep::BandType::Detail);
    EXPECT_EQ(d.UndoStack().count(), 2);

    // A field dropped on the summary band becomes a data field there.
    TBandRef band;
    QPointF at;
    QPointF summary;
    bool found = false;
    for (QGraphicsItem* it : d.Scene()->items())
        if (it->data(0).toString() == QLatin1String("strip") && it->data(1).toInt() == int(rep::BandType::Summary)) {
            summary = it->sceneBoundingRect().bottomLeft() + QPointF(40, 2);
            found = true;
        }
    ASSERT_TRUE(found);
    ASSERT_TRUE(d.BandAt(summary, band, at));
    const QString f = d.DropField("AssetPipeline", "COST_TAX", summary);
    auto* t = dynamic_cast<rep::DBText*>(rpt.Report().FindComponent(f));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->ParentBand()->Type(), rep::BandType::Summary);
    EXPECT_EQ(t->DataField, "COST_TAX");
    EXPECT_TRUE(t->DataPipelineName.isEmpty());   // the main data: the layout's pipeline
}

TEST(ReportDesigner, DamagedOrNewerTemplatesAreRefusedAndLeaveTheReportAsItWas)
{
    Host host;
    TDesignedReport rpt;
    host.Attach(rpt);
    rpt.NewReport();
    rpt.Report().Band(rep::BandType::Detail).Add<rep::Label>("Keep").Caption = "kept";
    const QByteArray before = rpt.SaveTemplate();
    const QByteArray cases[] = {
        "",
        "not xml at all",
        "<report format=\"other\" version=\"1\"><layout/></report>",
        "<report format=\"tesvarin-report\" version=\"99\"><layout/></report>",
        "<report format=\"tesvarin-report\" version=\"1\"><layout><band type=\"Nope\"/></layout></report>",
        "<report format=\"tesvarin-report\" version=\"1\"><layout><band type=\"GroupHeader\" group=\"3\"/></layout></report>",
        "<report format=\"tesvarin-report\" version=\"1\"><layout><band type=\"Detail\" height=\"abc\"/></layout></report>",
        "<report format=\"tesvarin-report\" version=\"1\"><layout><band type=\"Detail\"><label visible=\"2\"/></band></layout></report>",
        "<report format=\"tesvarin-report\" version=\"1\"><layout><band type=\"Detail\"><image><picture>AAAA</picture></image></band></layout></report>",
        before.left(before.size() / 2),
    };
    for (const QByteArray& xml : cases) {
        EXPECT_THROW(rpt.LoadTemplate(xml), rep::TemplateError) << xml.toStdString();
        EXPECT_EQ(rpt.SaveTemplate(), before) << xml.toStdString();
    }
}

TEST(ReportDesigner, OnlyOneSelectRunsAndOnlyOnAReadOnlyConnection)
{
    TestHome home;
    const QString path = home.file("data.ozra");
    {
        tdb::Database w;
        w.Open(path, tdb::OpenMode::Shared, {}, true);
        w.Execute("create table tblassets (ASSET_ID varchar(10), COST_TAX float)");
        w.Execute("insert into tblassets values ('A1', 10), ('A2', 20)");
    }
    tdb::Database db;
    db.Open(path, tdb::OpenMode::ReadOnly);
    const struct { const char* sql; bool ok; } cases[] = {
        {"select * from tblassets", true},
        {"select * from tblassets;", true},
        {"  -- assets\n select ASSET_ID from tblassets ; ", true},
        {"with c as (select 1 as n) select n from c", true},
        {"(select 1)", false},   // not a statement SQLite prepares
        {"select 1; select 2", false},
        {"select * from tblassets; delete from tblassets", false},
        {"delete from tblassets", false},
        {"insert into tblassets values ('X', 1)", false},
        {"update tblassets set COST_TAX = 0", false},
        {"drop table tblassets", false},
        {"pragma table_info(tblassets)", false},
        {"attach 'other.db' as o", false},
        {"begin", false},
        {"create table x (a)", false},
        {"with c as (select 1) delete from tblassets", false},
        {"", false},
        {"select * from nosuch", false},
    };
    for (const auto& c : cases) {
        const QString why = CheckSingleSelect(db, QString::fromLatin1(c.sql));
        EXPECT_EQ(why.isEmpty(), c.ok) << c.sql << " : " << why.toStdString();
    }
    EXPECT_EQ(CheckSingleSelect(db, "select * from nosuch"), "no such table: nosuch");

    // The designer's data page: a refused query is shown and changes nothing.
    ScriptedMessages messages;
    Host host;
    TDesignedReport rpt;
    host.Attach(rpt);
    rpt.NewReport();
    rpt.SetDataConnection(&db);
    TReportDesigner d(rpt);
    rep::TemplateData bad;
    bad.DataMode = rep::TemplateData::Mode::Sql;
    bad.Sql = "delete from tblassets";
    QString why;
    EXPECT_FALSE(d.ApplyDataSettings(bad, &why));
    EXPECT_EQ(why, "Only a SELECT statement can be run for a report.");
    EXPECT_EQ(d.findChild<QLabel*>("lblDataMessage")->text(), why);
    EXPECT_EQ(rpt.Data().DataMode, rep::TemplateData::Mode::Host);
    EXPECT_EQ(d.UndoStack().count(), 0);
    EXPECT_EQ(db.ScalarValue("select count(*) from tblassets").toInt(), 2);

    rep::TemplateData good;
    good.DataMode = rep::TemplateData::Mode::Sql;
    good.Sql = "select ASSET_ID, COST_TAX from tblassets order by ASSET_ID desc";
    ASSERT_TRUE(d.ApplyDataSettings(good, &why)) << why.toStdString();
    EXPECT_EQ(rpt.QueryFields(), (QStringList{"ASSET_ID", "COST_TAX"}));
    d.AddComponent(rep::ComponentKind::DBText, {rep::BandType::Detail, -1}, {0, 0}, "ASSET_ID", TDesignedReport::QueryPipelineName());
    const auto doc = d.RenderDocument(&why);
    ASSERT_TRUE(doc) << why.toStdString();
    EXPECT_EQ(doc->PageTexts(0), (QStringList{"A2", "A1"}));
    // Undo puts the standard data back.
    d.UndoStack().undo();
    d.UndoStack().undo();
    EXPECT_EQ(rpt.Data().DataMode, rep::TemplateData::Mode::Host);

    // A writable connection runs no report SQL at all.
    tdb::Database writable;
    writable.Open(path, tdb::OpenMode::Shared);
    TDesignedReport other;
    other.SetDataConnection(&writable);
    other.Data() = good;
    EXPECT_FALSE(other.OpenData(&why));
}

// A typed query prints in the order of the report's groups (a group's rows together, nulls
// first, texts without case) and in its own ORDER BY within each group.
TEST(ReportDesigner, ATypedQueryPrintsInTheOrderOfTheGroupsThenItsOwn)
{
    TestHome home;
    const QString path = home.file("data.ozra");
    {
        tdb::Database w;
        w.Open(path, tdb::OpenMode::Shared, {}, true);
        w.Execute("create table tblassets (ASSET_ID varchar(10), AGROUP varchar(10), COST_TAX float)");
        w.Execute("insert into tblassets values ('A1', 'AUTO', 1), ('A2', 'FURN', 2), ('A3', 'auto', 3), ('A4', 'FURN', 4), "
                  "('A5', NULL, 5)");
    }
    tdb::Database db;
    db.Open(path, tdb::OpenMode::ReadOnly);
    ScriptedMessages messages;
    Host host;
    TDesignedReport rpt;
    host.Attach(rpt);
    rpt.NewReport();
    rpt.SetDataConnection(&db);
    TReportDesigner d(rpt);
    rep::TemplateData typed;
    typed.DataMode = rep::TemplateData::Mode::Sql;
    typed.Sql = "select ASSET_ID, AGROUP from tblassets order by ASSET_ID desc";
    QString why;
    ASSERT_TRUE(d.ApplyDataSettings(typed, &why)) << why.toStdString();
    const QString pipe = TDesignedReport::QueryPipelineName();
    d.AddComponent(rep::ComponentKind::DBText, {rep::BandType::Detail, -1}, {20, 0}, "ASSET_ID", pipe);
    auto detail = [&] {
        QStringList out;
        const auto doc = d.RenderDocument(&why);
        EXPECT_TRUE(doc) << why.toStdString();
        if (doc)
            for (const rep::Page& p : doc->Pages)
                for (const rep::DrawItem& it : p.Items)
                    if (it.Band == rep::BandType::Detail)
                        out << it.Text;
        return out;
    };
    EXPECT_EQ(detail(), (QStringList{"A5", "A4", "A3", "A2", "A1"}));   // no group: the query's order
    const int g = d.AddGroup("AGROUP");
    d.AddComponent(rep::ComponentKind::DBText, {rep::BandType::GroupHeader, g}, {0, 0}, "AGROUP", pipe);
    EXPECT_EQ(rpt.SortFields(), QStringList{"AGROUP"});
    EXPECT_EQ(detail(), (QStringList{"A5", "A3", "A1", "A4", "A2"}));
}

TEST(ReportDesigner, TheDictionaryQueryJoinsTheChosenTablesByTheOfferedJoin)
{
    TestHome home;
    const QString path = home.file("data.ozra");
    {
        tdb::Database w;
        w.Open(path, tdb::OpenMode::Shared, {}, true);
        w.Execute("create table tblassets (ASSET_ID varchar(10), AGROUP varchar(10), COST_TAX float)");
        w.Execute("create table tblGroup (\"GROUP\" varchar(10), DESCRIPT varchar(40))");
        w.Execute("insert into tblassets values ('A1', 'AUTO', 10), ('A2', 'FURN', 20), ('A3', 'NONE', 5)");
        w.Execute("insert into tblGroup values ('AUTO', 'Vehicles'), ('FURN', 'Furniture')");
        w.Execute("create table rbtable (tablename varchar(60), tablealias varchar(60))");
        w.Execute("create table rbfield (tablename varchar(60), fieldname varchar(60), fieldalias varchar(60), datatype varchar(60))");
        w.Execute("create table rbjoin (tablename1 varchar(60), tablename2 varchar(60), jointype varchar(60), fieldnames1 varchar(255), operators varchar(60), fieldnames2 varchar(255))");
        w.Execute("insert into rbtable values ('tblassets', 'Assets'), ('tblGroup', 'Groups'), ('tblMissing', 'Missing')");
        w.Execute("insert into rbjoin values ('tblassets', 'tblGroup', 'LEFT OUTER', 'AGROUP', '=', 'GROUP')");
    }
    tdb::Database db;
    db.Open(path, tdb::OpenMode::ReadOnly);
    TDataDictionary dict;
    dict.Load(db, &db);
    ASSERT_EQ(dict.Tables().size(), 2u);   // a table the company file lacks is not offered
    EXPECT_EQ(dict.FieldsOf("tblGroup").size(), 2u);
    EXPECT_EQ(dict.JoinsBetween("tblGroup", "tblassets").size(), 1u);

    rep::TemplateData data;
    data.DataMode = rep::TemplateData::Mode::Dictionary;
    data.Tables = {{"tblassets", "Assets"}, {"tblGroup", "Groups"}};
    data.Fields = {{"tblassets", "ASSET_ID"}, {"tblGroup", "DESCRIPT"}};
    data.Joins = dict.JoinsBetween("tblassets", "tblGroup");
    QString why;
    const QString sql = BuildDictionarySql(data, dict, &why);
    ASSERT_FALSE(sql.isEmpty()) << why.toStdString();
    EXPECT_TRUE(CheckSingleSelect(db, sql).isEmpty());
    const auto rows = db.Rows(sql + " order by 1");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].value(1).toString(), "Vehicles");
    EXPECT_TRUE(rows[2].value(1).isNull());   // left join keeps the asset without a group

    // Names the dictionary does not know never reach the text.
    rep::TemplateData evil = data;
    evil.Fields = {{"tblassets", "ASSET_ID\" from tblassets; drop table tblassets; --"}};
    EXPECT_TRUE(BuildDictionarySql(evil, dict, &why).isEmpty());
    evil = data;
    evil.Tables = {{"sqlite_master", "x"}};
    EXPECT_TRUE(BuildDictionarySql(evil, dict, &why).isEmpty());
    evil = data;
    evil.Joins[0].Operators = "= 1 or 1 =";
    EXPECT_TRUE(BuildDictionarySql(evil, dict, &why).isEmpty());

    // Rows sorted on result columns (a group's break field): named columns only, by their
    // result names; any other name is left out.
    const QString ordered = BuildDictionarySql(data, dict, &why, {"descript", "NoSuchField\" desc; --", "ASSET_ID"});
    EXPECT_TRUE(ordered.endsWith(" order by t2.\"DESCRIPT\" collate nocase, t1.\"ASSET_ID\" collate nocase")) << ordered.toStdString();
    EXPECT_TRUE(CheckSingleSelect(db, ordered).isEmpty());
    QStringList order;
    for (const QVariantList& r : db.Rows(ordered))
        order << r.value(0).toString();
    EXPECT_EQ(order, (QStringList{"A3", "A2", "A1"}));   // no group first, then Furniture, Vehicles
}
