#pragma once
#include <QHash>
#include <QSet>
#include <QString>

class QObject;
class QWidget;

// The widgets under root that carry the names, each as root->findChild<QWidget*>(name)
// answers for its name (a parent's own children first, then each child's in turn), found
// in one walk over the objects under root. A name no widget carries is left out.
QHash<QString, QWidget*> FindWidgetsNamed(const QObject* root, const QSet<QString>& names);
