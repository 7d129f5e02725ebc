#pragma once

// The kits register's model and controller. A kit is a header in T11_KIT1 and its items in T12_KIT2;
// the windows edit the items in memory (an item list, item_list.h) and Gravar writes header and items
// in one transaction, reading a new kit's number back inside it so the items point to their own
// header. One controller serves one operation: the caller fills OBJ_MODEL, calls it and shows
// MSG_MENSAGEM; after a failed Validar, MSG_FOCO names the input to focus. Statements run on the data
// module's Query1.
//
// Raises (the rest is caught into MSG_MENSAGEM): Gravar and Excluir when the transaction cannot start,
// Excluir when its use test fails. UI thread only.

#include "platform/data/dataset.h"

#include <QString>

namespace quendor {

// One kit header, and the item being added (read only by the item check).
class TModelT11_KITS {
public:
  int F11_NUMKIT = 0; // 0: not stored yet
  QString F11_NOMEKIT;
  bool F11_DESATIVADO = false;
  int F12_NUMMATERIAL = 0;
  double F12_QTD = 0;

  int& T11_NUMKIT() { return F11_NUMKIT; }
  QString& T11_NOMEKIT() { return F11_NOMEKIT; }
  bool& T11_DESATIVADO() { return F11_DESATIVADO; }
  int& T12_NUMMATERIAL() { return F12_NUMMATERIAL; }
  double& T12_QTD() { return F12_QTD; }
};

class TContrT11_KITS {
public:
  // MSG_FOCO after a failed Validar: the name (the material in the item check), the item's quantity.
  static constexpr int kFocoNome = 1;
  static constexpr int kFocoMaterial = 1;
  static constexpr int kFocoQtd = 2;

  // vOperacao of Validar: the item check; "ALTERAÇÃO" a change of the header; anything else a new kit.
  static const QString kDetalhe;

  TModelT11_KITS OBJ_MODEL;
  QString MSG_MENSAGEM;
  int MSG_FOCO = 0;

  // The header: a name that is not empty once blanks and control characters are dropped from its ends,
  // and that no other live kit has (a refusal). The item check: a material and a positive quantity; it
  // reads no table.
  bool Validar(const QString& vOperacao);
  // Inserts the header (never deactivated; T11_NUMKIT takes its number) or updates the stored one and
  // drops its previous items, then inserts one item per row of `vMemTable` (MEM_NUMMATERIAL, MEM_QTD)
  // from its first row, and commits. A failure rolls header and items back together (a new kit's
  // number goes back to 0). `vMemTable` is left at its end.
  bool Gravar(platform::TDataSet& vMemTable);
  // Writes today's exclusion date into the kit T11_NUMKIT unless a live requisition or issue holds an
  // item taken from it; its items stay.
  bool Excluir();
};

} // namespace quendor
