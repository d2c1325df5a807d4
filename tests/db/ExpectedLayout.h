#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vantorel::test {

// The layout of a current main and login database, written down from the file format (not
// from the scripts that make it), in the form SchemaInspector describes. Column lines:
// "name TYPE[ NOT NULL][ NOCASE][ DEFAULT x][ PKn]".
using TableLayout = std::pair<std::string, std::vector<std::string>>;

// Every table of the main database in creation order, without the planner's statistics table.
const std::vector<TableLayout>& mainDatabaseTables();
// The indexes of a main database after its index maintenance, sorted by name.
const std::vector<std::string>& mainDatabaseIndexes();
const std::vector<TableLayout>& loginDatabaseTables();
const std::vector<std::string>& loginDatabaseIndexes();

} // namespace vantorel::test
