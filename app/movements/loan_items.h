#pragma once

// The statements that load a stored loan into the lists of the loan alteration and return tabs, each
// with one parameter (:P0) := the loan's number, and with the columns aliased to the item list's
// (item_list.h) and kit list's field names. Each row keeps its stored key in MEM_SEQUENCIAL, so a
// change or a return names exactly the rows the form showed. With `outOnly` only the rows still out
// (no return date) are loaded: the return tabs, where a row returned earlier is never offered again.

#include <string>
#include <vector>

namespace quendor {

// Every item with its material's name, by name: the single-item tabs' MemTable1.
std::vector<std::string> LoanItemsStatement(bool outOnly);
// The kits of the loan, one row per kit, return date and number of kits (a kit partly returned gives
// a row per date): the kit tabs' MemTable3.
std::vector<std::string> LoanKitsStatement(bool outOnly);
// Every item, by kit: the kit tabs' MemTable1, which is not shown.
std::vector<std::string> LoanKitItemsStatement(bool outOnly);

} // namespace quendor
