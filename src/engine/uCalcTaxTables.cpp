/*
 * Makes sure the depreciation rates are in memory before a calculation needs them. The code lists
 * come first, and a rate table already loaded ends the work there. Otherwise the tables file is
 * opened read-only if it is closed, its table is opened, and the in-memory copy is checked. A
 * failure closes the file again if this call opened it, and leaves as an ECalcRunError that names
 * the file.
 */
#include "engine/uCalcTaxTables.h"

#include "app/uAppProps.h"
#include "engine/uCalcDriverRows.h"
#include "platform/data/Database.h"
#include "store/uAppData.h"
#include "store/uTraceLog.h"

bool OpenCalcTaxTables(TZelqData& data)
{
    // Code lists the window left for later come with the rate table's copy, from one open.
    data.EnsureCodeLists();
    if (data.kbmTblTable.Active())
        return false;
    const QString path = AppProps() ? AppProps()->TablesDBPath : QString();
    bool opened = false;
    try {
        if (!data.absTablesDB.IsOpen()) {
            // A missing file is told apart from an unreadable one before the open, so the user
            // gets the right reason. This error passes the first catch below unchanged.
            if (tdb::Database::SniffFile(path) == tdb::Database::FileKind::Missing)
                throw ECalcRunError(QStringLiteral("The tax tables file ") + path +
                                    QStringLiteral(" does not exist, so no depreciation rate can be looked up. "
                                                   "Reinstall the program to restore it."));
            data.absTablesDB.Open(path, tdb::OpenMode::ReadOnly, data.BuiltInDBPassword);
            opened = true;
        }
        if (!data.absTblTables.Active())
            data.absTblTables.Open();
        if (!data.kbmTblTable.Active())
            throw tdb::EngineError(tdb::code::General, QStringLiteral("the rate table was not loaded"));
    } catch (const ECalcRunError&) {
        throw;
    } catch (const std::exception& e) {
        const QString detail = e.what();
        TraceLog(QStringLiteral("OpenCalcTaxTables ") + path + QStringLiteral(" : ") + detail);
        // A file that was already open before this call stays open.
        if (opened) {
            try {
                if (data.absTblTables.Active())
                    data.absTblTables.Close();
                data.absTablesDB.Close();
            } catch (...) {
                // The first error is the one to report.
            }
        }
        throw ECalcRunError(QStringLiteral("The tax tables file ") + path +
                            QStringLiteral(" is damaged: its depreciation rates cannot be read. "
                                           "Reinstall the program to restore it."));
    }
    return opened;
}
