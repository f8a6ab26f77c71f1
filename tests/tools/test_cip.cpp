// The construction-in-progress project window and its invoices.
#include "tools/ToolsFixture.h"

#include "platform/data/Field.h"
#include "tools/uCIP.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

class CIPWindowTest : public ToolsTest
{
protected:
    // The window shown on a new project (aid < 0) or an existing one, without its modal loop.
    std::unique_ptr<TfrmCIP> Open(int aid = -1)
    {
        auto w = std::make_unique<TfrmCIP>(*data);
        w->iCIP = aid;
        w->show();
        Settle();
        w->StartTimer();
        return w;
    }

    static void Type(TfrmCIP& w, const char* editor, const QString& text)
    {
        auto* e = w.findChild<QLineEdit*>(editor);
        ASSERT_NE(e, nullptr) << editor;
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
    }

    // Fills the invoice editors; an empty cost text leaves the cost unset.
    static void Invoice(TfrmCIP& w, const QString& no, const QDate& date, const QString& cost)
    {
        Type(w, "edInvoiceNo", no);
        if (date.isValid()) {
            if (w.Invoices().State() == tdb::DataSetState::Browse)
                w.Invoices().Edit();
            w.Invoices().FieldByName("InvoiceDate").SetAsDate(date);
        }
        Type(w, "edCost", cost);
    }

    static void Project(TfrmCIP& w, const QString& name, const QDate& started)
    {
        Type(w, "edProjectName", name);
        w.Projects().FieldByName("Started").SetAsDate(started);
    }

    std::vector<QVariantList> InvoiceRows()
    {
        return data->absCompanyDB.Rows("select CIP, InvoiceNo, InvoiceDate, Cost from tblInvoices order by AID");
    }
};

TEST_F(CIPWindowTest, NewProjectIsStoredBeforeItsInvoices)
{
    auto w = Open();
    Project(*w, "Warehouse", QDate(2026, 2, 1));
    Invoice(*w, "INV-1", QDate(2026, 2, 3), "1,250.50");
    w->btnPostClick();
    Invoice(*w, "INV-2", QDate(2026, 2, 10), "0");   // a cost of 0 is a cost
    w->btnPostClick();
    Invoice(*w, "INV-3", QDate(2026, 2, 20), "400");
    w->btnPostClick();
    Screenshot(*w, QStringLiteral("cip-project-window"));

    const qint64 aid = data->absCompanyDB.ScalarValue("select AID from tblCIP where ProjectName = 'Warehouse'").toLongLong();
    ASSERT_GT(aid, 0);
    const auto rows = InvoiceRows();
    ASSERT_EQ(rows.size(), 3u);
    for (const QVariantList& r : rows)
        EXPECT_EQ(r[0].toLongLong(), aid);
    EXPECT_DOUBLE_EQ(rows[0][3].toDouble(), 1250.5);
    EXPECT_EQ(rows[1][3].toDouble(), 0.0);
    EXPECT_FALSE(rows[1][3].isNull());
    EXPECT_EQ(w->findChild<QTableWidget*>("dbgInvoices")->rowCount(), 3);
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('\n').toStdString();
    w->close();
    EXPECT_EQ(w->result(), QDialog::Accepted);
}

TEST_F(CIPWindowTest, InvoiceChecksRefuseWhatIsMissing)
{
    struct Case
    {
        QString no;
        QDate date;
        QString cost, message;
    } cases[] = {
        {"", QDate(2026, 1, 5), "10", "Please enter a Invoice Number."},
        {"A1", QDate(2026, 1, 5), "", "Please enter a Cost."},
    };
    auto w = Open();
    Project(*w, "Roof", QDate(2026, 1, 1));
    w->btnPostClick();
    for (const Case& c : cases) {
        messages.Clear();
        Invoice(*w, c.no, c.date, c.cost);
        w->btnPostClick();
        EXPECT_EQ(messages.Texts().value(0), c.message);
        EXPECT_TRUE(InvoiceRows().empty());
        w->InvoicesCancelSilent();
        w->btnCancelClick();
    }
    // A project name is required too.
    auto w2 = Open();
    messages.Clear();
    w2->Projects().FieldByName("Started").SetAsDate(QDate(2026, 1, 1));
    w2->btnPostClick();
    EXPECT_EQ(messages.Texts().value(0), QStringLiteral("Please enter a Project Name."));
}

TEST_F(CIPWindowTest, ClosingWithAProjectThatFailsItsChecksKeepsTheWindow)
{
    auto w = Open();
    Type(*w, "edProjectName", "x");
    Type(*w, "edProjectName", "");
    w->Projects().FieldByName("Started").SetAsDate(QDate(2026, 1, 1));
    Type(*w, "edInvoiceNo", "A1");
    w->findChild<QPushButton*>("btnClose")->click();
    Settle();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(messages.Texts().value(0), QStringLiteral("Please enter a Project Name."));
    EXPECT_EQ(w->findChild<QLineEdit*>("edInvoiceNo")->text(), QStringLiteral("A1"));

    // Named, the project is stored; the invoice, posted on request, still lacks its cost and
    // keeps the window open.
    Type(*w, "edProjectName", "Fence");
    messages.Clear();
    messages.AnswerDlg(mrYes);
    w->findChild<QPushButton*>("btnClose")->click();
    Settle();
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select count(*) from tblCIP").toInt(), 1);
    EXPECT_TRUE(w->isVisible());
    ASSERT_GE(messages.Texts().size(), 2);
    EXPECT_TRUE(messages.Texts()[0].startsWith("You have made changes to this invoice."));
    EXPECT_TRUE(messages.Texts()[1].startsWith("Please enter a ")) << messages.Texts().join('\n').toStdString();
}

TEST_F(CIPWindowTest, ClosingWithAChangedInvoiceAsksAndPostsIt)
{
    auto w = Open();
    Project(*w, "Fence", QDate(2026, 1, 1));
    w->btnPostClick();
    Invoice(*w, "F-1", QDate(2026, 1, 9), "75");
    messages.AnswerDlg(mrYes);
    w->findChild<QPushButton*>("btnClose")->click();
    Settle();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(messages.Texts().value(0).startsWith("You have made changes to this invoice."));
    const auto rows = InvoiceRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1].toString(), "F-1");
    EXPECT_DOUBLE_EQ(rows[0][3].toDouble(), 75);
}

TEST_F(CIPWindowTest, DeletingTheInvoiceInTheEditorsDiscardsTheEditSilently)
{
    auto w = Open();
    Project(*w, "Dock", QDate(2026, 1, 1));
    Invoice(*w, "D-1", QDate(2026, 1, 2), "10");
    w->btnPostClick();
    auto* grid = w->findChild<QTableWidget*>("dbgInvoices");
    ASSERT_EQ(grid->rowCount(), 1);
    grid->setCurrentCell(0, 0);
    w->btnEditClick();
    EXPECT_EQ(w->findChild<QLineEdit*>("edInvoiceNo")->text(), QStringLiteral("D-1"));
    Type(*w, "edCost", "12");
    messages.Clear();
    messages.AnswerDlg(mrYes);
    w->btnDeleteClick();
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].startsWith("Delete Invoice D-1 dated "));
    EXPECT_TRUE(InvoiceRows().empty());
    EXPECT_EQ(grid->rowCount(), 0);
}

TEST_F(CIPWindowTest, ADeletedProjectsIdIsNotGivenToTheNext)
{
    auto make = [&](const QString& name) {
        auto w = Open();
        Project(*w, name, QDate(2026, 1, 1));
        w->btnPostClick();
        const qint64 aid = w->ProjectAid();
        w->close();
        return aid;
    };
    const qint64 first = make("One");
    const qint64 second = make("Two");
    ASSERT_GT(second, first);
    // An asset placed from the second project keeps pointing at it after the project goes.
    TaxAsset("P-1", QDate(2026, 3, 1), 2026, 500, "MACRS", {{"CIP", second}});
    data->absCompanyDB.Execute("delete from tblCIP where AID = :a", {{"a", second}});
    const qint64 third = make("Three");
    EXPECT_GT(third, second);

    // Existing project opened for editing.
    auto w = Open(int(first));
    EXPECT_EQ(w->findChild<QLineEdit*>("edProjectName")->text(), QStringLiteral("One"));
}
