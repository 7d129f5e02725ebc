/*
 * Supplies the SQL, messages and form texts by which one controller and one set of forms serve
 * three tables. Each function builds its description on the first call and returns the same const
 * object afterwards. The statements are bound by position, so the order of the parameters in the
 * SQL, the NameFirst flag and the controller's Param calls must agree. The column names must also
 * match what the two lists select, because the forms read rows by those names.
 */
#include "app/registers/simple_register.h"

namespace quendor {

// The lines keep their spacing as the registers have always sent them: each is one line of the text.

const TSimpleRegister& GroupsRegister() {
  // NameFirst is true because both writes take the name as :p00 and the flag as :p01.
  // DuplicateTest ends in its where clause so that DuplicateOtherRow can follow it as one more
  // condition: altering group 7 looks for the name with "T06_NumGrupo <> 7" and does not find the
  // group itself. UseTest selects T04_NomeMaterial as its first column because InUseNamesUser puts
  // that value in the refusal: a material called Cimento gives "Este grupo está sendo utilizado
  // pelo material:", then "Cimento", then the tail. Changing that column would change the text the
  // user sees.
  static const TSimpleRegister groups{
      .KeyColumn = "T06_NumGrupo",
      .NameColumn = "T06_NomeGrupo",
      .FlagColumn = "T06_Desativado",
      .DuplicateTest = {"Select T06_NumGrupo ", "From T06_GRUP ", "Where ", "T06_Exclusao is null and ",
                        "T06_NomeGrupo = :p00     "},
      .DuplicateOtherRow = "and T06_NumGrupo <> :p01",
      .Insert = {"Insert into T06_GRUP ", "( T06_NomeGrupo , T06_Desativado ) ", "Values ",
                 "( :p00          , :p01           ) "},
      .Update = {"Update T06_GRUP ", "Set   ", "T06_NomeGrupo  = :p00 , ", "T06_Desativado = :p01   ",
                 "Where ", "T06_NumGrupo   = :p02   "},
      .NameFirst = true,
      .UseTest = {"Select T04_NomeMaterial ", "From T04_MATE ", "Where ", "T04_Exclusao is null and ",
                  "T04_NumGrupo   = :p00    "},
      .Exclusion = {"Update T06_GRUP ", "Set   ", "T06_Exclusao = :p00 ", "Where ", "T06_NumGrupo = :p01 "},
      .AlterationList = {"Select * From T06_GRUP ", "Where ", "T06_Exclusao is Null and ",
                         "T06_NomeGrupo like :p00  ", "Order By T06_NomeGrupo   "},
      .ExclusionList = {"Select T06_NomeGrupo, T06_NumGrupo, T06_Desativado ", "From T06_GRUP ", "Where ",
                        "T06_Exclusao is Null and ", "T06_NomeGrupo like :p00  ",
                        "Order By T06_NomeGrupo   "},
      .EmptyNameMessage = "O nome do grupo precisa ser informado.",
      .DuplicateMessage =
          "Um grupo com esta descrição já foi cadastrado anteriormente.\rA gravação dos dados "
          "não pode ser efetuada.",
      .InUseHead = "Este grupo está sendo utilizado pelo material:\r",
      .InUseNamesUser = true,
      .InUseTail = ".\rPor este motivo ele não pode ser excluído.",
      .NameLabel = "Nome do Grupo de Materiais",
      .NameLength = 30,
      .AlterationFilterLabel = "Filtro: Informe o grupo a ser alterado",
      .ExclusionFilterLabel = "Filtro: Informe o grupo a ser excluído",
      .AlterationGridTitle = "Selecione o grupo de contas a ser alterado",
      .ExclusionGridTitle = "Selecione o nome do grupo e clique no botão \"Exclui\"",
      .ExclusionConfirmType = platform::TDialogType::Confirmation,
  };
  // The object lives until the program ends, so controllers and forms can keep a reference to it
  // instead of a copy.
  return groups;
}

const TSimpleRegister& EmployeesRegister() {
  // NameFirst is false here: Insert and Update both take the flag as :p00 and the name as :p01,
  // with the number still :p02 in the update. Swapping the columns in one statement alone would
  // bind the name to the flag's column. UseTest looks for live T19_SAI1 rows and selects just the
  // number, so InUseNamesUser is false and InUseHead is already a full refusal. The exclusion
  // question uses the Error dialog type, where the other two registers use Confirmation.
  static const TSimpleRegister employees{
      .KeyColumn = "T16_NumFunc",
      .NameColumn = "T16_Funcionario",
      .FlagColumn = "T16_Desativado",
      .DuplicateTest = {"Select T16_Funcionario ", "From T16_FUNC ", "Where ", "T16_Exclusao is null  and ",
                        "T16_Funcionario = :p00    "},
      .DuplicateOtherRow = "and T16_NumFunc  <> :p01  ",
      .Insert = {"Insert into T16_FUNC ", "( T16_Desativado , T16_Funcionario ) ", "Values ",
                 "( :p00 , :p01  ) "},
      .Update = {"Update T16_FUNC ", "Set   ", "T16_Desativado  = :p00 , ", "T16_Funcionario = :p01   ",
                 "Where ", "T16_NumFunc     = :p02   "},
      .NameFirst = false,
      .UseTest = {"Select T19_NumFunc ", "From T19_SAI1 ", "Where ", "T19_Exclusao is null and ",
                  "T19_NumFunc    = :p00    "},
      .Exclusion = {"Update T16_FUNC ", "Set   ", "T16_Exclusao = :p00 ", "Where ", "T16_NumFunc  = :p01 "},
      .AlterationList = {"Select * From T16_FUNC ", "Where ", "T16_Exclusao is Null and  ",
                         "T16_Funcionario like :p00 ", "Order By T16_Funcionario  "},
      .ExclusionList = {"Select T16_Funcionario, T16_NumFunc, T16_Desativado ", "From T16_FUNC  ", "Where ",
                        "T16_Exclusao is Null  and ", "T16_Funcionario like :p00 ",
                        "Order By T16_Funcionario  "},
      .EmptyNameMessage = "O nome do funcionário precisa ser informado.",
      .DuplicateMessage =
          "Um funcionário com este nome já foi cadastrado anteriormente.\rA gravação dos dados "
          "não pode ser efetuada.",
      .InUseHead =
          "Este funcionário foi utilizado no cadastro de saídas de materiais.\rPor este motivo ele não "
          "pode ser excluído.",
      .InUseNamesUser = false,
      .InUseTail = "",
      .NameLabel = "Nome do Funcionário",
      .NameLength = 40,
      .AlterationFilterLabel = "Filtro: Informe o nome do funcionário a ser alterado",
      .ExclusionFilterLabel = "Filtro: Informe o nome do funcionário a ser excluído",
      .AlterationGridTitle = "Selecione o o nome do funcionário a ser alterado",
      .ExclusionGridTitle = "Selecione o nome do funcionário e clique no botão \"Exclui\"",
      .ExclusionConfirmType = platform::TDialogType::Error,
  };
  return employees;
}

const TSimpleRegister& CostCentresRegister() {
  // Same parameter order as the employees, flag before name, hence NameFirst false. UseTest
  // searches the same T19_SAI1 table by T19_NumCC, and one live row there is enough to refuse the
  // exclusion. AlterationList selects all columns and ExclusionList names three, but both return
  // T07_NumCC, T07_CentroCusto and T07_Desativado. The key must stay in both, since the forms load
  // their lists by KeyColumn, and the alteration form also reads the flag.
  static const TSimpleRegister costCentres{
      .KeyColumn = "T07_NumCC",
      .NameColumn = "T07_CentroCusto",
      .FlagColumn = "T07_Desativado",
      .DuplicateTest = {"Select T07_CentroCusto ", "From T07_CC ", "Where ", "T07_Exclusao is null  and ",
                        "T07_CentroCusto = :p00    "},
      .DuplicateOtherRow = "and T07_NumCC  <> :p01  ",
      .Insert = {"Insert into T07_CC ", "( T07_Desativado , T07_CentroCusto ) ", "Values ",
                 "( :p00 , :p01  ) "},
      .Update = {"Update T07_CC ", "Set   ", "T07_Desativado  = :p00 , ", "T07_CentroCusto = :p01   ",
                 "Where ", "T07_NumCC       = :p02   "},
      .NameFirst = false,
      .UseTest = {"Select T19_NumCC ", "From T19_SAI1 ", "Where ", "T19_Exclusao is null and ",
                  "T19_NumCC    = :p00      "},
      .Exclusion = {"Update T07_CC ", "Set   ", "T07_Exclusao = :p00 ", "Where ", "T07_NumCC    = :p01 "},
      .AlterationList = {"Select * From T07_CC ", "Where ", "T07_Exclusao is Null and  ",
                         "T07_CentroCusto like :p00 ", "Order By T07_CentroCusto  "},
      .ExclusionList = {"Select T07_CentroCusto, T07_NumCC, T07_Desativado ", "From T07_CC   ", "Where ",
                        "T07_Exclusao is Null  and ", "T07_CentroCusto like :p00 ",
                        "Order By T07_CentroCusto  "},
      .EmptyNameMessage = "O nome do centro de custo precisa ser informado.",
      .DuplicateMessage =
          "Um centro de custo com esta descrição já foi cadastrado anteriormente.\rA gravação "
          "dos dados não pode ser efetuada.",
      .InUseHead =
          "Este centro de custo foi utilizado no cadastro de saídas de materiais.\rPor este motivo ele "
          "não pode ser excluído.",
      .InUseNamesUser = false,
      .InUseTail = "",
      .NameLabel = "Nome do Centro de Custo",
      .NameLength = 40,
      .AlterationFilterLabel = "Filtro: Informe o centro de custo a ser alterado",
      .ExclusionFilterLabel = "Filtro: Informe o centro de custo a ser excluído",
      .AlterationGridTitle = "Selecione o centro de custo a ser alterado",
      .ExclusionGridTitle = "Selecione o nome do centro de custo e clique no botão \"Exclui\"",
      .ExclusionConfirmType = platform::TDialogType::Confirmation,
  };
  return costCentres;
}

} // namespace quendor
