// The order and receipt controller over real table files: its refusals and focus codes, saving,
// changing, deleting, converting and undoing with every balance and cost read back by a new session,
// a failure at each statement of a write, and documents changed by another workstation meanwhile.

#include "app/movements/document_write.h"
#include "app/movements/receipt_controller.h"
#include "tests/app/movements/movement_fixture.h"

#include <functional>

namespace quendor::testing {
namespace receipt_controller_test {

// Drives the controller as the forms do: fill OBJ_MODEL, optionally ask Validar, then call Gravar,
// Excluir, Converte or DesfazConversao and read MSG_MENSAGEM and MSG_FOCO. Orders and receipts
// share the two tables, and T17_Entrada tells them apart: only while it is True do a document's
// items count in the material balances. The tests therefore follow one document through its states
// and compare the stored rows and the stock after each step. The last two tests are tables of
// cases, the first injecting failures and the second altering the document behind the controller's
// back.
const QString kOk = "Gravação realizada com sucesso.";
const QString kNoteTaken = "A nota de saída informada já foi cadastrada para este fornecedor.";
// Expected strings follow this column order, joined by bars, with an empty place for a null. An
// order of supplier 7 reads "n|7||15/04/2024||URGENTE||False|": no receipt date, no note, no
// second observation, not a receipt, not deleted.
const char* const kHeader =
    "Select T17_NumEntrada, T17_NumFornec, T17_Data, T17_DataPedido, T17_NF, T17_Obs1, "
    "T17_Obs2, T17_Entrada, T17_Exclusao From T17_ENT1 Order By T17_NumEntrada";
// Ordering by document and material keeps the comparison independent of the order in which a save
// inserts its items.
const char* const kItems =
    "Select T18_NumEntrada, T18_NumMaterial, T18_Qtd, T18_Valor, T18_Total From T18_ENT2 "
    "Order By T18_NumEntrada, T18_NumMaterial";

// The two helpers store a document through Gravar itself, without calling Validar, so that a test
// can start from an existing order or receipt. They differ in T17_ENTRADA, which SaveOrder leaves
// at its default, and in the date they fill.
class ReceiptController : public MovementFolderTest {
protected:
  // Saves a new receipt of supplier 7 dated 10/05/2024 and returns its number.
  int SaveReceipt(std::initializer_list<TItemRow> rows, const QString& nf = "", bool alteraCusto = false) {
    TContrT17_ENTR controller;
    // The supplier matters beyond the stored row: notes are unique per supplier, so receipts saved
    // here can clash with other notes of supplier 7.
    controller.OBJ_MODEL.T17_NUMFORNEC = 7;
    controller.OBJ_MODEL.T17_DATA = QDate(2024, 5, 10);
    controller.OBJ_MODEL.T17_NF = nf;
    controller.OBJ_MODEL.T17_ENTRADA = true;
    auto items = Items(rows);
    // EXPECT is used because gtest's ASSERT macros can't stand in a function that returns a value.
    // After a failed save the test goes on with whatever number the model holds, so read this
    // failure first.
    EXPECT_TRUE(controller.Gravar(*items, alteraCusto)) << controller.MSG_MENSAGEM.toStdString();
    return controller.OBJ_MODEL.T17_NUMENTRADA;
  }
  // Saves a new order of supplier 7 dated 15/04/2024 and returns its number.
  int SaveOrder(std::initializer_list<TItemRow> rows) {
    TContrT17_ENTR controller;
    controller.OBJ_MODEL.T17_NUMFORNEC = 7;
    // An order carries its date as text in T17_DATAPEDIDO. That column survives the conversion and
    // is what later allows the undo.
    controller.OBJ_MODEL.T17_DATAPEDIDO = "15/04/2024";
    auto items = Items(rows);
    EXPECT_TRUE(controller.Gravar(*items, false)) << controller.MSG_MENSAGEM.toStdString();
    // Gravar puts the number of the new document into the model; the helpers depend on this to
    // tell the caller which row was created.
    return controller.OBJ_MODEL.T17_NUMENTRADA;
  }
};

TEST_F(ReceiptController, ValidationRefusesWithTheFocusOfTheInput) {
  // Rows are inserted directly so that their numbers and deletion mark are known. Row 1 holds the
  // live note NF-1 and row 2 the deleted NF-2, and the note cases below depend on both.
  Exec("Insert into T17_ENT1 (T17_NumFornec, T17_Data, T17_NF, T17_Entrada) Values (7, '2024-03-01', 'NF-1', "
       "True)"); // 1
  Exec("Insert into T17_ENT1 (T17_NumFornec, T17_Data, T17_NF, T17_Entrada, T17_Exclusao) Values (7, "
       "'2024-03-01', 'NF-2', True, '2024-03-02')"); // 2, deleted
  struct Case {
    const char* what;
    std::function<void(TModelT17_ENTR&)> change;
    QString operation;
    // Serves twice: it is the expected text, and its being empty says that Validar must return
    // true.
    QString message; // empty: passes
    int focus;
  };
  // The operation selects what is checked. kDetalhe looks at the item fields alone, while the
  // other two check date, supplier and note, in that order, stopping at the first refusal.
  const QString item = TContrT17_ENTR::kDetalhe;
  const QString inclusion = TContrT17_ENTR::kInclusao;
  const QString change = TContrT17_ENTR::kAlteracao;
  const Case cases[] = {
      {"no material, checked first",
       [](auto& m) {
         m.T18_NUMMATERIAL = 0;
         m.T18_QTD = 0;
         m.T18_VALOR = 0;
       },
       item, "O número do material precisa ser informado.", 1},
      {"quantity 0", [](auto& m) { m.T18_QTD = 0; }, item, "A quantidade informada não é válida.", 2},
      {"negative quantity", [](auto& m) { m.T18_QTD = -1; }, item, "A quantidade informada não é válida.", 2},
      {"unit value 0", [](auto& m) { m.T18_VALOR = 0; }, item, "O valor deve ser maior que zero.", 3},
      {"negative unit value", [](auto& m) { m.T18_VALOR = -2; }, item, "O valor deve ser maior que zero.", 3},
      {"a good item", [](auto&) {}, item, "", 0},
      {"a good item with a header that would fail", [](auto& m) { m.T17_NUMFORNEC = 0; }, item, "", 0},
      {"no date", [](auto& m) { m.T17_DATA = QDate(); }, inclusion, "A data precisa ser informada.", 1},
      {"the zero day", [](auto& m) { m.T17_DATA = QDate(1899, 12, 30); }, inclusion,
       "A data precisa ser informada.", 1},
      {"31/12/2000", [](auto& m) { m.T17_DATA = QDate(2000, 12, 31); }, inclusion,
       "A data deve ser posteior a 01/01/2001.", 1},
      {"01/01/2001", [](auto& m) { m.T17_DATA = QDate(2001, 1, 1); }, inclusion, "", 0},
      {"the date before the supplier",
       [](auto& m) {
         // Date and supplier are both wrong here; getting the date's message and focus 1 proves
         // that the date is tested first.
         m.T17_DATA = QDate(2000, 1, 1);
         m.T17_NUMFORNEC = 0;
       },
       inclusion, "A data deve ser posteior a 01/01/2001.", 1},
      {"no supplier", [](auto& m) { m.T17_NUMFORNEC = 0; }, inclusion, "O fornecedor precisa ser informado.",
       2},
      {"a note of a live receipt of the supplier", [](auto& m) { m.T17_NF = "NF-1"; }, inclusion, kNoteTaken,
       3},
      {"the same with trailing blanks", [](auto& m) { m.T17_NF = "NF-1  "; }, inclusion, kNoteTaken, 3},
      {"the note of another supplier",
       [](auto& m) {
         m.T17_NF = "NF-1";
         // NF-1 is taken by supplier 7 only, so supplier 8 may use the same note.
         m.T17_NUMFORNEC = 8;
       },
       inclusion, "", 0},
      {"the note of a deleted receipt", [](auto& m) { m.T17_NF = "NF-2"; }, inclusion, "", 0},
      {"a note of blanks", [](auto& m) { m.T17_NF = "  \t"; }, inclusion, "", 0},
      {"its own note on a change",
       [](auto& m) {
         m.T17_NF = "NF-1";
         // Row 1 is the holder of NF-1, so a change of document 1 must not find its own note as a
         // duplicate.
         m.T17_NUMENTRADA = 1;
       },
       change, "", 0},
      {"another receipt's note on a change",
       [](auto& m) {
         m.T17_NF = "NF-1";
         // No document 5 is stored; it only has to differ from 1, so that row 1 counts as another
         // receipt.
         m.T17_NUMENTRADA = 5;
       },
       change, kNoteTaken, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TContrT17_ENTR controller;
    TModelT17_ENTR& model = controller.OBJ_MODEL;
    // The starting model passes every check, and each case then spoils or alters only what it
    // names. The date is not set here, so the cases about supplier and note also rely on the
    // model's default date being accepted.
    model.T17_NUMFORNEC = 7;
    model.T18_NUMMATERIAL = 1;
    model.T18_QTD = 2;
    model.T18_VALOR = 3;
    c.change(model);
    EXPECT_EQ(controller.Validar(c.operation), c.message.isEmpty());
    EXPECT_EQ(controller.MSG_MENSAGEM, c.message);
    // Focus 0 goes with a pass; otherwise the code tells the form which input to return to. Codes
    // are per operation: 1 is the material for an item but the date for a header.
    EXPECT_EQ(controller.MSG_FOCO, c.focus);
  }
}

TEST_F(ReceiptController, ReceiptSaveChangeAndDeleteMoveTheBalances) {
  TContrT17_ENTR controller;
  TModelT17_ENTR& model = controller.OBJ_MODEL;
  model.T17_NUMFORNEC = 7;
  model.T17_DATA = QDate(2024, 5, 10);
  model.T17_NF = "NF-9";
  model.T17_OBS1 = "ENTREGA PARCIAL";
  model.T17_ENTRADA = true;
  auto items = Items({{.NumMaterial = 1, .Qtd = 3, .Valor = 2.5, .Total = 7.5},
                      {.NumMaterial = 2, .Qtd = 2, .Valor = 4, .Total = 8}});
  ASSERT_TRUE(controller.Validar(TContrT17_ENTR::kInclusao));
  // The second argument asks for the item values to be written as material costs too, which the
  // stock check below shows for materials 1 and 2.
  ASSERT_TRUE(controller.Gravar(*items, true));
  EXPECT_EQ(controller.MSG_MENSAGEM, kOk);
  const int number = model.T17_NUMENTRADA;
  EXPECT_EQ(FreshRows(kHeader), (std::vector<std::string>{std::to_string(number) +
                                                          "|7|10/05/2024||NF-9|ENTREGA PARCIAL||True|"}));
  const std::string n = std::to_string(number);
  EXPECT_EQ(FreshRows(kItems), (std::vector<std::string>{n + "|1|3|2,5|7,5", n + "|2|2|4|8"}));
  // Material 1 goes from 10 to 13 and takes cost 2,5; material 2 goes from 5 to 7 and takes cost
  // 4. Material 3 is not in the receipt and keeps balance 0 and cost 3.
  EXPECT_EQ(Stock(), (std::vector<std::string>{"1|13|2,5", "2|7|4", "3|0|3"}));

  // The change gives the old quantities back and posts the new ones; it never writes costs.
  items = Items({{.NumMaterial = 1, .Qtd = 1, .Valor = 9, .Total = 9},
                 {.NumMaterial = 3, .Qtd = 4, .Valor = 1, .Total = 4}});
  // The model still holds the number from the first save, so NF-9 counts as the document's own
  // note and the next Gravar rewrites that document instead of adding one.
  ASSERT_TRUE(controller.Validar(TContrT17_ENTR::kAlteracao));
  ASSERT_TRUE(controller.Gravar(*items, false)) << controller.MSG_MENSAGEM.toStdString();
  EXPECT_EQ(model.T17_NUMENTRADA, number);
  EXPECT_EQ(FreshRows(kItems), (std::vector<std::string>{n + "|1|1|9|9", n + "|3|4|1|4"}));
  // Material 1: 13 - 3 + 1 = 11. Material 2 was dropped: 7 - 2 = 5. Material 3 was added: 0 + 4 =
  // 4. The costs stay at 2,5, 4 and 3 although the new items carry values 9 and 1.
  EXPECT_EQ(Stock(), (std::vector<std::string>{"1|11|2,5", "2|5|4", "3|4|3"}));

  // A fresh controller with just the number and the kind shows that Excluir takes the quantities
  // from the stored items, not from anything the caller holds.
  TContrT17_ENTR deletion;
  deletion.OBJ_MODEL.T17_NUMENTRADA = number;
  deletion.OBJ_MODEL.T17_ENTRADA = true;
  ASSERT_TRUE(deletion.Excluir());
  EXPECT_EQ(deletion.MSG_MENSAGEM, "Exclusão realizada com sucesso.");
  // Deletion is a mark: the header receives today's date in T17_Exclusao and its items stay in the
  // table, which is why the item count below is still 2.
  EXPECT_EQ(FreshRows("Select T17_Exclusao From T17_ENT1"), std::vector<std::string>{Today()});
  EXPECT_EQ(FreshRows(kItems).size(), 2u);
  // The changed items are taken out: 11 - 1 = 10 and 4 - 4 = 0. Balances are back where they
  // began, but the costs written by the first save remain.
  EXPECT_EQ(Stock(), (std::vector<std::string>{"1|10|2,5", "2|5|4", "3|0|3"}));

  // A second deletion of the same receipt takes nothing out again.
  EXPECT_FALSE(deletion.Excluir());
  EXPECT_EQ(deletion.MSG_MENSAGEM, kDocumentoAlterado);
  EXPECT_EQ(Stock(), (std::vector<std::string>{"1|10|2,5", "2|5|4", "3|0|3"}));
}

TEST_F(ReceiptController, DeletingAReceiptMayLeaveANegativeBalance) {
  const int number = SaveReceipt({{.NumMaterial = 3, .Qtd = 6, .Valor = 1, .Total = 6}});
  // Stands for stock used since the receipt: the balance was 0 + 6 = 6 and is now 2. Deleting
  // takes out the full 6, giving 2 - 6 = -4, and is not refused.
  Exec("Update T04_MATE Set T04_EstqAtual = 2 Where T04_NumMaterial = 3");
  TContrT17_ENTR deletion;
  deletion.OBJ_MODEL.T17_NUMENTRADA = number;
  deletion.OBJ_MODEL.T17_ENTRADA = true;
  ASSERT_TRUE(deletion.Excluir());
  EXPECT_EQ(Stock()[2], "3|-4|3");
}

TEST_F(ReceiptController, BlankNoteIsStoredAsNull) {
  SaveReceipt({{.NumMaterial = 1, .Qtd = 1, .Valor = 1, .Total = 1}}, "   ");
  EXPECT_EQ(FreshRows("Select T17_NF From T17_ENT1 Where T17_NF is Null").size(), 1u);
}

TEST_F(ReceiptController, OrdersMoveNoBalance) {
  const std::vector<std::string> stock = Stock();
  TContrT17_ENTR controller;
  TModelT17_ENTR& model = controller.OBJ_MODEL;
  model.T17_NUMFORNEC = 7;
  model.T17_DATAPEDIDO = "15/04/2024";
  // A note set on an order is not stored; the header read back below has an empty place for it.
  model.T17_NF = "IGNORADA";
  model.T17_OBS1 = "URGENTE";
  auto items = Items({{.NumMaterial = 1, .Qtd = 5, .Valor = 2, .Total = 10}});
  // Costs are requested on purpose: for an order the choice must have no effect, just as the
  // quantities have none.
  ASSERT_TRUE(controller.Gravar(*items, true));
  const std::string n = std::to_string(model.T17_NUMENTRADA);
  EXPECT_EQ(FreshRows(kHeader), std::vector<std::string>{n + "|7||15/04/2024||URGENTE||False|"});
  EXPECT_EQ(FreshRows(kItems), std::vector<std::string>{n + "|1|5|2|10"});
  EXPECT_EQ(Stock(), stock);

  model.T17_DATAPEDIDO = "16/04/2024";
  items = Items({{.NumMaterial = 2, .Qtd = 1, .Valor = 3, .Total = 3}});
  // With the number already in the model this is a change. It replaces the item of material 1 by
  // that of material 2 under the same header, again without touching the stock.
  ASSERT_TRUE(controller.Gravar(*items, true));
  EXPECT_EQ(FreshRows(kHeader), std::vector<std::string>{n + "|7||16/04/2024||URGENTE||False|"});
  EXPECT_EQ(FreshRows(kItems), std::vector<std::string>{n + "|2|1|3|3"});
  EXPECT_EQ(Stock(), stock);

  TContrT17_ENTR deletion;
  deletion.OBJ_MODEL.T17_NUMENTRADA = model.T17_NUMENTRADA;
  // T17_ENTRADA is left at its default, so this deletes an order, and there are no quantities to
  // take out.
  ASSERT_TRUE(deletion.Excluir());
  EXPECT_EQ(Stock(), stock);
}

TEST_F(ReceiptController, ConversionPostsTheStoredItemsAndItsUndoTakesThemBack) {
  const int number = SaveOrder({{.NumMaterial = 1, .Qtd = 2, .Valor = 3, .Total = 6},
                                {.NumMaterial = 2, .Qtd = 1, .Valor = 5, .Total = 5}});
  const std::string n = std::to_string(number);
  TContrT17_ENTR controller;
  TModelT17_ENTR& model = controller.OBJ_MODEL;
  // No item list is passed to Converte: quantities and values come from the items stored with the
  // order. The model supplies only the number and the header fields of the receipt.
  model.T17_NUMENTRADA = number;
  model.T17_DATA = QDate(2024, 6, 1);
  model.T17_NF = "NF-C";
  model.T17_OBS1 = "OBS 1";
  model.T17_OBS2 = "Ped. de compra de 15/04/2024";
  ASSERT_TRUE(controller.Converte(true)) << controller.MSG_MENSAGEM.toStdString();
  EXPECT_EQ(controller.MSG_MENSAGEM, "Conversão realizada com sucesso.");
  EXPECT_EQ(
      FreshRows(kHeader),
      std::vector<std::string>{n + "|7|01/06/2024|15/04/2024|NF-C|OBS 1|Ped. de compra de 15/04/2024|True|"});
  // The stored items are posted with their values as costs: 10 + 2 = 12 at 3 and 5 + 1 = 6 at 5.
  EXPECT_EQ(Stock(), (std::vector<std::string>{"1|12|3", "2|6|5", "3|0|3"}));

  // Converting it again would post the items twice.
  EXPECT_FALSE(controller.Converte(true));
  EXPECT_EQ(controller.MSG_MENSAGEM, kDocumentoAlterado);
  EXPECT_EQ(Stock(), (std::vector<std::string>{"1|12|3", "2|6|5", "3|0|3"}));

  TContrT17_ENTR undo;
  undo.OBJ_MODEL.T17_NUMENTRADA = number;
  ASSERT_TRUE(undo.DesfazConversao()) << undo.MSG_MENSAGEM.toStdString();
  EXPECT_EQ(undo.MSG_MENSAGEM, "Conversão desfeita com sucesso.");
  EXPECT_EQ(FreshRows(kHeader),
            std::vector<std::string>{
                n + "|7|01/06/2024|15/04/2024|NF-C|OBS 1|Ped. de compra de 15/04/2024|False|"});
  // Undoing subtracts the quantities, 12 - 2 = 10 and 6 - 1 = 5, but does not restore the former
  // costs. In the header only T17_Entrada goes back; date, note and observations stay.
  EXPECT_EQ(Stock(), (std::vector<std::string>{"1|10|3", "2|5|5", "3|0|3"}));

  EXPECT_FALSE(undo.DesfazConversao());
  EXPECT_EQ(undo.MSG_MENSAGEM, kDocumentoAlterado);
  EXPECT_EQ(Stock(), (std::vector<std::string>{"1|10|3", "2|5|5", "3|0|3"}));

  // Converting without the cost choice posts quantities only.
  ASSERT_TRUE(controller.Converte(false));
  EXPECT_EQ(Stock(), (std::vector<std::string>{"1|12|3", "2|6|5", "3|0|3"}));
}

TEST_F(ReceiptController, OnlyAReceiptFromAnOrderIsUndone) {
  const int number = SaveReceipt({{.NumMaterial = 1, .Qtd = 2, .Valor = 3, .Total = 6}});
  TContrT17_ENTR undo;
  undo.OBJ_MODEL.T17_NUMENTRADA = number;
  // This receipt was entered directly and has no order date, so there is no order to return to.
  // Its quantity stays posted: 10 + 2 = 12.
  EXPECT_FALSE(undo.DesfazConversao());
  EXPECT_EQ(undo.MSG_MENSAGEM, kDocumentoAlterado);
  EXPECT_EQ(Stock()[0], "1|12|1");
}

// Each case stores its documents, then runs one write with a failure at its first statement, its
// second, and so on until it succeeds; every failed run must leave every row as it was.
TEST_F(ReceiptController, AFailureAtAnyStatementLeavesNothingBehind) {
  struct Case {
    const char* what;
    // The start of the expected message; what follows it is the text of the database error.
    const char* failed;
    std::function<int()> prepare; // stores what the write needs; gives the document's number
    // Runs again for each injected failure with a controller handed to it, so it must fill the
    // model and build its items from scratch every time.
    std::function<bool(TContrT17_ENTR&, int)> write;
    // An exact count, so adding or removing a statement in the controller makes the case fail
    // until the number here is updated.
    int statements; // the statements of a successful run
  };
  const char* const save =
      "Ocorreu um erro na gravação do registro no banco de dados.\rMensagem de erro original: ";
  auto receipt = [](TContrT17_ENTR& c, int number) {
    c.OBJ_MODEL.T17_NUMENTRADA = number;
    c.OBJ_MODEL.T17_NUMFORNEC = 7;
    // The note is built from the number to keep it distinct among supplier 7's receipts; a
    // repeated one would be refused and the write could never succeed.
    c.OBJ_MODEL.T17_NF = "NF-" + QString::number(number);
    c.OBJ_MODEL.T17_ENTRADA = true;
  };
  const Case cases[] = {
      {"a new receipt of three items", save, [] { return 0; },
       [&](TContrT17_ENTR& c, int number) {
         receipt(c, number);
         auto items = Items({{.NumMaterial = 1, .Qtd = 1, .Valor = 7, .Total = 7},
                             {.NumMaterial = 2, .Qtd = 2, .Valor = 8, .Total = 16},
                             {.NumMaterial = 3, .Qtd = 3, .Valor = 9, .Total = 27}});
         // Asking for costs adds no statement: quantity and cost of a material go in one posting,
         // so three items give 1 + 1 + 1 + 3 + 3 = 9.
         return c.Gravar(*items, true);
       },
       // note test, header, number, three inserts and three postings
       9},
      {"a change of a receipt", save,
       [&] {
         return SaveReceipt({{.NumMaterial = 1, .Qtd = 4, .Valor = 1, .Total = 4},
                             {.NumMaterial = 2, .Qtd = 4, .Valor = 1, .Total = 4}},
                            "NF-6");
       },
       [&](TContrT17_ENTR& c, int number) {
         receipt(c, number);
         // Compared with the stored items, material 1 disappears, 2 changes and 3 is new, so one
         // write covers all three ways an item can differ.
         auto items = Items({{.NumMaterial = 2, .Qtd = 1, .Valor = 2, .Total = 2},
                             {.NumMaterial = 3, .Qtd = 5, .Valor = 2, .Total = 10}});
         return c.Gravar(*items, false);
       },
       // note test, header, stored items, two give-backs, item delete, two inserts and two postings
       10},
      {"a new order", save, [] { return 0; },
       [&](TContrT17_ENTR& c, int) {
         c.OBJ_MODEL.T17_NUMENTRADA = 0;
         c.OBJ_MODEL.T17_NUMFORNEC = 7;
         c.OBJ_MODEL.T17_DATAPEDIDO = "01/02/2024";
         auto items = Items({{.NumMaterial = 1, .Qtd = 1, .Valor = 1, .Total = 1},
                             {.NumMaterial = 2, .Qtd = 1, .Valor = 1, .Total = 1}});
         // An order has neither a note test nor postings, which leaves the header, its number and
         // two item inserts: 4.
         return c.Gravar(*items, false);
       },
       4},
      {"a deletion of a receipt",
       "Ocorreu um erro na exclusão do registro no banco de dados.\rMensagem de erro original: ",
       [&] {
         return SaveReceipt({{.NumMaterial = 1, .Qtd = 2, .Valor = 1, .Total = 2},
                             {.NumMaterial = 3, .Qtd = 2, .Valor = 1, .Total = 2}});
       },
       [](TContrT17_ENTR& c, int number) {
         c.OBJ_MODEL.T17_NUMENTRADA = number;
         c.OBJ_MODEL.T17_ENTRADA = true;
         return c.Excluir();
       },
       4},
      {"a conversion", "Ocorreu um erro na conversão do pedido.\rMensagem de erro original: ",
       [&] {
         return SaveOrder({{.NumMaterial = 1, .Qtd = 2, .Valor = 6, .Total = 12},
                           {.NumMaterial = 2, .Qtd = 3, .Valor = 7, .Total = 21}});
       },
       [](TContrT17_ENTR& c, int number) {
         c.OBJ_MODEL.T17_NUMENTRADA = number;
         c.OBJ_MODEL.T17_NF = "NF-7";
         return c.Converte(true);
       },
       4},
      {"an undo", "Ocorreu um erro ao desfazer a conversão do pedido.\rMensagem de erro original: ",
       [&] {
         const int number = SaveOrder({{.NumMaterial = 2, .Qtd = 2, .Valor = 6, .Total = 12},
                                       {.NumMaterial = 3, .Qtd = 3, .Valor = 7, .Total = 21}});
         TContrT17_ENTR conversion;
         conversion.OBJ_MODEL.T17_NUMENTRADA = number;
         // DesfazConversao accepts only a converted order, so the order is converted first,
         // outside the counted statements.
         EXPECT_TRUE(conversion.Converte(false));
         return number;
       },
       [](TContrT17_ENTR& c, int number) {
         c.OBJ_MODEL.T17_NUMENTRADA = number;
         return c.DesfazConversao();
       },
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int number = c.prepare();
    EXPECT_EQ(FailEachStatement<TContrT17_ENTR>(
                  {"T17_ENT1", "T18_ENT2"}, c.failed,
                  [&](TContrT17_ENTR& controller) { return c.write(controller, number); },
                  [&](const TContrT17_ENTR& controller) {
                    // For the new documents this number is 0: a failed save must not leave a
                    // generated number in the model, or a retry would be taken for a change of a
                    // document that was never stored.
                    EXPECT_EQ(controller.OBJ_MODEL.T17_NUMENTRADA, number);
                  }),
              c.statements);
  }
}

// Another workstation changed the document after the form read it: the write changes nothing.
TEST_F(ReceiptController, ADocumentChangedMeanwhileIsRefused) {
  struct Case {
    const char* what;
    std::function<int()> prepare; // the document as the form read it; gives its number
    std::string meanwhile;        // what the other workstation did (%N is the number)
    std::function<bool(TContrT17_ENTR&, int)> write;
    QString message;
    int focus;
  };
  auto changeReceipt = [&](TContrT17_ENTR& c, int number) {
    c.OBJ_MODEL.T17_NUMENTRADA = number;
    c.OBJ_MODEL.T17_NUMFORNEC = 7;
    c.OBJ_MODEL.T17_ENTRADA = true;
    // Differs from the stored item in material and quantity, so a write that wrongly went through
    // would show in the item rows.
    auto items = Items({{.NumMaterial = 3, .Qtd = 9, .Valor = 1, .Total = 9}});
    return c.Gravar(*items, false);
  };
  auto changeOrder = [&](TContrT17_ENTR& c, int number) {
    c.OBJ_MODEL.T17_NUMENTRADA = number;
    c.OBJ_MODEL.T17_NUMFORNEC = 7;
    c.OBJ_MODEL.T17_DATAPEDIDO = "20/04/2024";
    auto items = Items({{.NumMaterial = 3, .Qtd = 9, .Valor = 1, .Total = 9}});
    return c.Gravar(*items, false);
  };
  auto remove = [](bool receipt) {
    // The flag is captured by value because the returned lambda outlives the call that received
    // it.
    return [receipt](TContrT17_ENTR& c, int number) {
      c.OBJ_MODEL.T17_NUMENTRADA = number;
      c.OBJ_MODEL.T17_ENTRADA = receipt;
      return c.Excluir();
    };
  };
  auto aReceipt = [&] { return SaveReceipt({{.NumMaterial = 1, .Qtd = 2, .Valor = 1, .Total = 2}}); };
  auto anOrder = [&] { return SaveOrder({{.NumMaterial = 1, .Qtd = 2, .Valor = 1, .Total = 2}}); };
  // These statements touch the header only and move no balance, imitating just the mark that the
  // controller must notice.
  const std::string deleteIt = "Update T17_ENT1 Set T17_Exclusao = '2024-07-01' Where T17_NumEntrada = %N";
  const std::string convertIt = "Update T17_ENT1 Set T17_Entrada = True Where T17_NumEntrada = %N";
  const Case cases[] = {
      {"a change of a receipt deleted meanwhile", aReceipt, deleteIt, changeReceipt, kDocumentoAlterado, 0},
      {"a deletion of a receipt deleted meanwhile", aReceipt, deleteIt, remove(true), kDocumentoAlterado, 0},
      {"a change of an order converted meanwhile", anOrder, convertIt, changeOrder, kDocumentoAlterado, 0},
      {"a deletion of an order converted meanwhile", anOrder, convertIt, remove(false), kDocumentoAlterado,
       0},
      {"a conversion of an order converted meanwhile", anOrder, convertIt,
       [](TContrT17_ENTR& c, int number) {
         c.OBJ_MODEL.T17_NUMENTRADA = number;
         return c.Converte(false);
       },
       kDocumentoAlterado, 0},
      {"an undo of a receipt changed meanwhile (its order date gone)",
       [&] {
         const int number = anOrder();
         TContrT17_ENTR conversion;
         // The undo needs a converted order; the statement that follows then removes the order
         // date, which is the other thing it requires.
         conversion.OBJ_MODEL.T17_NUMENTRADA = number;
         EXPECT_TRUE(conversion.Converte(false));
         return number;
       },
       "Update T17_ENT1 Set T17_DataPedido = Null Where T17_NumEntrada = %N",
       [](TContrT17_ENTR& c, int number) {
         c.OBJ_MODEL.T17_NUMENTRADA = number;
         return c.DesfazConversao();
       },
       kDocumentoAlterado, 0},
      {"a new receipt whose note another receipt of the supplier took meanwhile", [] { return 0; },
       "Insert into T17_ENT1 (T17_NumFornec, T17_Data, T17_NF, T17_Entrada) Values (7, '2024-03-01', 'NF-X', "
       "True)",
       [&](TContrT17_ENTR& c, int) {
         c.OBJ_MODEL.T17_NUMFORNEC = 7;
         c.OBJ_MODEL.T17_NF = "NF-X";
         c.OBJ_MODEL.T17_ENTRADA = true;
         auto items = Items({{.NumMaterial = 3, .Qtd = 9, .Valor = 1, .Total = 9}});
         // Gravar is called without Validar and still refuses: it tests the note itself, since
         // another receipt can take it between the validation and the save.
         return c.Gravar(*items, false);
       },
       kNoteTaken, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int number = c.prepare();
    std::string meanwhile = c.meanwhile;
    // The case of the new receipt has no placeholder, as nothing is stored for it beforehand, and
    // its statement runs unchanged.
    if (const size_t at = meanwhile.find("%N"); at != std::string::npos)
      meanwhile.replace(at, 2, std::to_string(number));
    Exec(meanwhile);
    // Taken after the other workstation's change, so that change belongs to the expected state and
    // any difference comes from the refused write.
    const std::vector<std::string> before = Snapshot({"T17_ENT1", "T18_ENT2"});
    TContrT17_ENTR controller;
    EXPECT_FALSE(c.write(controller, number));
    EXPECT_EQ(controller.MSG_MENSAGEM, c.message);
    EXPECT_EQ(controller.MSG_FOCO, c.focus);
    EXPECT_EQ(Snapshot({"T17_ENT1", "T18_ENT2"}), before);
  }
}

} // namespace receipt_controller_test
} // namespace quendor::testing
