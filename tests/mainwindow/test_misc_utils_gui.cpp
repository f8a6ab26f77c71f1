/*
 * Checks that the form helpers switch a form's direct children on and off, or show and hide them,
 * while keeping the busy cursor count balanced.
 */
#include "store/dialogs/uMiscUtilsGui.h"
#include "store/uMiscUtils.h"
#include "support/ScriptedMessages.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

TEST(FormControls, EnableAndShowAllDirectChildrenButTheExcludedOnes)
{
    ScriptedMessages messages;
    // The busy depth lives outside this test, so it is reset for the counts of 1 and 0 below to
    // hold.
    SetBusyCursor(crBusyReset);
    QWidget form;
    auto* ok = new QPushButton("OK", &form);
    auto* cancel = new QPushButton("Cancel", &form);
    auto* panel = new QWidget(&form);
    auto* inner = new QLabel("inner", panel);

    EnableFormControls(&form, false, -1, {cancel});
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_FALSE(panel->isEnabled());
    EXPECT_EQ(BusyCursorDepth(), 1) << "disabling pushes the hourglass";
    EXPECT_EQ(messages.Cursor(), TCursorShape::crHourGlass);

    EnableFormControls(&form, true, -1);
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(BusyCursorDepth(), 0) << "enabling pops it";
    EXPECT_EQ(messages.Cursor(), TCursorShape::crDefault);

    // A child reports itself visible only when its ancestors are shown, so the form must be shown
    // first.
    form.show();
    ShowPanelControls(&form, false, {ok});
    EXPECT_TRUE(ok->isVisible());
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_FALSE(panel->isVisible());
    // The label is a grandchild, hidden through its parent panel.
    EXPECT_FALSE(inner->isVisible());
    EXPECT_EQ(BusyCursorDepth(), 0);

    LockRedraw(&form, true);
    EXPECT_FALSE(form.updatesEnabled());
    LockRedraw(&form, false);
    EXPECT_TRUE(form.updatesEnabled());
    LockRedraw(nullptr, true);
}
