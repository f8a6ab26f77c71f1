#pragma once
// What the tests of the grid-view dialogs share: the real window on a copy of the sample
// company with saved views put in place beforehand, the layout tables read back as text,
// and a modal dialog answered while it runs.
#include "DialogTestSupport.h"

#include "app/uAppProps.h"
#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/uNewMain.h"
#include "platform/data/Database.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "store/uMiscUtils.h"
#include "support/SampleCompany.h"
#include "support/ScriptedMessages.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

class GridViewsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppState = asStarting;
        InitLogFolder();
        CreateAppProps();
        ResetMessageRoutine();
        path = CopyShippedSample(home, "Views.ozra");
        ASSERT_FALSE(path.isEmpty());
    }
    void TearDown() override
    {
        FreeAppProps();
        SetLogFolder(QString());
        AppState = asStarting;
    }

    static QString SamplePath() { return ShippedSample(); }

    // Runs statements on a company file while it is closed.
    static void Prepare(const QString& file, const QStringList& statements)
    {
        tdb::Database db;
        db.Open(file);
        for (const QString& s : statements)
            db.Execute(s);
    }
    void Prepare(const QStringList& statements) { Prepare(path, statements); }

    // A saved view with catalogue columns (in this order) and filter rows
    // "field|from|to|type".
    static QStringList View(int id, const QString& name, int order, const QStringList& fields,
                            const QStringList& filters = {})
    {
        QStringList sql{QString("insert into GridColViews (ViewID, ViewName, ViewOrder) values (%1, '%2', %3)")
                            .arg(id)
                            .arg(name)
                            .arg(order)};
        for (int i = 0; i < fields.size(); ++i)
            sql << QString("insert into GridColViewData (ViewID, FieldName, Title, Width, Alignment, TitleAlignment, "
                           "visible, \"Order\") select %1, FieldName, Title, DefaultWidth, DefaultAlignment, "
                           "DefaultTitleAlignment, 1, %2 from GridColDataDefaults where lower(FieldName) = lower('%3')")
                       .arg(id)
                       .arg(i + 1)
                       .arg(fields[i]);
        for (const QString& f : filters) {
            const QStringList p = f.split('|');
            sql << QString("insert into GridViewFilters (ViewID, FieldName, RFrom, RTo, FieldType) values (%1, '%2', "
                           "'%3', '%4', %5)")
                       .arg(id)
                       .arg(p[0], p[1], p[2], p[3]);
        }
        return sql;
    }
    // Makes a saved view the current layout, selected at position (2 and up) at the next open.
    static QStringList Current(int id, int position)
    {
        return {"delete from GridColData", "delete from GridFilter", "delete from GridState",
                QString("insert into GridColData (FieldName, Title, Width, Alignment, TitleAlignment, visible, \"Order\") "
                        "select FieldName, Title, Width, Alignment, TitleAlignment, visible, \"Order\" from "
                        "GridColViewData where ViewID = %1")
                    .arg(id),
                QString("insert into GridFilter (FieldName, RFrom, RTo, FieldType) select FieldName, RFrom, RTo, "
                        "FieldType from GridViewFilters where ViewID = %1")
                    .arg(id),
                "delete from GridColLastView", QString("insert into GridColLastView (ViewID) values (%1)").arg(id),
                QString("update tblOptionsDB set SelectedViewGrid = %1").arg(position)};
    }

    void Open(TNewMain& w)
    {
        w.resize(1200, 720);
        w.show();
        w.SetStartupOpenNameFile(path);
        w.Command("Open1")->trigger();
        ASSERT_EQ(w.FrontLayer(), w.MainPanel()) << messages.Texts().join("\n").toStdString();
    }

    // The rows of a query, each as its values joined by "|".
    static QStringList Rows(tdb::Database& db, const QString& sql)
    {
        QStringList out;
        for (const QVariantList& r : db.Rows(sql)) {
            QStringList values;
            for (const QVariant& v : r)
                values << v.toString();
            out << values.join('|');
        }
        return out;
    }
    static QStringList Rows(const QString& sql) { return Rows(ZelqData()->absCompanyDB, sql); }

    // Answers the next modal dialog of type T while it runs (the dialog's own start-up
    // work is let run first).
    template <class T>
    static void OnModal(std::function<void(T&)> answer)
    {
        QTimer::singleShot(0, [answer] {
            Settle();
            auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!dialog) {
                ADD_FAILURE() << "no modal dialog of the expected kind";
                if (QWidget* other = QApplication::activeModalWidget())
                    other->close();
                return;
            }
            answer(*dialog);
        });
    }

    static QStringList Texts(const QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    static void Choose(QComboBox* combo, const QString& caption)
    {
        const int i = combo->findText(caption);
        ASSERT_GE(i, 0) << caption.toStdString();
        combo->setCurrentIndex(i);
        emit combo->activated(i);
    }

    TestHome home;
    ScriptedMessages messages;
    QString path;
};
