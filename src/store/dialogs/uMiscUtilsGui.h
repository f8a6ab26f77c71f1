#pragma once
#include <QList>

class QWidget;

// Controls the enable and show routines leave alone.
using TarControls = QList<QWidget*>;

// Enables or disables every direct child control of the form except the excluded
// ones, then applies the busy cursor code (-1: push when disabling, pop when enabling).
void EnableFormControls(QWidget* form, bool enable, short cursorCode, const TarControls& exclusions = {});
// Shows or hides every direct child control of the panel except the excluded ones.
void ShowPanelControls(QWidget* panel, bool visible, const TarControls& exclusions = {});
// Turns a control's redrawing off, or back on with one full repaint.
void LockRedraw(QWidget* control, bool lock);
