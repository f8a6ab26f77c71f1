#pragma once
// The data layer in one include: connections (Database, Transaction, Savepoint),
// datasets (Table, Query, MemTable) with their fields, data sources and the item
// model for grids, and the multi-user locks. Everything lives in namespace tdb.
#include "DataSetModel.h"
#include "DataSource.h"
#include "Database.h"
#include "LockFile.h"
#include "MemTable.h"
#include "Query.h"
#include "Table.h"
