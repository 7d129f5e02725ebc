// The requisition and issue controller over real table files: its validation refusals and focus
// codes; saving, changing, deleting, converting and undoing with every header, item and balance read
// back by a fresh session; a failure at any statement of a write leaving nothing behind; a document
// changed by another copy of the program between the form's read and the write; and two processes
// posting issues of one material at once.

#include "tests/app/movements/issue_fixture.h"

#include <QDate>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace quendor::testing {
namespace issue_controller_test {

// Each test fills the controller's model the way a form would, calls one of its operations, and
// then compares message, model number and stored rows with literal expectations. Reads go through
// helpers that open a fresh view of the tables, so values cached by the writing controller cannot
// hide a wrong write. Balances are checked as a start state minus the quantities that should be
// out of stock. Later tests take a whole snapshot before a refused or failed write and require an
// identical one after it. The message constants are shared: the first four are prefixes that an
// injected error text is appended to, the last two are complete refusals.
const QString kSaveFailed =
    "Ocorreu um erro na gravação do registro no banco de dados.\rMensagem de erro original: ";
const QString kDeleteFailed =
    "Ocorreu um erro na exclusão do registro no banco de dados.\rMensagem de erro original: ";
const QString kConvertFailed = "Ocorreu um erro na conversão da requisição.\rMensagem de erro original: ";
const QString kUndoFailed =
    "Ocorreu um erro ao desfazer a conversão da requisição.\rMensagem de erro original: ";
// Expected whenever the stored document is no longer in the state the operation needs: deleted,
// converted or undone by another copy, or, for an undo, not a converted issue at all.
const QString kChanged = "O documento foi alterado por outro usuário. Verifique e tente novamente.";
// Comes from two places: Validar reports it with focus 4, and Gravar reports it again when the
// number was taken after a successful Validar.
const QString kNoteTaken = "A nota de saída informada já foi cadastrada em outra saída.";

// Today as a fresh session shows a date.
std::string TodayShown() {
  return QDate::currentDate().toString("dd/MM/yyyy").toStdString();
}

// An issue header as the issue entry form fills it.
void FillIssue(TModelT19_SAID& model, const QString& nf = {}) {
  // Zero makes Gravar store a new document. A caller that wants to change an existing one must set
  // its number after this call, because the call resets it.
  model.T19_NUMSAIDA = 0;
  model.T19_DATA = QDate(2024, 5, 10);
  model.T19_NUMCC = 7;
  model.T19_NUMFUNC = 3;
  model.T19_NF = nf;
  model.T19_OBS1 = "SAIDA DE TESTE";
  model.T19_SAIDA = true;
}

// A requisition header as the requisition entry form fills it.
void FillRequisition(TModelT19_SAID& model) {
  model.T19_NUMSAIDA = 0;
  // The header check refuses a cost centre of 0 but accepts -1, which is how a requisition passes
  // without one; the -1 is stored as it is. T19_DATA is not touched here, and a saved requisition
  // reads back with that column empty.
  model.T19_NUMCC = -1;
  model.T19_NUMFUNC = 2;
  model.T19_DATAREQUIS = "15/03/2024";
  model.T19_OBS1 = "REQUISICAO";
  model.T19_SAIDA = false;
}

// The conversion dialog's values.
void FillConversion(TModelT19_SAID& model, int number) {
  // The employee and the requisition date are left unset on purpose of the check: the conversion
  // must keep the stored ones, so a test can tell if the model's values overwrote them.
  model.T19_NUMSAIDA = number;
  model.T19_DATA = QDate(2024, 3, 20);
  model.T19_NUMCC = 9;
  model.T19_NF = "S-77";
  model.T19_OBS1 = "CONVERTIDA";
  model.T19_OBS2 = "Requisição de 15/03/2024";
}

// Adds to the folder fixture one helper that writes through the controller and two that read back
// through fresh sessions. Rows come back as strings with their columns joined by '|', so one
// comparison covers a whole row and an empty column shows as nothing between two bars.
class IssueController : public IssueFolderTest {
protected:
  // Saves a new document of the model's kind with `items` and returns its number.
  int Save(TContrT19_SAID& controller, std::initializer_list<TItemRow> items) {
    auto list = Items(items);
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value. After a failed save the test therefore runs on with whatever number the model
    // holds.
    EXPECT_TRUE(controller.Gravar(*list)) << controller.MSG_MENSAGEM.toStdString();
    // Gravar leaves the number in the model: the newly assigned one for a new document, the same
    // one for a change.
    return controller.OBJ_MODEL.T19_NUMSAIDA;
  }
  // The deletion date is the last column, so a live document's string ends in a bare '|' and a
  // deleted one's ends in a date. In "7|3|10/05/2024||NF-10|SAIDA DE TESTE||True|" the other two
  // gaps are the requisition date and the second observation line.
  std::vector<std::string> Header(int number) {
    return FreshRows(
        "Select T19_NumCC, T19_NumFunc, T19_Data, T19_DataRequis, T19_NF, T19_Obs1, T19_Obs2, T19_Saida, "
        "T19_Exclusao From T19_SAI1 Where T19_NumSaida = " +
        std::to_string(number));
  }
  // The items in the order they were written (the sequence number read and dropped).
  std::vector<std::string> StoredItems(int number) {
    auto rows =
        FreshRows("Select T20_SEQUENCIAL, T20_NumMaterial, T20_Qtd, T20_Valor, T20_Total, T20_NumKit, "
                  "T20_QtdKit From T20_SAI2 Where T20_NumSaida = " +
                  std::to_string(number) + " Order By T20_SEQUENCIAL");
    // Cuts through the first bar, so "12|1|5|2,5|12,5|0|0" becomes "1|5|2,5|12,5|0|0". The
    // sequence numbers depend on earlier writes, so expectations could not name them.
    for (std::string& row : rows)
      row.erase(0, row.find('|') + 1);
    return rows;
  }
};

// Runs a table of single changes to an otherwise valid model. The three rows inserted first supply
// note numbers that are in use, released by deletion, or held by a requisition.
TEST_F(IssueController, ValidationRefusesWithTheFocusOfTheInput) {
  // The cases below refer to these rows as documents 1 and 3, so the order of the inserts matters
  // and the table must be empty beforehand.
  Exec("Insert into T19_SAI1 (T19_NumCC, T19_NumFunc, T19_Data, T19_NF, T19_Saida) Values (1, 1, "
       "'2024-05-02', "
       "'NF-1', True)"); // 1
  Exec("Insert into T19_SAI1 (T19_NumCC, T19_NumFunc, T19_Data, T19_NF, T19_Saida, T19_Exclusao) Values (1, "
       "1, "
       "'2024-05-02', 'NF-2', True, '2024-05-03')"); // 2, deleted
  Exec(
      "Insert into T19_SAI1 (T19_NumCC, T19_NumFunc, T19_Data, T19_DataRequis, T19_NF, T19_Saida) Values (1, "
      "1, '2024-05-02', '2024-04-01', 'NF-3', False)"); // 3, a requisition whose conversion was undone
  struct Case {
    const char* what;
    // Applied after the model has been filled with valid header and item values, so a refusal can
    // be traced to this change alone.
    std::function<void(TModelT19_SAID&)> change;
    QString operation;
    QString message; // empty: valid
    // The code counts within the operation's own checks: for an item 1 is the material, 2 the
    // quantity and 3 the cost; for a header 1 is the date, 2 the cost centre, 3 the employee and 4
    // the note number. It is 0 when the input is valid.
    int focus;
  };
  const QString detail = TContrT19_SAID::kDetalhe;
  const QString inclusion = TContrT19_SAID::kInclusao;
  const QString change = TContrT19_SAID::kAlteracao;
  const Case cases[] = {
      {"an item", [](auto&) {}, detail, "", 0},
      {"no material", [](auto& m) { m.T20_NUMMATERIAL = 0; }, detail,
       "O número do material precisa ser informado.", 1},
      {"no material and no quantity: the first check wins",
       [](auto& m) {
         m.T20_NUMMATERIAL = 0;
         m.T20_QTD = 0;
       },
       detail, "O número do material precisa ser informado.", 1},
      {"a quantity of 0", [](auto& m) { m.T20_QTD = 0; }, detail, "A quantidade informada não é válida.", 2},
      {"a negative quantity", [](auto& m) { m.T20_QTD = -1; }, detail, "A quantidade informada não é válida.",
       2},
      {"a material of cost 0", [](auto& m) { m.T20_VALOR = 0; }, detail, "O valor deve ser maior que zero.",
       3},
      {"the item check ignores the header", [](auto& m) { m.T19_DATA = QDate(); }, detail, "", 0},
      {"a header", [](auto&) {}, inclusion, "", 0},
      {"an empty date edit", [](auto& m) { m.T19_DATA = QDate(); }, inclusion,
       "A data precisa ser informada.", 1},
      {"the zero day", [](auto& m) { m.T19_DATA = QDate(1899, 12, 30); }, inclusion,
       "A data precisa ser informada.", 1},
      {"31/12/2000", [](auto& m) { m.T19_DATA = QDate(2000, 12, 31); }, inclusion,
       "A data deve ser posteior a 01/01/2001.", 1},
      {"01/01/2001", [](auto& m) { m.T19_DATA = QDate(2001, 1, 1); }, inclusion, "", 0},
      {"no cost centre", [](auto& m) { m.T19_NUMCC = 0; }, inclusion,
       "O centro de custo precisa ser informado.", 2},
      {"a requisition's -1", [](auto& m) { m.T19_NUMCC = -1; }, inclusion, "", 0},
      {"no employee", [](auto& m) { m.T19_NUMFUNC = 0; }, inclusion, "O funcionário precisa ser informado.",
       3},
      {"a bad date and no cost centre: the date first",
       [](auto& m) {
         m.T19_DATA = QDate(2000, 1, 1);
         m.T19_NUMCC = 0;
       },
       inclusion, "A data deve ser posteior a 01/01/2001.", 1},
      {"the number of a live issue", [](auto& m) { m.T19_NF = "NF-1"; }, inclusion, kNoteTaken, 4},
      {"that number with trailing blanks", [](auto& m) { m.T19_NF = "NF-1   "; }, inclusion, kNoteTaken, 4},
      {"the number of a deleted issue", [](auto& m) { m.T19_NF = "NF-2"; }, inclusion, "", 0},
      {"the number of a live requisition", [](auto& m) { m.T19_NF = "NF-3"; }, inclusion, kNoteTaken, 4},
      {"a number of blanks only", [](auto& m) { m.T19_NF = "   "; }, inclusion, "", 0},
      {"a change keeping its own number",
       [](auto& m) {
         // The search for a taken number must leave out the document being changed, or no issue
         // could be saved again under its own note number.
         m.T19_NUMSAIDA = 1;
         m.T19_NF = "NF-1";
       },
       change, "", 0},
      {"a change to another document's number",
       [](auto& m) {
         // Here the document is 3 while NF-1 belongs to document 1, so leaving out the document's
         // own row does not help and the change is refused.
         m.T19_NUMSAIDA = 3;
         m.T19_NF = "NF-1";
       },
       change, kNoteTaken, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new controller for each case keeps the message and focus of one refusal from reaching the
    // next.
    TContrT19_SAID controller;
    FillIssue(controller.OBJ_MODEL);
    controller.OBJ_MODEL.T20_NUMMATERIAL = 1;
    controller.OBJ_MODEL.T20_QTD = 1;
    controller.OBJ_MODEL.T20_VALOR = 2.5;
    c.change(controller.OBJ_MODEL);
    // An empty expected message stands for a valid input, so the one field drives both the
    // expected result and the expected text.
    EXPECT_EQ(controller.Validar(c.operation), c.message.isEmpty());
    EXPECT_EQ(controller.MSG_MENSAGEM, c.message);
    EXPECT_EQ(controller.MSG_FOCO, c.focus);
  }
}

// Takes one issue through its whole life with balances checked after each step, so a quantity
// posted twice or not given back shows up at the step that caused it.
TEST_F(IssueController, SavesChangesAndDeletesAnIssueMovingEveryBalance) {
  TContrT19_SAID controller;
  FillIssue(controller.OBJ_MODEL, "NF-10");
  ASSERT_TRUE(controller.Validar(TContrT19_SAID::kInclusao));
  // The same material twice (a kit row besides a single one), and more than the balance of another.
  const int number =
      Save(controller, {{.NumMaterial = 1, .Qtd = 5, .Valor = 2.5, .Total = 12.5},
                        {.NumMaterial = 2, .Qtd = 2.5, .Valor = 2, .Total = 5},
                        {.NumMaterial = 1, .Qtd = 1, .Valor = 2.5, .Total = 2.5, .NumKit = 3, .QtdKit = 2},
                        {.NumMaterial = 3, .Qtd = 15, .Valor = 1, .Total = 15}});
  EXPECT_EQ(controller.MSG_MENSAGEM, "Gravação realizada com sucesso.");
  // The number put into the model must be that of the row just written, because the later change
  // and deletion address the document by it.
  EXPECT_EQ(FreshRows("Select Max(T19_NumSaida) From T19_SAI1"),
            std::vector<std::string>{std::to_string(number)});
  EXPECT_EQ(Header(number), std::vector<std::string>{"7|3|10/05/2024||NF-10|SAIDA DE TESTE||True|"});
  EXPECT_EQ(StoredItems(number), (std::vector<std::string>{"1|5|2,5|12,5|0|0", "2|2,5|2|5|0|0",
                                                           "1|1|2,5|2,5|3|2", "3|15|1|15|0|0"}));
  EXPECT_EQ(Balances(), BalancesMinus({6, 2.5, 15})); // material 3 goes to -5

  // The change gives the old quantities back and posts the new ones.
  controller.OBJ_MODEL.T19_NF = "NF-11";
  controller.OBJ_MODEL.T19_NUMCC = 8;
  ASSERT_TRUE(controller.Validar(TContrT19_SAID::kAlteracao));
  // The same controller still holds the number from the first save, so this is a change and not a
  // second issue. Material 1 ends 3 below its start, not 9, because the old 6 are returned first;
  // materials 2 and 3 are back at their start although the new list does not name them.
  Save(controller, {{.NumMaterial = 1, .Qtd = 3, .Valor = 2.5, .Total = 7.5},
                    {.NumMaterial = 4, .Qtd = 2, .Valor = 2.5, .Total = 5}});
  EXPECT_EQ(controller.OBJ_MODEL.T19_NUMSAIDA, number);
  EXPECT_EQ(Header(number), std::vector<std::string>{"8|3|10/05/2024||NF-11|SAIDA DE TESTE||True|"});
  EXPECT_EQ(StoredItems(number), (std::vector<std::string>{"1|3|2,5|7,5|0|0", "4|2|2,5|5|0|0"}));
  EXPECT_EQ(Balances(), BalancesMinus({3, 0, 0, 2}));

  // The deletion form's own controller: a soft delete giving everything back; the items stay.
  TContrT19_SAID deletion;
  deletion.OBJ_MODEL.T19_NUMSAIDA = number;
  // The kind has to agree with the stored document; a deletion whose kind no longer matches is
  // refused, as the test with another copy shows.
  deletion.OBJ_MODEL.T19_SAIDA = true;
  EXPECT_TRUE(deletion.Excluir()) << deletion.MSG_MENSAGEM.toStdString();
  EXPECT_EQ(deletion.MSG_MENSAGEM, "Exclusão realizada com sucesso.");
  EXPECT_EQ(Header(number),
            std::vector<std::string>{"8|3|10/05/2024||NF-11|SAIDA DE TESTE||True|" + TodayShown()});
  EXPECT_EQ(StoredItems(number).size(), 2u);
  EXPECT_EQ(Balances(), BalancesMinus({}));
}

// Follows a requisition through change, conversion, undo and deletion. Stock may differ from the
// start only between the conversion and the undo.
TEST_F(IssueController, RequisitionsMoveStockOnlyWhileConverted) {
  TContrT19_SAID controller;
  FillRequisition(controller.OBJ_MODEL);
  controller.OBJ_MODEL.T19_NF = "R-1"; // a requisition stores no document number
  ASSERT_TRUE(controller.Validar(TContrT19_SAID::kInclusao));
  const int number = Save(controller, {{.NumMaterial = 1, .Qtd = 4, .Valor = 2.5, .Total = 10},
                                       {.NumMaterial = 2, .Qtd = 1.5, .Valor = 2.5, .Total = 3.75}});
  EXPECT_EQ(Header(number), std::vector<std::string>{"-1|2||15/03/2024||REQUISICAO||False|"});
  // No balance moves, although the items are stored just like those of an issue.
  EXPECT_EQ(Balances(), BalancesMinus({}));

  controller.OBJ_MODEL.T19_DATAREQUIS = "16/03/2024";
  Save(controller, {{.NumMaterial = 1, .Qtd = 8, .Valor = 2.5, .Total = 20},
                    {.NumMaterial = 5, .Qtd = 0.25, .Valor = 2.5, .Total = 0.625}});
  EXPECT_EQ(Header(number), std::vector<std::string>{"-1|2||16/03/2024||REQUISICAO||False|"});
  EXPECT_EQ(StoredItems(number), (std::vector<std::string>{"1|8|2,5|20|0|0", "5|0,25|2,5|0,625|0|0"}));
  EXPECT_EQ(Balances(), BalancesMinus({}));

  // Conversion posts the stored items; the employee and the requisition date stay.
  TContrT19_SAID conversion;
  FillConversion(conversion.OBJ_MODEL, number);
  EXPECT_TRUE(conversion.Converte()) << conversion.MSG_MENSAGEM.toStdString();
  EXPECT_EQ(conversion.MSG_MENSAGEM, "Conversão realizada com sucesso.");
  EXPECT_EQ(Header(number), std::vector<std::string>{
                                "9|2|20/03/2024|16/03/2024|S-77|CONVERTIDA|Requisição de 15/03/2024|True|"});
  // The amounts come from the items as last changed, 8 of material 1 and 0.25 of material 5, and
  // not from the first save's 4 and 1.5.
  EXPECT_EQ(Balances(), BalancesMinus({8, 0, 0, 0, 0.25}));

  // The undo gives them back; the issue's values stay on the requisition.
  TContrT19_SAID undo;
  undo.OBJ_MODEL.T19_NUMSAIDA = number;
  EXPECT_TRUE(undo.DesfazConversao()) << undo.MSG_MENSAGEM.toStdString();
  EXPECT_EQ(undo.MSG_MENSAGEM, "Conversão desfeita com sucesso.");
  // Compared with the converted header only the True has become False. The note number S-77
  // remains, and a live requisition's number still counts as taken in Validar.
  EXPECT_EQ(Header(number), std::vector<std::string>{
                                "9|2|20/03/2024|16/03/2024|S-77|CONVERTIDA|Requisição de 15/03/2024|False|"});
  EXPECT_EQ(Balances(), BalancesMinus({}));

  TContrT19_SAID deletion;
  deletion.OBJ_MODEL.T19_NUMSAIDA = number;
  deletion.OBJ_MODEL.T19_SAIDA = false;
  EXPECT_TRUE(deletion.Excluir()) << deletion.MSG_MENSAGEM.toStdString();
  EXPECT_EQ(Header(number).at(0).substr(Header(number).at(0).rfind('|') + 1), TodayShown());
  // The undo has already returned the stock, so deleting the requisition must not return it again;
  // doing so would lift the balances above their start.
  EXPECT_EQ(Balances(), BalancesMinus({}));
}

// Saving a converted document through the issue form turns it into an ordinary issue, which can
// then no longer be undone back into a requisition.
TEST_F(IssueController, ChangingAConvertedIssueEndsItsConversion) {
  TContrT19_SAID controller;
  FillRequisition(controller.OBJ_MODEL);
  const int number = Save(controller, {{.NumMaterial = 1, .Qtd = 4, .Valor = 2.5, .Total = 10}});
  TContrT19_SAID conversion;
  FillConversion(conversion.OBJ_MODEL, number);
  ASSERT_TRUE(conversion.Converte()) << conversion.MSG_MENSAGEM.toStdString();

  // The issue alteration form: one observation line, and here every item removed.
  TContrT19_SAID change;
  FillIssue(change.OBJ_MODEL, "S-77");
  // Must follow FillIssue, which sets the number to 0; in the other order the save would create a
  // new issue. S-77 passes validation because it is this document's own number.
  change.OBJ_MODEL.T19_NUMSAIDA = number;
  ASSERT_TRUE(change.Validar(TContrT19_SAID::kAlteracao)) << change.MSG_MENSAGEM.toStdString();
  // An empty list still has to give back the 4 that the conversion took, so the balances return to
  // their start. The requisition date is cleared as well, since the form does not supply it.
  Save(change, {});
  EXPECT_EQ(Header(number), std::vector<std::string>{"7|3|10/05/2024||S-77|SAIDA DE TESTE||True|"});
  EXPECT_TRUE(StoredItems(number).empty());
  EXPECT_EQ(Balances(), BalancesMinus({}));

  // No longer a converted issue: undoing is refused and changes nothing.
  const auto before = Stored();
  TContrT19_SAID undo;
  undo.OBJ_MODEL.T19_NUMSAIDA = number;
  EXPECT_FALSE(undo.DesfazConversao());
  EXPECT_EQ(undo.MSG_MENSAGEM, kChanged);
  EXPECT_EQ(Stored(), before);
}

// Repeats each write with the first statement failing, then the second, and so on until a run gets
// through. A write of six statements would fail six times and succeed on the seventh run.
TEST_F(IssueController, AFailureAtAnyStatementLeavesNothingBehind) {
  TContrT19_SAID setup;
  // Filled by the prepare steps and read by the run steps, so the lambdas capture them by
  // reference. This ties the cases to their order: the deletion uses the issue the change case
  // stored, and the undo uses the requisition the conversion case converted.
  int issue = 0, requisition = 0, converted = 0;
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::function<bool(TContrT19_SAID&)> run;
    QString failure;
    int newNumber; // the model's number a failure must leave (0 for a new document)
  };
  const Case cases[] = {
      {"saving a new issue", [] {},
       [&](TContrT19_SAID& c) {
         FillIssue(c.OBJ_MODEL, "NF-20");
         auto list = Items({{.NumMaterial = 1, .Qtd = 5, .Valor = 1, .Total = 5},
                            {.NumMaterial = 2, .Qtd = 1, .Valor = 1, .Total = 1},
                            {.NumMaterial = 3, .Qtd = 2, .Valor = 1, .Total = 2}});
         return c.Gravar(*list);
       },
       kSaveFailed, 0},
      {"changing an issue",
       [&] {
         FillIssue(setup.OBJ_MODEL, "NF-30");
         issue = Save(setup, {{.NumMaterial = 4, .Qtd = 3, .Valor = 1, .Total = 3},
                              {.NumMaterial = 5, .Qtd = 1.25, .Valor = 1, .Total = 1.25}});
       },
       [&](TContrT19_SAID& c) {
         FillIssue(c.OBJ_MODEL, "NF-31");
         // FillIssue has just reset the number, so it is set again on every attempt; each attempt
         // starts with an empty controller.
         c.OBJ_MODEL.T19_NUMSAIDA = issue;
         auto list = Items({{.NumMaterial = 1, .Qtd = 1, .Valor = 1, .Total = 1},
                            {.NumMaterial = 4, .Qtd = 1, .Valor = 1, .Total = 1},
                            {.NumMaterial = 5, .Qtd = 2, .Valor = 1, .Total = 2}});
         return c.Gravar(*list);
       },
       kSaveFailed, -1},
      {"deleting an issue", [] {},
       [&](TContrT19_SAID& c) {
         c.OBJ_MODEL.T19_NUMSAIDA = issue;
         c.OBJ_MODEL.T19_SAIDA = true;
         return c.Excluir();
       },
       kDeleteFailed, -1},
      {"converting a requisition",
       [&] {
         FillRequisition(setup.OBJ_MODEL);
         requisition = Save(setup, {{.NumMaterial = 2, .Qtd = 4, .Valor = 1, .Total = 4},
                                    {.NumMaterial = 3, .Qtd = 1, .Valor = 1, .Total = 1}});
       },
       [&](TContrT19_SAID& c) {
         FillConversion(c.OBJ_MODEL, requisition);
         return c.Converte();
       },
       kConvertFailed, -1},
      {"undoing a conversion", [&] { converted = requisition; },
       [&](TContrT19_SAID& c) {
         c.OBJ_MODEL.T19_NUMSAIDA = converted;
         return c.DesfazConversao();
       },
       kUndoFailed, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    // Taken once, after prepare. Every failed attempt must restore exactly this state, which also
    // lets the next attempt start from the same data.
    const auto before = Stored();
    int failures = 0;
    for (int failAt = 1;; ++failAt) {
      const auto calls = FailAt(failAt);
      TContrT19_SAID controller;
      const bool done = c.run(controller);
      // Switched off before any checking, so that the reads behind Stored are not hit by the
      // injected failure.
      FailAt(0);
      if (done) {
        // A success counts only if the write ended before reaching the statement chosen to fail.
        // An equal or higher count would mean that a failed statement had been ignored.
        EXPECT_LT(*calls, failAt);
        break;
      }
      SCOPED_TRACE("statement " + std::to_string(failAt));
      ++failures;
      EXPECT_EQ(controller.MSG_MENSAGEM, c.failure + kInjected);
      EXPECT_EQ(Stored(), before);
      // If a rolled-back insert left its number in the model, saving again from the same form
      // would be taken as a change to a document that does not exist.
      if (c.newNumber == 0)
        EXPECT_EQ(controller.OBJ_MODEL.T19_NUMSAIDA, 0);
      // The loop has no other bound, so this stops a write that fails at every setting from
      // running for ever.
      ASSERT_LT(failAt, 100);
    }
    // Every statement up to the last item's balance failed once.
    EXPECT_GE(failures, 4);
    // Shows that the final run really changed the tables; otherwise the unchanged snapshots above
    // would prove nothing.
    EXPECT_NE(Stored(), before);
  }
}

// Each case goes in three steps: the form's controller is loaded, the other process alters the
// data, and then the form's write must be refused without disturbing what the other did.
TEST_F(IssueController, ADocumentChangedByAnotherCopyIsRefused) {
  TOtherCopy other(Folder());
  TContrT19_SAID setup;
  // Works on the setup controller, never on the one under test, so storing the document leaves no
  // trace in the form's model. Most callers pass an empty note number, which lets several issues
  // exist without clashing.
  const auto newIssue = [&](const QString& nf) {
    FillIssue(setup.OBJ_MODEL, nf);
    return Save(setup, {{.NumMaterial = 1, .Qtd = 5, .Valor = 1, .Total = 5},
                        {.NumMaterial = 2, .Qtd = 2, .Valor = 1, .Total = 2}});
  };
  const auto newRequisition = [&] {
    FillRequisition(setup.OBJ_MODEL);
    return Save(setup, {{.NumMaterial = 3, .Qtd = 4, .Valor = 1, .Total = 4}});
  };
  const auto convert = [&](int number) {
    TContrT19_SAID conversion;
    FillConversion(conversion.OBJ_MODEL, number);
    EXPECT_TRUE(conversion.Converte());
  };
  // One list serves all the cases that save; none of those saves may succeed, so its item must
  // never reach the tables.
  auto changedList = Items({{.NumMaterial = 1, .Qtd = 1, .Valor = 1, .Total = 1}});

  struct Case {
    const char* what;
    // Stores the document, fills the form's controller as the form read it, and returns the other
    // copy's command.
    std::function<std::string(TContrT19_SAID&)> read;
    std::function<bool(TContrT19_SAID&)> write;
    QString message;
  };
  const Case cases[] = {
      {"changing an issue the other deleted",
       [&](TContrT19_SAID& c) {
         FillIssue(c.OBJ_MODEL);
         c.OBJ_MODEL.T19_NUMSAIDA = newIssue({});
         // The final argument gives the kind to delete, 1 for an issue here and 0 for a
         // requisition further down, in line with T19_SAIDA.
         return "iss_delete " + std::to_string(c.OBJ_MODEL.T19_NUMSAIDA) + " 1";
       },
       [&](TContrT19_SAID& c) { return c.Gravar(*changedList); }, kChanged},
      {"deleting an issue the other deleted",
       [&](TContrT19_SAID& c) {
         c.OBJ_MODEL.T19_NUMSAIDA = newIssue({});
         c.OBJ_MODEL.T19_SAIDA = true;
         return "iss_delete " + std::to_string(c.OBJ_MODEL.T19_NUMSAIDA) + " 1";
       },
       [](TContrT19_SAID& c) { return c.Excluir(); }, kChanged},
      {"changing a requisition the other converted",
       [&](TContrT19_SAID& c) {
         FillRequisition(c.OBJ_MODEL);
         c.OBJ_MODEL.T19_NUMSAIDA = newRequisition();
         return "iss_convert " + std::to_string(c.OBJ_MODEL.T19_NUMSAIDA) + " 5";
       },
       [&](TContrT19_SAID& c) { return c.Gravar(*changedList); }, kChanged},
      {"deleting as a requisition what the other converted",
       [&](TContrT19_SAID& c) {
         c.OBJ_MODEL.T19_NUMSAIDA = newRequisition();
         c.OBJ_MODEL.T19_SAIDA = false;
         return "iss_convert " + std::to_string(c.OBJ_MODEL.T19_NUMSAIDA) + " 5";
       },
       [](TContrT19_SAID& c) { return c.Excluir(); }, kChanged},
      {"converting a requisition the other converted",
       [&](TContrT19_SAID& c) {
         FillConversion(c.OBJ_MODEL, newRequisition());
         return "iss_convert " + std::to_string(c.OBJ_MODEL.T19_NUMSAIDA) + " 5";
       },
       [](TContrT19_SAID& c) { return c.Converte(); }, kChanged},
      {"converting a requisition the other deleted",
       [&](TContrT19_SAID& c) {
         FillConversion(c.OBJ_MODEL, newRequisition());
         return "iss_delete " + std::to_string(c.OBJ_MODEL.T19_NUMSAIDA) + " 0";
       },
       [](TContrT19_SAID& c) { return c.Converte(); }, kChanged},
      {"undoing a conversion the other undid",
       [&](TContrT19_SAID& c) {
         c.OBJ_MODEL.T19_NUMSAIDA = newRequisition();
         // The conversion is done in this process first, so the other copy's undo has something to
         // undo and the form's own undo comes second.
         convert(c.OBJ_MODEL.T19_NUMSAIDA);
         return "iss_undo " + std::to_string(c.OBJ_MODEL.T19_NUMSAIDA);
       },
       [](TContrT19_SAID& c) { return c.DesfazConversao(); }, kChanged},
      {"saving an issue under a number the other took meanwhile",
       [&](TContrT19_SAID& c) {
         FillIssue(c.OBJ_MODEL, "NF-90");
         // NF-90 is still free at this point, so validation passes. The other copy takes it
         // afterwards, which only a second check inside Gravar can notice.
         EXPECT_TRUE(c.Validar(TContrT19_SAID::kInclusao));
         return std::string("iss_issue NF-90 2 1");
       },
       [&](TContrT19_SAID& c) { return c.Gravar(*changedList); }, kNoteTaken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TContrT19_SAID controller;
    const std::string command = c.read(controller);
    // Only the first seven characters are compared, as the answer may carry more after them. If
    // the other copy's command failed, the refusal expected below would have no cause.
    EXPECT_EQ(other.Call(command).substr(0, 7), "ok true");
    // Includes the other copy's change, so the comparison at the end also catches a refused write
    // that undid or overwrote it.
    const auto before = Stored();
    const int number = controller.OBJ_MODEL.T19_NUMSAIDA;
    EXPECT_FALSE(c.write(controller));
    EXPECT_EQ(controller.MSG_MENSAGEM, c.message);
    // For the new issue this number is still 0, so the form can save it again as new under another
    // note number.
    EXPECT_EQ(controller.OBJ_MODEL.T19_NUMSAIDA, number);
    EXPECT_EQ(Stored(), before);
  }
}

// Both processes read and lower the same balance many times. A balance written from an outdated
// read would lose one of the postings and leave the total too high.
TEST_F(IssueController, TwoProcessesPostingIssuesOfOneMaterialLoseNothing) {
  // Two copies of the program, each waiting up to two seconds for the other's transaction.
  constexpr int kEach = 25;
  struct TPoster {
    // Written to the first observation line of each issue, which lets the rows be assigned to
    // their process afterwards. The two quantities differ for the same purpose on the items.
    const char* Tag;
    double Qtd;
    std::unique_ptr<TOtherCopy> Copy;
    std::string Answer;
    int Saved = -1, Failed = -1;
  } posters[] = {{"PRIMEIRO", 2.5, nullptr, {}}, {"SEGUNDO", 1.25, nullptr, {}}};
  // Both copies are created before the first thread starts, so creating the second does not delay
  // it while the first is already posting.
  for (TPoster& poster : posters)
    poster.Copy = std::make_unique<TOtherCopy>(Folder(), 400, 5);
  std::vector<std::thread> threads;
  for (TPoster& poster : posters)
    threads.emplace_back([&poster] {
      // Each thread touches only its own array element, so no lock is needed; the answers are read
      // after both joins.
      poster.Answer = poster.Copy->Call(std::string("iss_post ") + poster.Tag + " 1 " +
                                        std::to_string(poster.Qtd) + " " + std::to_string(kEach));
    });
  for (std::thread& thread : threads)
    thread.join();
  double taken = 0;
  int saved = 0;
  for (TPoster& poster : posters) {
    SCOPED_TRACE(poster.Tag);
    std::istringstream words(poster.Answer);
    std::string ok;
    words >> ok >> poster.Saved >> poster.Failed;
    ASSERT_EQ(ok, "ok") << poster.Answer;
    EXPECT_GT(poster.Saved, 0);
    // A post may fail while the other process holds its transaction, so failures are allowed but
    // must be reported. Every attempt has to be counted as one or the other.
    EXPECT_EQ(poster.Saved + poster.Failed, kEach);
    taken += poster.Qtd * poster.Saved;
    saved += poster.Saved;
  }

  // Exact comparison works because 2.5 and 1.25 and their multiples have exact binary values. If
  // all posts succeed, 25 × 2.5 + 25 × 1.25 = 93.75 is taken; with failures only the saved posts
  // count.
  EXPECT_EQ(Balances()[0], kStartBalances[0] - taken);
  // Each saved issue has one item, so a surplus row would be the remains of a failed post and a
  // shortfall a lost item.
  EXPECT_EQ(FreshRows("Select Count(*) From T20_SAI2"), std::vector<std::string>{std::to_string(saved)});
  for (TPoster& poster : posters) {
    SCOPED_TRACE(poster.Tag);
    const std::string tag = std::string("'") + poster.Tag + "'";
    EXPECT_EQ(FreshRows("Select Count(*) From T19_SAI1 Where T19_Obs1 = " + tag),
              std::vector<std::string>{std::to_string(poster.Saved)});
    // Each item sits under a header of its own process: the numbers read back never mixed.
    EXPECT_EQ(FreshRows("Select Count(*) From T20_SAI2, T19_SAI1 Where T20_NumSaida = T19_NumSaida and "
                        "T19_Obs1 = " +
                        tag + " and T20_Qtd = " + std::to_string(poster.Qtd)),
              std::vector<std::string>{std::to_string(poster.Saved)});
  }
  // Whether the two ran interleaved this time is the scheduler's choice (a loaded machine may run
  // one child's posts before the other's start); it is recorded, not required: the sums above hold
  // either way, and a lost update breaks them.
  std::vector<int> first, second;
  for (const std::string& row :
       FreshRows("Select T19_NumSaida, T19_Obs1 From T19_SAI1 Order By T19_NumSaida"))
    (row.substr(row.find('|') + 1) == "PRIMEIRO" ? first : second).push_back(std::stoi(row));
  ASSERT_FALSE(first.empty());
  // Answers yes if some issue of the second process has a number strictly between the lowest and
  // the highest of the first, for example 4 when the first holds 1 to 9.
  RecordProperty("interleaved", std::any_of(second.begin(), second.end(),
                                            [&](int n) { return n > first.front() && n < first.back(); })
                                    ? "yes"
                                    : "no");
}

} // namespace issue_controller_test
} // namespace quendor::testing
