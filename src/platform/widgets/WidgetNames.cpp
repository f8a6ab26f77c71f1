#include "platform/widgets/WidgetNames.h"

#include <QObject>
#include <QWidget>

namespace {

void indexNames(const QObject* parent, const QSet<QString>& names, QHash<QString, QWidget*>& found)
{
    const QObjectList& children = parent->children();
    for (QObject* child : children) {
        if (!child->isWidgetType())
            continue;
        const QString name = child->objectName();
        if (!name.isEmpty() && names.contains(name) && !found.contains(name))
            found.insert(name, static_cast<QWidget*>(child));
    }
    for (const QObject* child : children)
        indexNames(child, names, found);
}

} // namespace

QHash<QString, QWidget*> FindWidgetsNamed(const QObject* root, const QSet<QString>& names)
{
    QHash<QString, QWidget*> found;
    if (root && !names.isEmpty())
        indexNames(root, names, found);
    return found;
}
