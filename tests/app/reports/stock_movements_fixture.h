#pragma once

// One folder of stock movements posted through the application's controllers, as the entry forms post
// them, for the tests of the period, movement and stock reports. Every date is known; the documents are
// numbered in the order below (numbers follow from 1 in each table).
//
// Registers (numbers from 1 in the order given):
//   groups      1 FERRAGENS, 2 ELETRICOS
//   suppliers   1 ABC PARAFUSOS, 2 ZETA COMERCIO
//   employees   1 JOAO DA SILVA, 2 MARIA SOUZA
//   cost ctrs   1 OBRAS, 2 MANUTENCAO
//   materials   1 PARAFUSO  UN  group 1  bar code 7891000000011, original PF-10, stock 1000
//               2 PORCA     PC  group 1  original PC-20, stock 1000
//               3 CABO      M   group 2  stock 1000
//               4 TOMADA    UN  group 2  stock 1000
//               5 FITA      RL  group 2  deactivated, stock 1000
//   kits        1 KIT ELETRICO: CABO 2, TOMADA 1;  2 KIT FIXACAO: PARAFUSO 4, PORCA 4
//   (the stocks above are what the folder starts with, before the documents below post theirs)
//
// Receipts and orders (T17), unit values in brackets:
//   1 receipt  ABC   01/03/2024 NF "NF100", obs "ENTREGA PARCIAL" / "CONFERIDO":
//                    PARAFUSO 100 [2], PORCA 50 [0.5]
//   2 receipt  ZETA  10/03/2024 NF "NF200": CABO 30 [3], TOMADA 10 [4]
//   3 order    ABC   ordered 05/02/2024, converted into a receipt on 15/03/2024 with NF "NF300":
//                    PARAFUSO 20 [2.5]
//   4 order    ZETA  ordered 08/03/2024, never converted: CABO 99 [3]
//   5 receipt  ABC   12/03/2024 NF "NF500", deleted: PORCA 7 [0.5]
//   6 receipt  ZETA  31/03/2024, no NF: FITA 5 [1]
//   7 order    ABC   ordered 06/03/2024, converted on 16/03/2024, conversion undone: TOMADA 3 [4]
//   8 receipt  ABC   01/04/2024 NF "NF800": PARAFUSO 1 [2]
//   9 receipt  ZETA  29/02/2024 NF "NF900": PORCA 2 [0.5]
// Issues and requisitions (T19):
//   1 issue        02/03/2024 JOAO  OBRAS       NF "S100", obs "PARA A OBRA": PARAFUSO 10 [2], PORCA 5 [0.5]
//   2 issue        10/03/2024 MARIA MANUTENCAO  CABO 4 [3]; KIT ELETRICO x2: CABO 4 [3], TOMADA 2 [4]
//   3 requisition  03/03/2024 JOAO, converted into an issue on 12/03/2024 (OBRAS, NF "S300"): PORCA 3 [0.5]
//   4 requisition  04/03/2024 JOAO, converted on 14/03/2024 (OBRAS, NF "S400"), conversion undone:
//                  TOMADA 1 [4]
//   5 issue        20/03/2024 JOAO  OBRAS, deleted: PARAFUSO 6 [2]
//   6 issue        31/03/2024 MARIA OBRAS       KIT FIXACAO x1: PARAFUSO 4 [2], PORCA 4 [0.5];
//                  KIT ELETRICO x1: CABO 2 [3], TOMADA 1 [4]
//   7 requisition  05/03/2024 MARIA, never converted: PORCA 9 [0.5]
//   8 issue        01/04/2024 JOAO  OBRAS       PARAFUSO 1 [2]
// Loans (T21):
//   1 05/03/2024 JOAO,  obs "DEVOLVER LIMPO": PARAFUSO 2, CABO 3; CABO returned on 20/03/2024
//   2 15/03/2024 MARIA: KIT ELETRICO x1: CABO 2, TOMADA 1; PORCA 1
//   3 20/03/2024 JOAO, deleted: PORCA 5
//   4 31/03/2024 MARIA: KIT FIXACAO x2: PARAFUSO 8, PORCA 8; all returned on 02/04/2024
//   5 01/04/2024 JOAO: PORCA 1

#include "tests/app/movements/note_windows.h"

#include <QDate>

namespace quendor::testing {

// Writes the registers and documents above into the open data module's folder (its tables created).
void PostStockMovements();

// The main window over that folder, with three decimals of quantity and two of value.
class StockMovements : public NoteWindows {
protected:
  void SetUp() override;
};

inline const QDate kMovementsStart(2024, 3, 1);
inline const QDate kMovementsEnd(2024, 3, 31);

} // namespace quendor::testing
