#pragma once
// Company files in the layouts older programs wrote, built from the layout of version 23
// by taking back what each later upgrade version and the step-1 repair add, so the
// upgrade can be run on them.
#include <string>
#include <vector>

namespace fixtures {

struct Options
{
    std::string password;            // empty: a plain file
    std::vector<std::string> without; // tables to leave out
    int newestVersionRow = 0;        // when set, the newest version row carries this number
    bool newestIsError = false;      // ... and records an error
};

// Builds a company file as it was after upgrade version `version` (1 to 23), or, for 0,
// as a file from before the version table, the layout the step-1 repair starts from.
// The file holds three assets, two partial disposals, two notes, one project with two
// invoices and a company row.
void BuildCompany(const std::string& path, int version, const Options& options = {});

// Rows of a table (-1 when it cannot be read).
long long CountRows(const std::string& path, const std::string& table, const std::string& password = {});

} // namespace fixtures
