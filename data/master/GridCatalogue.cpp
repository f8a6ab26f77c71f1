#include "GridCatalogue.h"

#include "store/uGridDefaults.h"
#include "store/uUpdateCommands.h"

#include <string>

namespace master {

namespace {

// A new file's catalogue is the one the repair creates, brought to version 23 by the
// same upgrade commands an old file receives. Only the catalogue, its groups and the
// import column names are replayed: a new file has no saved views and its current grid
// is made from the catalogue below.
void UpgradeCatalogue(gendb::File& f)
{
    const upd::DictUpdates dict = upd::CreateDictUpdates();
    for (const auto& [version, cmds] : dict)
        for (const upd::TUpdateCmd& cmd : cmds)
            if (cmd.TableName == "GridColDataDefaults" || cmd.TableName == "GridColDataGroups" ||
                cmd.TableName == "tblTransForm")
                cmd.Run(f.handle());
}

} // namespace

void FillGridTables(gendb::File& f)
{
    griddefaults::AppendCatalogue(f.handle(), {}); // a new company has no captions of its own
    griddefaults::AppendGroups(f.handle());
    UpgradeCatalogue(f);
    // The standard view is the current grid of a new file.
    f.exec("INSERT INTO GridColData (FieldName, Title, Width, Alignment, TitleAlignment, visible, \"Order\") "
           "SELECT FieldName, Title, DefaultWidth, DefaultAlignment, DefaultTitleAlignment, 1, GridColDefaults "
           "FROM GridColDataDefaults WHERE DefaultView = 1 ORDER BY GridColDefaults");
    f.exec("INSERT INTO GridColLastView (ViewID) VALUES (0)");
}

} // namespace master
