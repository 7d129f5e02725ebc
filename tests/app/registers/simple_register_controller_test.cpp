// The controllers of the three simple registers (groups, employees, cost centres) over real table files:
// what validation refuses and with which message, what saving writes where (the employees and cost
// centres bind the flag before the name), the soft delete and the rows of other tables that block it,
// the failures of a missing table, and the lists' "contains" filter as a bound pattern.

#include "app/core/scratch_query.h"
#include "app/registers/simple_register_models.h"
#include "tests/app/app_test_support.h"

#include <QDate>

namespace quendor::testing {
namespace simple_register_controller_test {

// A use of the row by another table: the statement that makes it (%N stands for the row's number) and
// whether it keeps the row from being deleted.
struct TUse {
  // Goes into SCOPED_TRACE, so a failed expectation says which use of the row it belongs to.
  const char* Name;
  // A statement without %N is run as it stands, which is how a use of some other row is written.
  const char* Insert;
  // True means Excluir must return false, give the InUse text and leave the row's exclusion date
  // alone.
  bool Blocks;
};

// Declared without a body, so a controller added to TControllers without its own specialization
// does not compile. A specialization supplies the SQL names, the expected messages, Fill and Uses,
// and the tests below take what differs between the registers from there.
template <class TContr> struct TRegisterOf;

template <> struct TRegisterOf<TContrT06_GRUP> {
  static constexpr const char* Table = "T06_GRUP";
  static constexpr const char* Key = "T06_NumGrupo";
  static constexpr const char* Name = "T06_NomeGrupo";
  static constexpr const char* Flag = "T06_Desativado";
  static constexpr const char* Exclusion = "T06_Exclusao";
  static constexpr const char* EmptyName = "O nome do grupo precisa ser informado.";
  // The message texts are compared whole, including the \r between the sentences, after
  // QString::fromUtf8; this source therefore has to stay in UTF-8.
  static constexpr const char* Duplicate = "Um grupo com esta descrição já foi cadastrado anteriormente.\rA "
                                           "gravação dos dados não pode ser efetuada.";
  // PARAFUSO is the material that the blocking statements in Uses insert, so the name has to
  // change in both places together.
  static constexpr const char* InUse =
      "Este grupo está sendo utilizado pelo material:\rPARAFUSO.\rPor este motivo ele não pode ser excluído.";
  // Sets the three fields the tests vary. The accessors return something assignable, so the model
  // is filled in place, without going through a form.
  static void Fill(TModelT06_GRUP& model, int number, const QString& name, bool deactivated) {
    model.T06_NUMGRUPO() = number;
    model.T06_NOMEGRUPO() = name;
    model.T06_DESATIVADO() = deactivated;
  }
  // The exclusion test adds a fresh group for each entry, so the two PARAFUSO rows belong to
  // different groups and one use cannot block the deletion meant for another. A deactivated
  // material still blocks; one with an exclusion date does not.
  static std::vector<TUse> Uses() {
    return {
        {"live material", "Insert into T04_MATE (T04_NomeMaterial, T04_NumGrupo) Values ('PARAFUSO', %N)",
         true},
        {"deactivated material",
         "Insert into T04_MATE (T04_NomeMaterial, T04_NumGrupo, T04_Desativado) Values ('PARAFUSO', %N, "
         "True)",
         true},
        {"deleted material",
         "Insert into T04_MATE (T04_NomeMaterial, T04_NumGrupo, T04_Exclusao) Values ('PORCA', %N, "
         "CURRENT_DATE)",
         false},
        {"material of another group",
         "Insert into T04_MATE (T04_NomeMaterial, T04_NumGrupo) Values ('PORCA', 999)", false},
    };
  }
};

template <> struct TRegisterOf<TContrT16_FUNC> {
  static constexpr const char* Table = "T16_FUNC";
  static constexpr const char* Key = "T16_NumFunc";
  static constexpr const char* Name = "T16_Funcionario";
  static constexpr const char* Flag = "T16_Desativado";
  static constexpr const char* Exclusion = "T16_Exclusao";
  static constexpr const char* EmptyName = "O nome do funcionário precisa ser informado.";
  static constexpr const char* Duplicate = "Um funcionário com este nome já foi cadastrado anteriormente.\rA "
                                           "gravação dos dados não pode ser efetuada.";
  // Unlike the text for groups, this one names no row, so the same message fits whichever document
  // uses the employee.
  static constexpr const char* InUse =
      "Este funcionário foi utilizado no cadastro de saídas de materiais.\rPor este motivo ele não pode ser "
      "excluído.";
  static void Fill(TModelT16_FUNC& model, int number, const QString& name, bool deactivated) {
    model.T16_NUMFUNC() = number;
    model.T16_FUNCIONARIO() = name;
    model.T16_DESATIVADO() = deactivated;
  }
  // Issues and requisitions share T19_SAI1 and differ here in T19_Saida and in the cost centre, 1
  // or -1. Both block, so the check must not look at T19_Saida alone.
  static std::vector<TUse> Uses() {
    return {
        {"live issue", "Insert into T19_SAI1 (T19_NumFunc, T19_NumCC, T19_Saida) Values (%N, 1, True)", true},
        {"live requisition",
         "Insert into T19_SAI1 (T19_NumFunc, T19_NumCC, T19_Saida) Values (%N, -1, False)", true},
        {"deleted issue",
         "Insert into T19_SAI1 (T19_NumFunc, T19_NumCC, T19_Saida, T19_Exclusao) Values (%N, 1, True, "
         "CURRENT_DATE)",
         false},
        // Only the issue documents count: a loan does not keep its employee.
        {"loan", "Insert into T21_EMP1 (T21_NumFunc) Values (%N)", false},
    };
  }
};

template <> struct TRegisterOf<TContrT07_CENC> {
  // The table is T07_CC although the controller and model say T07_CENC; the SQL needs the table's
  // name.
  static constexpr const char* Table = "T07_CC";
  static constexpr const char* Key = "T07_NumCC";
  static constexpr const char* Name = "T07_CentroCusto";
  static constexpr const char* Flag = "T07_Desativado";
  static constexpr const char* Exclusion = "T07_Exclusao";
  static constexpr const char* EmptyName = "O nome do centro de custo precisa ser informado.";
  static constexpr const char* Duplicate = "Um centro de custo com esta descrição já foi cadastrado "
                                           "anteriormente.\rA gravação dos dados não pode ser efetuada.";
  static constexpr const char* InUse = "Este centro de custo foi utilizado no cadastro de saídas de "
                                       "materiais.\rPor este motivo ele não pode ser "
                                       "excluído.";
  static void Fill(TModelT07_CENC& model, int number, const QString& name, bool deactivated) {
    model.T07_NUMCC() = number;
    model.T07_CENTROCUSTO() = name;
    model.T07_DESATIVADO() = deactivated;
  }
  // Here %N fills T19_NumCC and the employee is fixed at 1, the reverse of the employees'
  // statements. The entry with 999 shows that a live issue blocks only the cost centre it names.
  static std::vector<TUse> Uses() {
    return {
        {"live issue", "Insert into T19_SAI1 (T19_NumFunc, T19_NumCC, T19_Saida) Values (1, %N, True)", true},
        {"deleted issue",
         "Insert into T19_SAI1 (T19_NumFunc, T19_NumCC, T19_Saida, T19_Exclusao) Values (1, %N, True, "
         "CURRENT_DATE)",
         false},
        {"issue of another cost centre",
         "Insert into T19_SAI1 (T19_NumFunc, T19_NumCC, T19_Saida) Values (1, 999, "
         "True)",
         false},
    };
  }
};

// The base class depends on TContr, so the test bodies have to reach the inherited helpers through
// this->; without it the names are not looked up in the base and the code does not compile.
template <class TContr> class SimpleRegisterControllers : public AppFolderTest {
protected:
  using R = TRegisterOf<TContr>;

  // These three return std::string rather than the raw pointers so that they can be joined to
  // literals with +.
  std::string Table() const { return R::Table; }
  std::string Key() const { return R::Key; }
  std::string Name() const { return R::Name; }

  // Stores a row directly (the name bound, as it may hold a quote) and returns its number.
  int Add(const std::string& name, bool deactivated = false, bool deleted = false) {
    // A query of its own, tied to the data module's session, leaves the module's shared queries
    // untouched.
    qorvan::TQORVANQuery query;
    query.SetSessionName(dm->Session1().SessionName());
    query.SetDatabaseName("Database1");
    // Only the name and the flag are bound. The exclusion date is written into the statement as
    // CURRENT_DATE or NULL, so a deleted row carries the database's own date.
    FillQuery(query, {"Insert into " + Table() + " (" + Name() + ", " + R::Flag + ", " + R::Exclusion +
                      ") Values (:p00, :p01, " + (deleted ? "CURRENT_DATE" : "NULL") + ")"});
    // Parameters are addressed by position: 0 is :p00, the name, and 1 is :p01, the flag.
    Param(query, 0).SetAsString(name);
    Param(query, 1).SetAsBoolean(deactivated);
    query.ExecSQL();
    // The new row is taken to be the one with the highest key, which holds while keys ascend and
    // nothing else inserts in between.
    return std::stoi(Rows("Select Max(" + Key() + ") From " + Table())[0]);
  }
  // Name and flag of row `number`, and "today" when its exclusion date is today.
  std::string Row(int number) {
    // Shared by both queries below, so they look at the same row.
    const std::string where = " From " + Table() + " Where " + Key() + " = " + std::to_string(number);
    // The columns of a row come back joined by "|", for example "ALFA|False".
    const auto rows = Rows("Select " + Name() + ", " + R::Flag + where);
    // The comparison with today is left to the database, which avoids depending on how a date is
    // turned into text.
    const auto today = Rows("Select " + Key() + where + " and " + R::Exclusion + " = CURRENT_DATE");
    // With no row, or more than one, the result is a text such as "rows: 0". The caller's
    // comparison then fails with a readable value instead of indexing an empty list.
    return rows.size() == 1 ? rows[0] + (today.empty() ? "" : "|today")
                            : "rows: " + std::to_string(rows.size());
  }
  // Counts soft-deleted rows too, as there is no condition on the exclusion date.
  int Count() { return std::stoi(Rows("Select Count(*) From " + Table())[0]); }
};

using TControllers = ::testing::Types<TContrT06_GRUP, TContrT16_FUNC, TContrT07_CENC>;
// Instantiates the tests below once for each of the three controllers, with TypeParam as the
// controller.
TYPED_TEST_SUITE(SimpleRegisterControllers, TControllers);

TYPED_TEST(SimpleRegisterControllers, ValidationRefusesEmptyNamesAndNamesOfOtherLiveRows) {
  using R = TRegisterOf<TypeParam>;
  // The numbers of ALFA and BETA are kept because an alteration must skip the row's own number
  // when it looks for duplicates.
  const int alfa = this->Add("ALFA");
  const int beta = this->Add("BETA", true);
  this->Add("GAMA", false, true);

  struct Case {
    QString Operation;
    int Number;
    QString Name;
    const char* Message; // null: passes
  };
  // The operation decides whether the row itself is skipped: ALFA under its own number is a
  // duplicate for "OUTRA" and passes for kAlteracao. Names made of blanks, tabs or line ends count
  // as empty, yet " ALFA" passes beside "ALFA", and so does "alfa", as case matters.
  const Case cases[] = {
      {kInclusao, 0, "", R::EmptyName},
      {kInclusao, 0, "   ", R::EmptyName},
      {kInclusao, 0, "\t\r\n ", R::EmptyName},
      {kInclusao, 0, "ALFA", R::Duplicate},
      {kInclusao, 0, "BETA", R::Duplicate}, // deactivated rows count
      {kInclusao, 0, "GAMA", nullptr},      // soft-deleted rows do not
      {kInclusao, 0, " ALFA", nullptr},     // compared untrimmed
      {kInclusao, 0, "alfa", nullptr},
      // Any other operation text is an inclusion: the row's own name is then a duplicate.
      {"OUTRA", alfa, "ALFA", R::Duplicate},
      {kAlteracao, alfa, "ALFA", nullptr},
      {kAlteracao, alfa, "BETA", R::Duplicate},
      {kAlteracao, beta, "ALFA", R::Duplicate},
      {kAlteracao, beta, "BETA", nullptr},
      {kAlteracao, alfa, "GAMA", nullptr},
      {kAlteracao, alfa, "  ", R::EmptyName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.Operation + " " + QString::number(c.Number) + " '" + c.Name + "'").toStdString());
    // A new controller for each case keeps the message of an earlier refusal from satisfying a
    // later one.
    TypeParam controller;
    R::Fill(controller.OBJ_MODEL, c.Number, c.Name, false);
    EXPECT_EQ(controller.Validar(c.Operation), c.Message == nullptr);
    if (c.Message != nullptr)
      EXPECT_EQ(controller.MSG_MENSAGEM, QString::fromUtf8(c.Message));
  }
}

TYPED_TEST(SimpleRegisterControllers, SavingInsertsNewRowsActiveAndUpdatesNameAndFlagOfStoredOnes) {
  using R = TRegisterOf<TypeParam>;
  const int alfa = this->Add("ALFA");
  // A bystander: an update that missed its key condition would change this row as well.
  const int other = this->Add("OUTRO");

  struct Case {
    const char* Name;
    bool New;
    QString Text;
    bool Deactivated;
    std::string Expected; // name|flag
  };
  // The order matters for the last two cases, which work on the same row: it becomes "ALFA
  // NOVO|True" and is then set back to "ALFA|False". The first case asks for a deactivated new row
  // and still expects False.
  const Case cases[] = {
      {"a new row is never deactivated", true, "NOVO", true, "NOVO|False"},
      {"a leading blank is kept", true, " COM ESPACO", false, " COM ESPACO|False"},
      {"rename and deactivate", false, "ALFA NOVO", true, "ALFA NOVO|True"},
      {"back to active", false, "ALFA", false, "ALFA|False"},
  };
  // Starts at 2 for the rows added above, becomes 3 and 4 after the two new rows, and stays at 4
  // through the two updates.
  int rows = this->Count();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TypeParam controller;
    // Number 0 makes Gravar insert; the number of a stored row makes it update that row.
    R::Fill(controller.OBJ_MODEL, c.New ? 0 : alfa, c.Text, c.Deactivated);
    ASSERT_TRUE(controller.Gravar()) << controller.MSG_MENSAGEM.toStdString();
    EXPECT_EQ(controller.MSG_MENSAGEM, QString::fromUtf8("Gravação realizada com sucesso."));
    rows += c.New ? 1 : 0;
    EXPECT_EQ(this->Count(), rows);
    // The controller is not asked for the number of an inserted row; it is read back as the
    // highest key.
    const int number =
        c.New ? std::stoi(this->Rows("Select Max(" + this->Key() + ") From " + this->Table())[0]) : alfa;
    EXPECT_EQ(this->Row(number), c.Expected);
    EXPECT_EQ(this->Row(other), "OUTRO|False");
    // Gravar has to end the transaction it works in, or later work on the same database would run
    // inside it.
    EXPECT_FALSE(this->dm->Database1().InTransaction());
  }
}

TYPED_TEST(SimpleRegisterControllers, ExclusionWritesTodaysDateUnlessALiveRowOfAnotherTableUsesTheRow) {
  using R = TRegisterOf<TypeParam>;
  int index = 0;
  for (const TUse& use : R::Uses()) {
    SCOPED_TRACE(use.Name);
    // Names run "USADO 1", "USADO 2" and so on, so the rows of earlier uses, which stay in the
    // table, never share a name with the current one.
    const std::string name = "USADO " + std::to_string(++index);
    const int number = this->Add(name);
    std::string insert = use.Insert;
    // The entries written with 999 hold no %N, and replacing at npos would throw, hence the test.
    // The 2 is the length of "%N".
    if (const size_t at = insert.find("%N"); at != std::string::npos)
      insert.replace(at, 2, std::to_string(number));
    this->Exec(insert);

    TypeParam controller;
    // The model gets an empty name although the stored one is "USADO n". The row read back below
    // must still have its name, so Excluir has to work from the number alone.
    R::Fill(controller.OBJ_MODEL, number, "", false);
    EXPECT_EQ(controller.Excluir(), !use.Blocks);
    EXPECT_EQ(controller.MSG_MENSAGEM, use.Blocks ? QString::fromUtf8(R::InUse)
                                                  : QString::fromUtf8("Exclusão realizada com sucesso."));
    // For the groups' third use, the deleted material, this expects "USADO 3|False|today"; for the
    // first, which blocks, "USADO 1|False".
    EXPECT_EQ(this->Row(number), name + "|False" + (use.Blocks ? "" : "|today"));
    EXPECT_FALSE(this->dm->Database1().InTransaction());
  }
}

TYPED_TEST(SimpleRegisterControllers, AMissingTableIsReportedByEachOperationWithItsOwnText) {
  using R = TRegisterOf<TypeParam>;
  const int number = this->Add("ALFA");
  // Dropped after the row was added, so the number used below is one the table really gave out.
  // The rest of the database remains, and the failure comes from the missing table alone.
  this->Exec("Drop Table " + this->Table());

  TypeParam validation;
  // The name must not be empty: validation would otherwise refuse it with the EmptyName text
  // instead of reporting the failed access.
  R::Fill(validation.OBJ_MODEL, 0, "NOVO", false);
  EXPECT_FALSE(validation.Validar(kInclusao));
  // Only the beginning is compared, because the database's own message follows it.
  EXPECT_TRUE(validation.MSG_MENSAGEM.startsWith(
      QString::fromUtf8("Ocorreu um erro no acesso ao banco de dados.\rMensagem original: ")))
      << validation.MSG_MENSAGEM.toStdString();

  TypeParam saving;
  R::Fill(saving.OBJ_MODEL, number, "NOVO", false);
  EXPECT_FALSE(saving.Gravar());
  EXPECT_TRUE(saving.MSG_MENSAGEM.startsWith(QString::fromUtf8(
      "Ocorreu um erro na gravação do registro no banco de dados.\rMensagem de erro original: ")))
      << saving.MSG_MENSAGEM.toStdString();
  // The failure path must close the transaction too; the exclusion below runs on the same
  // database.
  EXPECT_FALSE(this->dm->Database1().InTransaction());

  TypeParam exclusion;
  R::Fill(exclusion.OBJ_MODEL, number, "", false);
  EXPECT_FALSE(exclusion.Excluir());
  EXPECT_TRUE(exclusion.MSG_MENSAGEM.startsWith(QString::fromUtf8(
      "Ocorreu um erro na exclusão do registro no banco de dados.\rMensagem de erro original: ")))
      << exclusion.MSG_MENSAGEM.toStdString();
  EXPECT_FALSE(this->dm->Database1().InTransaction());
}

// The filter is bound inside "%...%": quotes and LIKE characters in it are data, never SQL.
TYPED_TEST(SimpleRegisterControllers, ListsHoldTheLiveRowsWhoseNameContainsTheFilterInNameOrder) {
  this->Add("ALFA");
  this->Add("BETA", true);
  this->Add("O'BRIEN");
  this->Add("100% LIMPO");
  this->Add("GAMA", false, true);

  struct Case {
    QString Filter;
    std::vector<std::string> Names;
  };
  // Name order puts the digit before the letters. BETA is deactivated and still listed, while GAMA
  // is soft-deleted and left out.
  const std::vector<std::string> all = {"100% LIMPO", "ALFA", "BETA", "O'BRIEN"};
  // The filter "0%" becomes the pattern "%0%%" and finds only "100% LIMPO". A lone "%" becomes
  // "%%%", which matches any name. The quoted OR text finds nothing, because it is searched for as
  // part of a name; joined into the SQL it could have matched every row.
  const Case cases[] = {
      {"", all},  {"LF", {"ALFA"}},       {"A", {"ALFA", "BETA"}}, {"'", {"O'BRIEN"}}, {"O'B", {"O'BRIEN"}},
      {"%", all}, {"0%", {"100% LIMPO"}}, {"' OR ''='", {}},       {"GAMA", {}},       {"ZZZ", {}},
  };
  const TSimpleRegister& reg = TypeParam().Register();
  // Both lists must give the same rows for the same filter, so the cases run against each of them.
  for (const auto* lines : {&reg.AlterationList, &reg.ExclusionList}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(("filter '" + c.Filter + "'").toStdString());
      // This is the data module's query, reused for every case; FillList has to replace the
      // statement and the pattern of the case before.
      qorvan::TQORVANQuery& query = this->dm->Query2();
      TSimpleRegisterCore::FillList(query, *lines, c.Filter);
      query.Open();
      std::vector<std::string> names;
      for (query.First(); !query.Eof(); query.Next()) {
        names.push_back(query.FieldByName(this->Name()).AsString());
        // The screens read these columns of every row.
        EXPECT_GT(query.FieldByName(this->Key()).AsInteger(), 0);
        // The value is dropped on purpose; what is exercised is that the column is in the result
        // and can be read as a Boolean.
        query.FieldByName(TRegisterOf<TypeParam>::Flag).AsBoolean();
      }
      EXPECT_EQ(names, c.Names);
    }
  }
}

} // namespace simple_register_controller_test
} // namespace quendor::testing
