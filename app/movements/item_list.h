#pragma once

// The item list of a stock document (order, receipt, requisition, issue, loan): the in-memory table
// `MemTable1` that an entry form fills row by row and hands to its controller on OK. One row is one
// item of the document. Every document form builds its list with CreateItemList, so the controllers
// can rely on these nine fields being there (names are matched without regard to case):
//
//   MEM_NUMMATERIAL  Integer     material number
//   MEM_MATERIAL     String(40)  material name, for display only
//   MEM_QTD          Float       quantity
//   MEM_VALOR        Float       unit value
//   MEM_TOTAL        Float       line total, as the form computed it (never recomputed)
//   MEM_NUMKIT       Integer     the kit's number for a row exploded from a kit, 0 for a single item
//   MEM_QTDKIT       Integer     the number of kits of such a row, else 0
//   MEM_DEVOLUCAO    Date        loans: the return date, null while the item is out
//   MEM_SEQUENCIAL   Integer     loans: the stored row's key (T22_SEQUENCIAL), 0 for a row not stored
//                                yet; a return or a change names the stored rows by it
//
// A form that reloads a stored document may instead load the list from a query with its structure
// (columns aliased to these names); the controllers read it the same way. UI thread only.

#include "platform/data/mem_table.h"

#include <optional>
#include <string>

namespace quendor {

inline constexpr const char* kMemNumMaterial = "MEM_NUMMATERIAL";
inline constexpr const char* kMemMaterial = "MEM_MATERIAL";
inline constexpr const char* kMemQtd = "MEM_QTD";
inline constexpr const char* kMemValor = "MEM_VALOR";
inline constexpr const char* kMemTotal = "MEM_TOTAL";
inline constexpr const char* kMemNumKit = "MEM_NUMKIT";
inline constexpr const char* kMemQtdKit = "MEM_QTDKIT";
inline constexpr const char* kMemDevolucao = "MEM_DEVOLUCAO";
inline constexpr const char* kMemSequencial = "MEM_SEQUENCIAL";
inline constexpr int kMemMaterialSize = 40;

// Defines the nine fields on `table` (which must hold no field definitions yet, or only these) and
// opens it empty. Calling it again on an open list just empties it.
void CreateItemList(platform::TMemTable& table);

// The list's quantity, value and total columns shown with the decimal places of the settings
// (TDM::vCasasDecQtd, vCasasDecVal).
void ApplySettingsDisplayFormats(platform::TMemTable& table);

// One row of the list, as a form or a test appends it.
struct TItemRow {
  int NumMaterial = 0;
  // Braced so that a row designated without them (`{.NumMaterial = …}`) initialises them knowingly.
  std::string Material{};
  double Qtd = 0;
  double Valor = 0;
  double Total = 0;
  int NumKit = 0;
  int QtdKit = 0;
  std::optional<qorvan::TDateTime> Devolucao{}; // empty: null (the item is out)
  int Sequencial = 0;
};

// Appends and posts one row; the list stays on it.
void AppendItem(platform::TMemTable& table, const TItemRow& row);

} // namespace quendor
