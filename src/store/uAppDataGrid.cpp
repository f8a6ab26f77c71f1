// The asset grid's column catalogue and the captions of the user-defined fields, as the
// grid configuration, the asset pages and the reports reach them through the data module.
#include "store/uAppData.h"

#include "store/uTraceLog.h"
#include "store/uGridDefaults.h"
#include "store/uUpdateCommands.h"

using namespace tdb;

// Supplies captions for user-defined fields and writes the grid's column rows. UserLabels prefers
// the client record's text: a blank value gives way to the built-in caption, or is returned as it
// is when there is none, while a closed client table gives back the field name. The two add
// methods open their table if needed and close it again only if they opened it, so a caller adding
// many rows can keep it open throughout.
QString TZelqData::UserLabels(const QString& fld)
{
    if (!absTblClient.Active())
        return fld;
    const Field* f = absTblClient.FindField(fld);
    const QString value = f ? f->AsString() : QString();
    if (!value.trimmed().isEmpty())
        return value;
    const std::string caption = griddefaults::DefaultUserCaption(fld.toStdString());
    return caption.empty() ? value : QString::fromStdString(caption);
}

void TZelqData::AddTableItem(const QString& FieldName, const QString& Title, int Width, int Alignment,
                             int TitleAlignment, int Default)
{
    const bool wasOpen = absDefaultColumns.Active();
    if (!wasOpen)
        absDefaultColumns.Open();
    absDefaultColumns.Append();
    absDefaultColumns.FieldByName(QStringLiteral("FieldName")).SetAsString(FieldName);
    absDefaultColumns.FieldByName(QStringLiteral("Title")).SetAsString(Title);
    absDefaultColumns.FieldByName(QStringLiteral("DefaultWidth")).SetAsInteger(Width);
    absDefaultColumns.FieldByName(QStringLiteral("DefaultAlignment")).SetAsInteger(Alignment);
    absDefaultColumns.FieldByName(QStringLiteral("DefaultTitleAlignment")).SetAsInteger(TitleAlignment);
    absDefaultColumns.FieldByName(QStringLiteral("DefaultView")).SetAsInteger(Default);
    absDefaultColumns.Post();
    if (!wasOpen)
        absDefaultColumns.Close();
}

void TZelqData::AddItem(const QString& FieldName, const QString& Title, int Width, int Alignment,
                        int TitleAlignment)
{
    const bool wasOpen = GridColTable.Active();
    if (!wasOpen)
        GridColTable.Open();
    // Counted before Append so the new row is not included: with 7 rows present, the new column
    // gets order 8.
    const int order = GridColTable.RecordCount() + 1;
    GridColTable.Append();
    GridColTable.FieldByName(QStringLiteral("FieldName")).SetAsString(FieldName);
    GridColTable.FieldByName(QStringLiteral("Title")).SetAsString(Title);
    GridColTable.FieldByName(QStringLiteral("Width")).SetAsInteger(Width);
    GridColTable.FieldByName(QStringLiteral("Alignment")).SetAsInteger(Alignment);
    // TitleAlignment may be missing from the table, in which case the value is dropped; the other
    // fields are required.
    if (Field* f = GridColTable.FindField(QStringLiteral("TitleAlignment")))
        f->SetAsInteger(TitleAlignment);
    GridColTable.FieldByName(QStringLiteral("Order")).SetAsInteger(order);
    GridColTable.Post();
    if (!wasOpen)
        GridColTable.Close();
}

void TZelqData::CreateData()
{
    // Calling this again does no harm, since an existing table is left as it is.
    if (!absCompanyDB.IsOpen() || absCompanyDB.TableExists(QStringLiteral("GridColData")))
        return;
    absCompanyDB.Execute(QString::fromStdString(upd::CreateTableSql("GridColData")));
}

void TZelqData::CreateDefaults(bool force)
{
    TraceLog(QStringLiteral("TZelqData.CreateDefaults BEGIN"));
    // The defaults are written through the same connection's handle, so they fall inside this
    // transaction. Commit is reached only if they were all written without an exception.
    Transaction tx(absCompanyDB);
    griddefaults::CreateDefaults(absCompanyDB.Handle(), force);
    tx.Commit();
    TraceLog(QStringLiteral("TZelqData.CreateDefaults END"));
}
