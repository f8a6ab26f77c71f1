#include "store/dialogs/uMiscUtilsGui.h"

#include "store/uMiscUtils.h"

#include <QWidget>

namespace {
QList<QWidget*> directChildren(QWidget* parent)
{
    return parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
}
} // namespace

void EnableFormControls(QWidget* form, bool enable, short cursorCode, const TarControls& exclusions)
{
    if (form) {
        for (QWidget* child : directChildren(form))
            if (!exclusions.contains(child))
                child->setEnabled(enable);
    }
    if (cursorCode == -1)
        cursorCode = enable ? crBusyPop : crBusyPush;
    SetBusyCursor(cursorCode);
}

void ShowPanelControls(QWidget* panel, bool visible, const TarControls& exclusions)
{
    if (!panel)
        return;
    for (QWidget* child : directChildren(panel))
        if (!exclusions.contains(child))
            child->setVisible(visible);
}

void LockRedraw(QWidget* control, bool lock)
{
    if (!control)
        return;
    control->setUpdatesEnabled(!lock);
    if (!lock)
        control->repaint();
}
