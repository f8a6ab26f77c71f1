// Step 1: the repair of company files written before the version table existed. It adds
// the columns and tables such files lack, renames old columns, brings old table layouts
// to the current ones and sets up the asset-grid tables, after a verified backup.
#include "uGridDefaults.h"
#include "uSchema.h"
#include "uUpdateConnection.h"
#include "uUpdateDatabase.h"

#include <algorithm>
#include <cctype>

using upd::ColumnChange;
using upd::ColumnExists;
using upd::Exec;
using upd::ExecBound;
using upd::TableExists;

namespace {

using Kind = ColumnChange::Kind;

void CreateIfMissing(sqlite3* db, const std::string& table)
{
    if (!TableExists(db, table))
        Exec(db, upd::CreateTableSql(table));
}

// Brings an old-layout table to its current layout without losing a row: the columns
// both layouts share are copied, `renamed` maps a new column to an old one of another
// name, and a NOT NULL column takes its default (or an empty text) where the old row had
// nothing.
void MigrateToLayout(sqlite3* db, const std::string& table, const std::map<std::string, std::string>& renamed = {})
{
    const schema::TableDef* def = schema::FindTable(schema::SchemaFile::Company, table);
    const std::string old = table + "_old";
    // The old indexes carry the names the new ones get.
    for (const upd::Row& r : upd::Query(db, "PRAGMA index_list(" + schema::QuoteName(table) + ")"))
        if (r.size() > 3 && r[3].value_or("") == "c")
            Exec(db, "DROP INDEX " + schema::QuoteName(r[1].value_or("")));
    Exec(db, "DROP TABLE IF EXISTS " + schema::QuoteName(old));
    Exec(db, "ALTER TABLE " + schema::QuoteName(table) + " RENAME TO " + schema::QuoteName(old));
    Exec(db, upd::CreateTableSql(table));
    std::string into, select;
    for (const schema::ColumnDef& c : def->columns) {
        std::string from;
        if (ColumnExists(db, old, c.name))
            from = c.name;
        else {
            for (const auto& [to, src] : renamed)
                if (to == c.name && ColumnExists(db, old, src))
                    from = src;
        }
        if (from.empty())
            continue;
        std::string expr = schema::QuoteName(from);
        if (c.notNull && c.type != schema::ColType::AutoInc)
            expr = "COALESCE(" + expr + ", " + (c.defaultSql.empty() ? std::string("''") : c.defaultSql) + ")";
        into += (into.empty() ? "" : ", ") + schema::QuoteName(c.name);
        select += (select.empty() ? "" : ", ") + expr;
    }
    if (!into.empty())
        Exec(db, "INSERT INTO " + schema::QuoteName(table) + " (" + into + ") SELECT " + select + " FROM " +
                     schema::QuoteName(old));
    Exec(db, "DROP TABLE " + schema::QuoteName(old));
}

// A statement whose failure the repair ignores, kept apart by a savepoint.
template <class F>
void Ignored(sqlite3* db, F&& f)
{
    Exec(db, "SAVEPOINT ignored");
    try {
        f();
        Exec(db, "RELEASE ignored");
    } catch (const std::exception&) {
        Exec(db, "ROLLBACK TO ignored");
        Exec(db, "RELEASE ignored");
    }
}

} // namespace

void TUpdateDatabase::createDefaults(sqlite3* db, bool force)
{
    trace("TZelqData.CreateDefaults BEGIN");
    griddefaults::CreateDefaults(db, force);
    trace("TZelqData.CreateDefaults END");
}

bool TUpdateDatabase::CreateNotesTable()
{
    try {
        upd::StepEnd end(m_shared);
        CreateIfMissing(stepConnection().db(), "tblNotes");
        return true;
    } catch (const std::exception& e) {
        trace(std::string("TZelqData.CreateNotesTable ERROR : ") + e.what());
        return false;
    }
}

bool TUpdateDatabase::UpdateCompanyDB(const std::string& DBNameFile, bool IsNew)
{
    trace("TZelqData.UpdateCompanyDB BEGIN");
    status("Check update Database Step 1...");
    if (m_path != DBNameFile)
        SetDataBasePath(DBNameFile);
    // The repair may build a new file and move it into place: on connections of its own.
    ReleaseConnection();
    try {
        upd::Connection c(DBNameFile, m_password);
        if (!TableExists(c.db(), "tblAssets")) {
            m_host->ShowMessage("Invalid database.", TUpdateMsgIcon::Information);
            trace("TZelqData.UpdateCompanyDB END");
            return false;
        }
    } catch (const std::exception& e) {
        trace(std::string("TZelqData.UpdateCompanyDB ERROR : Could not update database!") + e.what());
        // A damaged file is the caller's to tell, in words of the program's own.
        if (TUpdateError::IsDamageCode(TUpdateError::CodeOf(e)))
            throw TUpdateError(std::string("Could not update database! ") + e.what(), TUpdateError::CodeOf(e));
        m_host->ShowMessage(std::string("Could not update database!\n") + e.what(), TUpdateMsgIcon::Error);
        return false;
    }

    struct Finally
    {
        TUpdateDatabase* self;
        ~Finally()
        {
            self->m_host->EnableCons();
            self->m_host->SetBusyCursor(false);
            self->m_host->CloseProgress();
            self->trace("TZelqData.UpdateCompanyDB END");
        }
    } finally{this};

    try {
        m_host->SetBusyCursor(true);
        m_host->DisableCons();

        // DoBackup: the repair changes old tables in place, so it never runs without a
        // verified copy of the file as it was.
        trace(std::string("TZelqData.UpdateCompanyDB -> DoBackup BEGIN : DidBackup = ") +
              (m_didBackup ? "True" : "False"));
        if (!m_didBackup && !m_createdBackup) {
            m_host->CloseCompanyDB();
            if (!CreateBackupDB(DBNameFile, "_old"))
                throw TUpdateError("Could not create backup Step 1 database (" + DBNameFile + ")",
                                   m_backupFailureCode);
            if (!m_host->OpenCompanyDB(DBNameFile))
                throw TUpdateError("Could not open database (procedure DoBackup): " + DBNameFile);
            if (!IsNew)
                m_host->CompactDB();
        }
        m_didBackup = true;

        status("Updating company database, please wait...");
        m_host->ShowProgress();
        upd::Connection c(DBNameFile, m_password);
        upd::Tx tx(c.db());
        repairStep1(c.db());
        tx.commit();
    } catch (const std::exception& e) {
        trace(std::string("TZelqData.UpdateCompanyDB ERROR : Could not update database!") + e.what());
        if (TUpdateError::IsDamageCode(TUpdateError::CodeOf(e))) {
            m_host->CloseCompanyDB();
            throw TUpdateError(std::string("Could not update database! ") + e.what(), TUpdateError::CodeOf(e));
        }
        m_host->ShowMessage(std::string("Could not update database!\n") + e.what(), TUpdateMsgIcon::Error);
        m_host->CloseCompanyDB();
        return false;
    }
    return true;
}

void TUpdateDatabase::repairStep1(sqlite3* db)
{
    // 1. The notes memo.
    if (!ColumnExists(db, "tblAssets", "Notes")) {
        upd::AddColumnIfMissing(db, "tblAssets", "Notes");
        Exec(db, "UPDATE tblAssets SET Notes = ''");
    }
    // 2. Account numbers 20 characters wide.
    for (const char* t : {"tblGLAccum", "tblGLAsset", "tblGLExpense"})
        if (TableExists(db, t) && upd::ColumnWidth(db, t, "ACNUM") != 20)
            upd::RebuildTable(db, t, {{Kind::Retype, "ACNUM", {}, "VARCHAR(20)"}});
    // 3. Duplicate pick-list values become one; then the lists get the case-insensitive
    // unique index the data module gives them.
    Ignored(db, [db] {
        if (TableExists(db, "tblGroup"))
            Exec(db, "DELETE FROM tblGroup WHERE rowid NOT IN (SELECT min(rowid) FROM tblGroup GROUP BY AGROUP)");
        if (TableExists(db, "tblLocation"))
            Exec(db, "DELETE FROM tblLocation WHERE rowid NOT IN "
                     "(SELECT min(rowid) FROM tblLocation GROUP BY LOCATION)");
    });

    // 4. The asset table: old user-field names, then the columns old files lack.
    if (ColumnExists(db, "tblAssets", "User_Text"))
        upd::RebuildTable(db, "tblAssets",
                          {{Kind::Rename, "User_Text", "USERDEFTEXT", "VARCHAR(20)"},
                           {Kind::Rename, "User_Date", "USERDEFDATE", "DATE"},
                           {Kind::Rename, "User_Val", "USERDEFVALUE", "FLOAT"}});
    for (int b = 0; b < 6; ++b)
        for (const char* stem : {"AccumBeg_", "AccumEnd_", "NetBV_", "Bonus_", "Gain_"})
            upd::AddColumnIfMissing(db, "tblAssets", schema::BookColumn(stem, b));
    for (const char* c : {"TagNumber", "InventoryNumber", "ControlNumber", "Barcode", "Custodian",
                          "PhysicalLocation", "Condition", "LastUpdated", "Acquired", "InvoiceNumber", "CIP",
                          "Department", "USERDEFTEXT", "USERDEFVALUE", "USERDEFDATE"})
        upd::AddColumnIfMissing(db, "tblAssets", c);

    // 5. The company row's captions and book options.
    if (ColumnExists(db, "tblClient", "User_Text_Lbl"))
        upd::RebuildTable(db, "tblClient",
                          {{Kind::Rename, "User_Text_Lbl", "USERDEFTEXT_LABEL", "VARCHAR(20)"},
                           {Kind::Rename, "User_Date_Lbl", "USERDEFDATE_LABEL", "VARCHAR(20)"},
                           {Kind::Rename, "User_Val_Lbl", "USERDEFVALUE_LABEL", "VARCHAR(20)"}});
    for (const char* c : {"USERDEFTEXT_LABEL", "USERDEFDATE_LABEL", "USERDEFVALUE_LABEL", "OPT_BK_TAX", "OPT_BK_AMT"})
        upd::AddColumnIfMissing(db, "tblClient", c);

    // 6. Old values and layouts, and the tables old files lack.
    Exec(db, "UPDATE tblAssets SET LIST_PROP = 'N' WHERE LIST_PROP IS NULL");
    for (const auto& [t, c] : std::vector<std::pair<const char*, const char*>>{
             {"tblLocation", "LOCATION"}, {"tblGroup", "AGROUP"}, {"tblAssets", "PERSONAL_P"}})
        if (TableExists(db, t) && upd::ColumnWidth(db, t, c) < 30)
            upd::RebuildTable(db, t, {{Kind::Retype, c, {}, "VARCHAR(30)"}});

    if (TableExists(db, "tblPERSONAL_P")) {
        upd::RebuildTable(db, "tblPERSONAL_P", {{Kind::Drop, "OldCode", {}, {}}});
    } else {
        Exec(db, "CREATE TABLE tblPERSONAL_P (PERSONAL_P VARCHAR(30) NOT NULL, OldCode VARCHAR(4))");
        Exec(db, "INSERT INTO tblPERSONAL_P (PERSONAL_P, OldCode) VALUES ('Not Applicable', 'N/A'), "
                 "('Machinery & Equipment', 'PPME'), ('Furniture & Fixtures', 'PPFF'), "
                 "('Small Tools & Supplies', 'PPSS'), ('Real Estate', 'RE'), ('Leased Property', 'LP'), "
                 "('Exempt Property', 'EP')");
        Exec(db, "UPDATE tblAssets SET PERSONAL_P = (SELECT p.PERSONAL_P FROM tblPERSONAL_P p "
                 "WHERE p.OldCode = tblAssets.PERSONAL_P) "
                 "WHERE PERSONAL_P IN (SELECT OldCode FROM tblPERSONAL_P)");
        upd::RebuildTable(db, "tblPERSONAL_P", {{Kind::Drop, "OldCode", {}, {}}});
    }
    for (const char* t : {"tblCustodian", "tblPhysicalLocation", "tblCondition", "tblDepartment"})
        CreateIfMissing(db, t);

    // Partial disposals and invoices of the old layouts keep their rows in the new one.
    if (TableExists(db, "tblDisposals") && !ColumnExists(db, "tblDisposals", "NetBV_Tax"))
        MigrateToLayout(db, "tblDisposals");
    CreateIfMissing(db, "tblDisposals");
    CreateIfMissing(db, "tblDispAssetVals");
    CreateIfMissing(db, "tblCIP");
    if (TableExists(db, "tblInvoices") && ColumnExists(db, "tblInvoices", "Amount"))
        MigrateToLayout(db, "tblInvoices", {{"Cost", "Amount"}});
    CreateIfMissing(db, "tblInvoices");

    CreateIfMissing(db, "GridColData");
    CreateIfMissing(db, "GridFilter");
    Exec(db, "DROP TABLE IF EXISTS GridViewFilter");
    CreateIfMissing(db, "GridViewFilters");
    CreateIfMissing(db, "GridFilterMultiHistory");
    CreateIfMissing(db, "GridState");
    CreateIfMissing(db, "GridViewStates");
    bool viewsRebuilt = false;
    if (!TableExists(db, "GridColViews")) {
        Exec(db, upd::CreateTableSql("GridColViews"));
    } else {
        try {
            upd::Query(db, "SELECT ViewID FROM GridColViews LIMIT 1");
        } catch (const upd::SqlError&) {
            Exec(db, "DROP TABLE GridColViews");
            Exec(db, upd::CreateTableSql("GridColViews"));
            Exec(db, "INSERT INTO GridColViews (ViewName) VALUES ('Custom View 1')");
            viewsRebuilt = true;
        }
    }
    if (!TableExists(db, "GridColLastView")) {
        Exec(db, upd::CreateTableSql("GridColLastView"));
        if (viewsRebuilt)
            Exec(db, "INSERT INTO GridColLastView (ViewID) VALUES (1)");
    }
    if (!TableExists(db, "GridColViewData") && TableExists(db, "GridColData")) {
        Exec(db, upd::CreateTableSql("GridColViewData"));
        Exec(db, "INSERT INTO GridColViewData (FieldName, Title, Width, Alignment, TitleAlignment, visible, "
                 "\"Order\") SELECT FieldName, Title, Width, Alignment, TitleAlignment, visible, \"Order\" "
                 "FROM GridColData");
    }
    // 6'. Links.
    CreateIfMissing(db, "tblLinks");
    // 7. View order.
    Ignored(db, [db] { upd::AddColumnIfMissing(db, "GridColViews", "ViewOrder"); });
    // 8. The grid catalogue.
    if (TableExists(db, "GridColDataDefaults")) {
        bool current = false;
        try {
            current = upd::Scalar(db, "SELECT 1 FROM GridColDataDefaults WHERE FieldName = 'CombBonus_TAX' LIMIT 1") &&
                      upd::Scalar(db, "SELECT 1 FROM GridColDataDefaults WHERE FieldName = 'SECT179LIMITSUV' "
                                      "AND Title = 'SUV Over 6000 lbs' LIMIT 1");
        } catch (const upd::SqlError&) {
            current = false;
        }
        if (!current)
            createDefaults(db, true);
    } else {
        createDefaults(db, false);
    }
    // The pick lists' case-insensitive unique indexes, as the data module adds them when it
    // opens the lists; values that differ only in case keep the list without one.
    Ignored(db, [db] {
        if (TableExists(db, "tblGroup"))
            Exec(db, "CREATE UNIQUE INDEX IF NOT EXISTS tblGroup_GROUP ON tblGroup (AGROUP COLLATE NOCASE)");
    });
    Ignored(db, [db] {
        if (TableExists(db, "tblLocation"))
            Exec(db, "CREATE UNIQUE INDEX IF NOT EXISTS tblLocation_LOCATION ON tblLocation (LOCATION COLLATE NOCASE)");
    });
}
