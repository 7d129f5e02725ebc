/*
 * Describes the kit header to the shared register code as one constant value: column names, SQL
 * text in lines, messages and captions. KitsRegister hands out the same object on each call, and
 * TContrT11_KITS uses it for its name check, header insert and update, and deletion. The SQL and
 * the code that binds it must change together, since parameters are set by position.
 */
#include "app/registers/kit_register.h"

namespace quendor {

// The lines keep their spacing as the register has always sent them: each is one line of the text.
const TSimpleRegister& KitsRegister() {
  // Gravar binds Update as name, flag, number (:p00 to :p02) and Insert as name, flag, so
  // reordering the placeholders would put values in the wrong columns. DuplicateOtherRow takes the
  // kit's own number as :p01: a change to kit 7 that keeps its name then does not find kit 7
  // itself. A null T11_Exclusao marks a live kit, which is why the duplicate test and both lists
  // ask for it. The initializers must follow the member order of TSimpleRegister, as C++ requires.
  static const TSimpleRegister kits{
      .KeyColumn = "T11_NumKit",
      .NameColumn = "T11_NomeKit",
      .FlagColumn = "T11_Desativado",
      .DuplicateTest = {"Select T11_NumKit ", "From T11_KIT1 ", "Where ", "T11_Exclusao is null and ",
                        "T11_NomeKit   = :p00     "},
      .DuplicateOtherRow = "and T11_NumKit  <> :p01",
      .Insert = {"Insert into T11_KIT1 ", "( T11_NomeKit  , T11_Desativado ) ", "Values ", "( :p00, :p01 ) "},
      .Update = {"Update T11_KIT1 ", "Set   ", "T11_NomeKit    = :p00 , ", "T11_Desativado = :p01   ",
                 "Where ", "T11_NumKit     = :p02   "},
      .NameFirst = true,
      // Any live requisition or issue holding an item taken from the kit; loans are not consulted.
      .UseTest = {"Select T20_NumMaterial    ", "  From T19_SAI1, T20_SAI2 ", "Where ",
                  "T19_Exclusao is Null and  ", "T19_NumSaida = T20_NumSaida and ",
                  "T20_NumKit   = :p00       "},
      .Exclusion = {"Update T11_KIT1 ", "Set   ", "T11_Exclusao = :p00 ", "Where ", "T11_NumKit   = :p01 "},
      .AlterationList = {"Select * From T11_KIT1 ", "Where ", "T11_Exclusao is Null and ",
                         "T11_NomeKit  like   :p00 ", "Order By T11_NomeKit   "},
      .ExclusionList = {"Select T11_NomeKit, T11_NumKit, T11_Desativado ", "From T11_KIT1  ", "Where ",
                        "T11_Exclusao is Null  and ", "T11_NomeKit like :p00 ", "Order By T11_NomeKit  "},
      .EmptyNameMessage = "O nome do kit precisa ser informado.",
      .DuplicateMessage =
          "Um Kit com esta descrição já foi cadastrado anteriormente.\rA gravação dos dados não "
          "pode ser efetuada.",
      .InUseHead =
          "Este Kit foi utilizado em uma saída de material.\rPor este motivo ele não pode ser excluído.",
      .InUseNamesUser = false,
      .InUseTail = "",
      .NameLabel = "Nome do Kit",
      .NameLength = 40,
      .AlterationFilterLabel = "Filtro: Informe o nome do kit de materias a ser alterado",
      .ExclusionFilterLabel = "Filtro: Informe o nome do kit de materiais a ser excluído",
      .AlterationGridTitle = "Selecione o nome do kit a ser alterado",
      .ExclusionGridTitle = "Selecione o nome do kit e clique no botão \"Exclui\"",
      .ExclusionConfirmType = platform::TDialogType::Confirmation,
  };
  return kits;
}

} // namespace quendor
