#pragma once
// Driving the windows that change an asset's amounts row by row (partial disposals,
// adjustments) from a test fixture.
#include "mainwindow/DialogTestSupport.h"
#include "mainwindow/sidepages/uAmountRowsForm.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

struct AmountRowsDriver
{
    // Shows the window for an asset and waits for its new row to be pending.
    static void Open(TAmountRowsForm& w, const QString& id = QStringLiteral("A1"))
    {
        w.AssetID = id;
        ShowActive(w);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.tblRows.State() == tdb::DataSetState::Insert; }));
    }
    static void Type(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    static TFieldEdit* Edit(QWidget& w, const char* name)
    {
        auto* e = w.findChild<TFieldEdit*>(name);
        EXPECT_TRUE(e) << name;
        return e;
    }
};
