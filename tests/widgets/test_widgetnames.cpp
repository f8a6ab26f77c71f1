// Widgets looked up by name in one walk answer as findChild answers name by name: the
// first of a parent's own children, before any grandchild, and a child's subtree before
// the next child's, through objects that are not widgets too.
#include "platform/widgets/WidgetNames.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

TEST(WidgetNames, EachNameIsTheWidgetFindChildFinds)
{
    QWidget root;
    // root
    //   a (QWidget)            -> deep "dup", "only"
    //     a1 (QWidget "dup")     (depth 2)
    //     a2 (QLabel "only")
    //   holder (QObject "held", not a widget: never answered)
    //   b (QPushButton "dup")  (depth 1: wins over a1)
    //   c (QWidget)            -> "twice" in c and d; c comes first
    //   d (QWidget)
    auto* a = new QWidget(&root);
    a->setObjectName("a");
    (new QWidget(a))->setObjectName("dup");
    (new QLabel(a))->setObjectName("only");
    auto* holder = new QObject(&root);
    holder->setObjectName("held");   // not a widget: never answered
    (new QObject(holder))->setObjectName("deep");
    (new QPushButton(&root))->setObjectName("dup");
    auto* c = new QWidget(&root);
    auto* d = new QWidget(&root);
    (new QLabel(d))->setObjectName("twice");
    (new QLabel(c))->setObjectName("twice");
    (new QWidget(new QWidget(d)))->setObjectName("deep");

    const QSet<QString> names = {"dup", "only", "held", "twice", "deep", "missing", "a"};
    const QHash<QString, QWidget*> found = FindWidgetsNamed(&root, names);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(found.value(name), root.findChild<QWidget*>(name));
        EXPECT_EQ(found.contains(name), root.findChild<QWidget*>(name) != nullptr);
    }
    EXPECT_NE(qobject_cast<QPushButton*>(found.value("dup")), nullptr);
    EXPECT_EQ(found.value("twice")->parentWidget(), c);
    // Names not asked for are not looked up.
    EXPECT_FALSE(FindWidgetsNamed(&root, {"only"}).contains("dup"));
    EXPECT_TRUE(FindWidgetsNamed(nullptr, names).isEmpty());
}
