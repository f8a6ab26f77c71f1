#pragma once
// The bare read of a company file's pages: a connection opened on it (with its key, which
// pays the key derivation as every open of a keyed file does) and every row of every table
// read whole, with no layer of the program between. Plain and keyed side by side, it gives
// the engine's own cost of encryption on this machine: the floor of any keyed ÷ plain ratio.
#include "BenchMain.h"
#include "platform/data/Database.h"

#include <QString>
#include <QStringList>

#include <algorithm>

// Best processor seconds of several reads of the whole file (the first read untimed, so the
// file comes from the system's cache as it does for the steps measured beside it).
inline double BareReadSeconds(const QString& path, const QString& key, int reads = 3)
{
    double best = 1e9;
    for (int r = -1; r < reads; ++r) {
        const double c0 = ProcessCpuSeconds();
        {
            tdb::Database db;
            db.Open(path, tdb::OpenMode::Shared, key);
            QStringList tables;
            for (const QVariantList& row : db.Rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
                tables << row.value(0).toString();
            qint64 cells = 0;
            for (const QString& t : tables) {
                tdb::Statement st(db, QStringLiteral("SELECT * FROM ") + tdb::QuoteIdent(t));
                const int last = st.ColumnCount() - 1;
                while (st.Step())
                    cells += st.Value(last).isNull() ? 0 : 1;
            }
            benchmark::DoNotOptimize(cells);
        }
        if (r >= 0)
            best = std::min(best, ProcessCpuSeconds() - c0);
    }
    return best;
}
