// The loan controller over real table files: its refusals and focus codes, lending, changing,
// deleting and returning with every balance read back by a new session, kit rows of one material
// returned one by one, a failure at each statement of a write, and loans changed by another
// workstation meanwhile.

#include "app/movements/document_write.h"
#include "app/movements/loan_controller.h"
#include "tests/app/movements/movement_fixture.h"

#include <functional>

namespace quendor::testing {
namespace loan_controller_test {

// Drives TContrT21_EMPR the way the loan forms do: SaveLoan stores a loan, StoredList loads its
// rows into a list, and the list goes back through Gravar for a change or Devolver for a return,
// while Excluir needs the loan number alone. The results are read from the tables as text rows, so
// the expected strings spell out header, items and balances. The tests count on materials 1, 2 and
// 3 starting with 10, 5 and 0 in stock. A list is a picture of the loan at loading time, and the
// last test turns on that picture going out of date.
const QString kOk = "Gravação realizada com sucesso.";
// A loan in force ends in an empty T21_Exclusao, and empty remarks still keep their bar:
// "1|4|10/05/2024|OBRA NORTE||" has Obs1 filled, then Obs2 and the deletion date empty.
const char* const kHeader = "Select T21_NumEmprest, T21_NumFunc, T21_Data, T21_Obs1, T21_Obs2, T21_Exclusao "
                            "From T21_EMP1 Order By T21_NumEmprest";
// The leading sequence number shows whether a row was kept or written anew. An item lent by itself
// has 0 for kit and kit count, and the last field stays empty while the row is out.
const char* const kRows = "Select T22_SEQUENCIAL, T22_NumEmprest, T22_NumMaterial, T22_Qtd, T22_NumKit, "
                          "T22_QtdKit, T22_Devolucao From T22_EMP2 Order By T22_SEQUENCIAL";

// Adds the steps of the loan forms to the movement folder. SaveLoan comes first since the others
// need its number; Return chains StoredList, Mark and Devolver, and tests that need the list in
// between call those themselves.
class LoanController : public MovementFolderTest {
protected:
  // Lends the rows to employee 4 on 10/05/2024 and returns the loan's number.
  int SaveLoan(std::initializer_list<TItemRow> rows) {
    // The loan number is left unset, which makes Gravar store a new loan and put its number in the
    // model. A refusal is reported by EXPECT_TRUE but does not stop the test, so the number
    // returned then means nothing.
    TContrT21_EMPR controller;
    controller.OBJ_MODEL.T21_NUMFUNC = 4;
    controller.OBJ_MODEL.T21_DATA = QDate(2024, 5, 10);
    auto items = Items(rows);
    EXPECT_TRUE(controller.Gravar(*items)) << controller.MSG_MENSAGEM.toStdString();
    return controller.OBJ_MODEL.T21_NUMEMPREST;
  }

  // The list the alteration and return forms load: the loan's stored rows (only those still out with
  // `onlyOut`) with their keys.
  std::unique_ptr<platform::TMemTable> StoredList(int number, bool onlyOut) {
    qorvan::TQORVANQuery query;
    query.SetSessionName(dm->Session1().SessionName());
    query.SetDatabaseName("Database1");
    // Ordering by sequence gives the list the order in which the rows were written.
    query.SQL().Add("Select * From T22_EMP2 Where T22_NumEmprest = " + std::to_string(number) +
                    (onlyOut ? " and T22_Devolucao is Null" : "") + " Order By T22_SEQUENCIAL");
    query.Open();
    auto list = Items({});
    for (query.First(); !query.Eof(); query.Next()) {
      TItemRow row{.NumMaterial = query.FieldByName("T22_NumMaterial").AsInteger(),
                   .Qtd = query.FieldByName("T22_Qtd").AsFloat(),
                   .NumKit = query.FieldByName("T22_NumKit").AsInteger(),
                   .QtdKit = query.FieldByName("T22_QtdKit").AsInteger(),
                   .Sequencial = query.FieldByName("T22_SEQUENCIAL").AsInteger()};
      // The date is copied only when the field holds one, so a row still out enters the list
      // without a return date.
      if (!query.FieldByName("T22_Devolucao").IsNull())
        row.Devolucao = query.FieldByName("T22_Devolucao").AsDateTime();
      AppendItem(*list, row);
    }
    return list;
  }

  // Marks as returned on `day` every row of the list that `pick` chooses, as the return forms do.
  static void Mark(platform::TMemTable& list, const std::function<bool(platform::TMemTable&)>& pick,
                   qorvan::TDateTime day) {
    // `pick` is handed the table itself and reads its current row. It must not move the cursor, or
    // the date would land on another row.
    for (list.First(); !list.Eof(); list.Next())
      if (pick(list)) {
        list.Edit();
        list.FieldByName(kMemDevolucao).SetAsDateTime(day);
        list.Post();
      }
  }
  static std::function<bool(platform::TMemTable&)> OfMaterial(int material) {
    // The material is captured by value, so the function can outlive this call. It chooses every
    // row of the material, whatever its kit; a test that must tell kits apart passes its own
    // choice.
    return [material](platform::TMemTable& list) {
      return list.FieldByName(kMemNumMaterial).AsInteger() == material;
    };
  }

  // Returns the rows of `pick` of loan `number` on `day`.
  bool Return(int number, const std::function<bool(platform::TMemTable&)>& pick, qorvan::TDateTime day,
              QString* message = nullptr) {
    // Only rows still out are loaded, so a second call on a partly returned loan works on what is
    // left. Rows that `pick` passes over go to Devolver without a date and stay out.
    auto list = StoredList(number, true);
    Mark(*list, pick, day);
    TContrT21_EMPR controller;
    controller.OBJ_MODEL.T21_NUMEMPREST = number;
    const bool done = controller.Devolver(*list);
    if (message != nullptr)
      *message = controller.MSG_MENSAGEM;
    return done;
  }
};

// Focus codes are numbered per operation: 1 is the material and 2 the quantity for an item, 1 the
// date and 2 the employee for a header. Cases with two bad values fix the order of the checks.
TEST_F(LoanController, ValidationRefusesWithTheFocusOfTheInput) {
  struct Case {
    const char* what;
    std::function<void(TModelT21_EMPR&)> change;
    QString operation;
    QString message; // empty: passes
    int focus;
  };
  // The item check looks at neither date nor employee, and the header check at neither material
  // nor quantity, so each case names the operation whose rule it tests.
  const QString item = TContrT21_EMPR::kDetalhe;
  const QString header = TContrT21_EMPR::kInclusao;
  const Case cases[] = {
      {"no material, checked first",
       [](auto& m) {
         m.T22_NUMMATERIAL = 0;
         m.T22_QTD = 0;
       },
       item, "O número do material precisa ser informado.", 1},
      {"quantity 0", [](auto& m) { m.T22_QTD = 0; }, item, "A quantidade informada não é válida.", 2},
      {"negative quantity", [](auto& m) { m.T22_QTD = -0.5; }, item, "A quantidade informada não é válida.",
       2},
      {"a good item", [](auto&) {}, item, "", 0},
      {"no date", [](auto& m) { m.T21_DATA = QDate(); }, header, "A data precisa ser informada.", 1},
      {"the zero day", [](auto& m) { m.T21_DATA = QDate(1899, 12, 30); }, header,
       "A data precisa ser informada.", 1},
      {"31/12/2000", [](auto& m) { m.T21_DATA = QDate(2000, 12, 31); }, header,
       "A data deve ser posteior a 01/01/2001.", 1},
      {"01/01/2001", [](auto& m) { m.T21_DATA = QDate(2001, 1, 1); }, header, "", 0},
      {"the date before the employee",
       [](auto& m) {
         m.T21_DATA = QDate(1999, 1, 1);
         m.T21_NUMFUNC = 0;
       },
       header, "A data deve ser posteior a 01/01/2001.", 1},
      {"no employee", [](auto& m) { m.T21_NUMFUNC = 0; }, header, "O funcionário precisa ser informado.", 2},
      {"no employee on a change", [](auto& m) { m.T21_NUMFUNC = 0; }, TContrT21_EMPR::kAlteracao,
       "O funcionário precisa ser informado.", 2},
  };
  // Every case starts from a fresh controller with a valid employee, material and quantity, and
  // `change` spoils only what it tests. The date is left as the model sets it, and it must pass,
  // since the employee cases expect the employee's message although the date is checked first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TContrT21_EMPR controller;
    controller.OBJ_MODEL.T21_NUMFUNC = 4;
    controller.OBJ_MODEL.T22_NUMMATERIAL = 1;
    controller.OBJ_MODEL.T22_QTD = 1;
    c.change(controller.OBJ_MODEL);
    EXPECT_EQ(controller.Validar(c.operation), c.message.isEmpty());
    EXPECT_EQ(controller.MSG_MENSAGEM, c.message);
    // A passing case expects focus 0 along with the empty message.
    EXPECT_EQ(controller.MSG_FOCO, c.focus);
  }
}

TEST_F(LoanController, ANewLoanLowersTheBalanceOfEveryItem) {
  TContrT21_EMPR controller;
  controller.OBJ_MODEL.T21_NUMFUNC = 4;
  controller.OBJ_MODEL.T21_DATA = QDate(2024, 5, 10);
  controller.OBJ_MODEL.T21_OBS1 = "OBRA NORTE";
  auto items = Items({{.NumMaterial = 1, .Qtd = 3}, {.NumMaterial = 2, .Qtd = 2}});
  ASSERT_TRUE(controller.Gravar(*items));
  EXPECT_EQ(controller.MSG_MENSAGEM, kOk);
  const std::string n = std::to_string(controller.OBJ_MODEL.T21_NUMEMPREST);
  EXPECT_EQ(FreshRows(kHeader), std::vector<std::string>{n + "|4|10/05/2024|OBRA NORTE||"});
  EXPECT_EQ(FreshRows(kRows), (std::vector<std::string>{"1|" + n + "|1|3|0|0|", "2|" + n + "|2|2|0|0|"}));
  // 10 less 3 leaves 7 and 5 less 2 leaves 3; material 3 is not lent and stays at 0.
  EXPECT_EQ(Stock(), (std::vector<std::string>{"1|7|1", "2|3|2", "3|0|3"}));

  // A loan without items is a header alone.
  TContrT21_EMPR empty;
  empty.OBJ_MODEL.T21_NUMFUNC = 4;
  auto none = Items({});
  ASSERT_TRUE(empty.Gravar(*none));
  EXPECT_EQ(FreshRows(kHeader).size(), 2u);
  // The header count grew to 2 while the item count is still the 2 rows of the first loan.
  EXPECT_EQ(FreshRows(kRows).size(), 2u);
  EXPECT_EQ(Stock(), (std::vector<std::string>{"1|7|1", "2|3|2", "3|0|3"}));

  // Balances may go below zero.
  SaveLoan({{.NumMaterial = 3, .Qtd = 1.5}});
  // 0 less 1.5, written with a decimal comma. The loan is stored all the same, so the controller
  // does not refuse for lack of stock.
  EXPECT_EQ(Stock()[2], "3|-1,5|3");
}

TEST_F(LoanController, AChangeLendsAgainOnlyTheRowsStillOut) {
  const int number = SaveLoan({{.NumMaterial = 1, .Qtd = 3}, {.NumMaterial = 2, .Qtd = 2}});
  const std::string n = std::to_string(number);
  ASSERT_TRUE(Return(number, OfMaterial(2), Day(2024, 5, 12)));
  EXPECT_EQ(Stock(), (std::vector<std::string>{"1|7|1", "2|5|2", "3|0|3"}));

  // The alteration form: every row of the loan, A's quantity now 5, B shown as returned.
  auto list = StoredList(number, false);
  // The row must be found before Edit, which works on the current one; the assertion stops the
  // test rather than let it change another item.
  ASSERT_TRUE(list->Locate(kMemNumMaterial, platform::TVariant(1), {}));
  list->Edit();
  list->FieldByName(kMemQtd).SetAsFloat(5);
  list->Post();
  TContrT21_EMPR controller;
  // A number set beforehand turns Gravar into a change of that loan instead of a new one.
  controller.OBJ_MODEL.T21_NUMEMPREST = number;
  controller.OBJ_MODEL.T21_NUMFUNC = 6;
  controller.OBJ_MODEL.T21_DATA = QDate(2024, 5, 11);
  controller.OBJ_MODEL.T21_OBS2 = "TROCA";
  ASSERT_TRUE(controller.Validar(TContrT21_EMPR::kAlteracao));
  ASSERT_TRUE(controller.Gravar(*list)) << controller.MSG_MENSAGEM.toStdString();
  EXPECT_EQ(controller.OBJ_MODEL.T21_NUMEMPREST, number);
  EXPECT_EQ(FreshRows(kHeader), std::vector<std::string>{n + "|6|11/05/2024||TROCA|"});
  // Row 1 is gone and its material comes back as row 3 with the new quantity, while the returned
  // row 2 keeps its sequence number and date. Whoever holds sequence numbers from before a change
  // must load the list again.
  EXPECT_EQ(FreshRows(kRows),
            (std::vector<std::string>{"2|" + n + "|2|2|0|0|12/05/2024", "3|" + n + "|1|5|0|0|"}));
  // Material 1 gets its 3 back and lends 5: 7 + 3 - 5 = 5. Material 2 stays at 5, since its return
  // was credited before the change.
  EXPECT_EQ(Stock(), (std::vector<std::string>{"1|5|1", "2|5|2", "3|0|3"}));
}

TEST_F(LoanController, DeletingGivesBackOnlyTheRowsStillOutAndOnlyOnce) {
  const int number = SaveLoan({{.NumMaterial = 1, .Qtd = 3}, {.NumMaterial = 2, .Qtd = 2}});
  ASSERT_TRUE(Return(number, OfMaterial(2), Day(2024, 5, 12)));
  const std::vector<std::string> rows = FreshRows(kRows);
  TContrT21_EMPR controller;
  controller.OBJ_MODEL.T21_NUMEMPREST = number;
  ASSERT_TRUE(controller.Excluir());
  EXPECT_EQ(controller.MSG_MENSAGEM, "Exclusão realizada com sucesso.");
  EXPECT_EQ(FreshRows("Select T21_Exclusao From T21_EMP1"), std::vector<std::string>{Today()});
  // Deleting dates the header only; the item rows stay as they were, so the row given back by the
  // deletion still has no return date.
  EXPECT_EQ(FreshRows(kRows), rows);
  // Material 1 goes from 7 back to 10. Material 2 was credited on its return and stays at 5;
  // crediting it again would show 7.
  EXPECT_EQ(Stock(), (std::vector<std::string>{"1|10|1", "2|5|2", "3|0|3"}));

  // The second deletion finds the header already dated and is refused; otherwise material 1 would
  // rise to 13.
  EXPECT_FALSE(controller.Excluir());
  EXPECT_EQ(controller.MSG_MENSAGEM, kDocumentoAlterado);
  EXPECT_EQ(Stock(), (std::vector<std::string>{"1|10|1", "2|5|2", "3|0|3"}));
}

TEST_F(LoanController, AReturnDatesAndCreditsTheMarkedRowsOnce) {
  const int number = SaveLoan({{.NumMaterial = 1, .Qtd = 3}, {.NumMaterial = 2, .Qtd = 2}});
  const std::string n = std::to_string(number);
  auto list = StoredList(number, true);
  Mark(*list, OfMaterial(2), Day(2024, 5, 12));
  TContrT21_EMPR controller;
  controller.OBJ_MODEL.T21_NUMEMPREST = number;
  controller.OBJ_MODEL.T21_OBS1 = "DEVOLVIDO EM PARTE";
  ASSERT_TRUE(controller.Devolver(*list));
  EXPECT_EQ(controller.MSG_MENSAGEM, kOk);
  // Devolver stores the remark but leaves employee and date as lent, although this controller
  // never had them set.
  EXPECT_EQ(FreshRows(kHeader), std::vector<std::string>{n + "|4|10/05/2024|DEVOLVIDO EM PARTE||"});
  EXPECT_EQ(FreshRows(kRows),
            (std::vector<std::string>{"1|" + n + "|1|3|0|0|", "2|" + n + "|2|2|0|0|12/05/2024"}));
  EXPECT_EQ(Stock(), (std::vector<std::string>{"1|7|1", "2|5|2", "3|0|3"}));

  // The same return confirmed again (a second window on the same loan) credits nothing.
  const std::vector<std::string> after = Snapshot({"T21_EMP1", "T22_EMP2"});
  // The list still carries material 2 as marked, but its stored row is dated by now, so the whole
  // return is refused.
  EXPECT_FALSE(controller.Devolver(*list));
  EXPECT_EQ(controller.MSG_MENSAGEM, kDocumentoAlterado);
  EXPECT_EQ(Snapshot({"T21_EMP1", "T22_EMP2"}), after);

  // The rest comes back later.
  ASSERT_TRUE(Return(number, OfMaterial(1), Day(2024, 5, 20)));
  EXPECT_EQ(Stock(), (std::vector<std::string>{"1|10|1", "2|5|2", "3|0|3"}));
}

TEST_F(LoanController, KitRowsOfOneMaterialAreReturnedOneByOne) {
  // Kits 4 and 5 share material 1.
  const int number = SaveLoan({{.NumMaterial = 1, .Qtd = 2, .NumKit = 4, .QtdKit = 1},
                               {.NumMaterial = 2, .Qtd = 1, .NumKit = 4, .QtdKit = 1},
                               {.NumMaterial = 1, .Qtd = 4, .NumKit = 5, .QtdKit = 2}});
  const std::string n = std::to_string(number);
  // Material 1 is lent twice, 2 in kit 4 and 4 in kit 5: 10 - 2 - 4 = 4.
  EXPECT_EQ(Stock(), (std::vector<std::string>{"1|4|1", "2|4|2", "3|0|3"}));
  ASSERT_TRUE(Return(
      number, [](platform::TMemTable& list) { return list.FieldByName(kMemNumKit).AsInteger() == 4; },
      Day(2024, 6, 1)));
  EXPECT_EQ(FreshRows(kRows),
            (std::vector<std::string>{"1|" + n + "|1|2|4|1|01/06/2024", "2|" + n + "|2|1|4|1|01/06/2024",
                                      "3|" + n + "|1|4|5|2|"}));
  // Only the 2 of kit 4 come back, 4 + 2 = 6. Matching rows by material would also date row 3 and
  // bring the balance to 10.
  EXPECT_EQ(Stock(), (std::vector<std::string>{"1|6|1", "2|5|2", "3|0|3"}));
}

TEST_F(LoanController, AFailureAtAnyStatementLeavesNothingBehind) {
  // `prepare` stores the loan and gives its number, 0 when the write itself creates one; `write`
  // is the operation made to fail; `statements` is how many it runs.
  struct Case {
    const char* what;
    const char* failed;
    std::function<int()> prepare;
    std::function<bool(TContrT21_EMPR&, int)> write;
    int statements;
  };
  // Gravar and Devolver share this text, while Excluir has its own.
  const char* const save =
      "Ocorreu um erro na gravação do registro no banco de dados.\rMensagem de erro original: ";
  const Case cases[] = {
      {"a new loan of two items", save, [] { return 0; },
       [&](TContrT21_EMPR& c, int) {
         c.OBJ_MODEL.T21_NUMFUNC = 4;
         auto items = Items({{.NumMaterial = 1, .Qtd = 1}, {.NumMaterial = 2, .Qtd = 2}});
         return c.Gravar(*items);
       },
       // header, number, two inserts and two postings
       6},
      {"a change of a loan with a returned row", save,
       [&] {
         const int number = SaveLoan(
             {{.NumMaterial = 1, .Qtd = 1}, {.NumMaterial = 2, .Qtd = 2}, {.NumMaterial = 3, .Qtd = 3}});
         EXPECT_TRUE(Return(number, OfMaterial(3), Day(2024, 5, 12)));
         return number;
       },
       [&](TContrT21_EMPR& c, int number) {
         c.OBJ_MODEL.T21_NUMEMPREST = number;
         c.OBJ_MODEL.T21_NUMFUNC = 5;
         auto items = StoredList(number, false);
         // Material 3 now stands twice in the list, returned with 3 and newly lent with 7. Only
         // the new row is lent, which makes three inserts with materials 1 and 2, not four.
         AppendItem(*items, {.NumMaterial = 3, .Qtd = 7});
         return c.Gravar(*items);
       },
       // header, two rows checked, rows out, two give-backs, delete, three inserts and three postings
       13},
      {"a deletion",
       "Ocorreu um erro na exclusão do registro no banco de dados.\rMensagem de erro original: ",
       [&] {
         return SaveLoan({{.NumMaterial = 1, .Qtd = 1}, {.NumMaterial = 2, .Qtd = 2}});
       },
       [](TContrT21_EMPR& c, int number) {
         c.OBJ_MODEL.T21_NUMEMPREST = number;
         return c.Excluir();
       },
       4},
      {"a return of two rows", save,
       [&] {
         return SaveLoan({{.NumMaterial = 1, .Qtd = 1}, {.NumMaterial = 2, .Qtd = 2}});
       },
       [&](TContrT21_EMPR& c, int number) {
         c.OBJ_MODEL.T21_NUMEMPREST = number;
         auto items = StoredList(number, true);
         Mark(
             *items, [](platform::TMemTable&) { return true; }, Day(2024, 5, 30));
         return c.Devolver(*items);
       },
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int number = c.prepare();
    // The count is compared exactly, so a statement added to or removed from a write needs its
    // number changed in the table above.
    EXPECT_EQ(FailEachStatement<TContrT21_EMPR>(
                  {"T21_EMP1", "T22_EMP2"}, c.failed,
                  [&](TContrT21_EMPR& controller) { return c.write(controller, number); },
                  [&](const TContrT21_EMPR& controller) {
                    // For a new loan this expects 0: a failed write must not leave a number in the
                    // model, or the next Gravar would take the loan for a stored one.
                    EXPECT_EQ(controller.OBJ_MODEL.T21_NUMEMPREST, number);
                  }),
              c.statements);
  }
}

TEST_F(LoanController, ALoanChangedMeanwhileIsRefused) {
  struct Case {
    const char* what;
    std::string meanwhile; // %N is the loan's number
    std::function<bool(TContrT21_EMPR&, platform::TMemTable&)> write;
  };
  auto change = [](TContrT21_EMPR& c, platform::TMemTable& list) {
    c.OBJ_MODEL.T21_NUMFUNC = 4;
    return c.Gravar(list);
  };
  auto giveBack = [](TContrT21_EMPR& c, platform::TMemTable& list) {
    // Marks all rows of the list, including one that has been returned in the table since the list
    // was loaded.
    Mark(
        list, [](platform::TMemTable&) { return true; }, Day(2024, 6, 2));
    return c.Devolver(list);
  };
  const std::string deleteIt = "Update T21_EMP1 Set T21_Exclusao = '2024-07-01' Where T21_NumEmprest = %N";
  const std::string returnOne = "Update T22_EMP2 Set T22_Devolucao = '2024-06-01' Where T22_NumEmprest = %N "
                                "and T22_NumMaterial = 2";
  // The deletion is paired only with a deleted loan: Excluir takes no list, so it has no outdated
  // rows to hand over, and it gives back just what is still out.
  const Case cases[] = {
      {"a change of a loan deleted meanwhile", deleteIt, change},
      {"a change showing as out a row returned meanwhile (it would be lent again)", returnOne, change},
      {"a return on a loan deleted meanwhile", deleteIt, giveBack},
      {"a return of a row returned meanwhile", returnOne, giveBack},
      {"a deletion of a loan deleted meanwhile", deleteIt,
       [](TContrT21_EMPR& c, platform::TMemTable&) { return c.Excluir(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int number = SaveLoan({{.NumMaterial = 1, .Qtd = 3}, {.NumMaterial = 2, .Qtd = 2}});
    // The list must be loaded before the other workstation's statement runs; loaded after it, a
    // returned row would be missing and there would be nothing to refuse.
    auto list = StoredList(number, true);
    std::string meanwhile = c.meanwhile;
    // Replaces the first %N only, so each statement carries exactly one; without any, find gives
    // npos and replace throws.
    meanwhile.replace(meanwhile.find("%N"), 2, std::to_string(number));
    Exec(meanwhile);
    // Taken after the other workstation's update, so the comparison below covers the refused write
    // alone.
    const std::vector<std::string> before = Snapshot({"T21_EMP1", "T22_EMP2"});
    TContrT21_EMPR controller;
    controller.OBJ_MODEL.T21_NUMEMPREST = number;
    EXPECT_FALSE(c.write(controller, *list));
    EXPECT_EQ(controller.MSG_MENSAGEM, kDocumentoAlterado);
    EXPECT_EQ(Snapshot({"T21_EMP1", "T22_EMP2"}), before);
  }
}

} // namespace loan_controller_test
} // namespace quendor::testing
