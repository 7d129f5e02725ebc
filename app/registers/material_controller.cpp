/*
 * Validates, stores and soft-deletes one material of T04_MATE, held in OBJ_MODEL. Validar first
 * tests the fields in memory, then asks the table through TakenByAnother whether the name, bar
 * code or original number belongs to another live material. Gravar chooses insert or update by the
 * material number, and Excluir looks for live entries and exits before it sets the exclusion date.
 * Each leaves its text in MSG_MENSAGEM, and Validar also sets MSG_FOCO, through which a repeated
 * name is told apart as a question.
 */
#include "app/registers/material_controller.h"

#include "app/core/data_module.h"
#include "app/core/register_text.h"
#include "app/core/register_write.h"
#include "app/core/scratch_query.h"
#include "app/core/soft_delete.h"
#include "app/registers/material_picture.h"
#include "platform/ui/date_convert.h"

#include <QDate>
#include <initializer_list>
#include <string>

namespace quendor {

namespace {

// Whether a live material other than `number` (on a change) holds `value` in the column the `lines`
// test. Engine failures reach the caller.
bool TakenByAnother(std::initializer_list<std::string> lines, const QString& value, bool change, int number) {
  // `lines` must use :p00 for the value and end inside the Where clause, because the extra
  // condition is appended after them.
  qorvan::TQORVANQuery& query = DM().Query1();
  FillQuery(query, lines);
  // Leaves the material's own row out on a change: material 12 saved again with its bar code
  // unchanged must not collide with itself. For a new material the condition is absent, so :p01
  // may be bound only in the same case.
  if (change)
    query.SQL().Add("and T04_NumMaterial <> :p01 ");
  Param(query, 0).SetAsString(value.toStdString());
  if (change)
    Param(query, 1).SetAsInteger(number);
  query.Open();
  return !query.Eof();
}

} // namespace

// The first three tests return at once, since they need no query and the user can correct them one
// at a time; the database is read only after they pass.
bool TContrT04_MATE::Validar(const QString& vOperacao) {
  const TModelT04_MATE& model = OBJ_MODEL;
  if (TrimControl(model.T04_NOMEMATERIAL).isEmpty()) {
    MSG_MENSAGEM = "O nome do material precisa ser informado.";
    MSG_FOCO = kFocoNome;
    return false;
  }
  if (model.T04_NUMGRUPO == 0) {
    MSG_MENSAGEM = "O grupo precisa ser informado.";
    MSG_FOCO = kFocoGrupo;
    return false;
  }
  // Equal values pass: with a minimum of 10, an ideal of 10 is accepted and 9 is refused. Both
  // left at 0 pass as well.
  if (model.T04_ESTQIDEAL < model.T04_ESTQMINIMO) {
    MSG_MENSAGEM = "O estoque ideal não pode ser inferior ao estoque mínimo.";
    MSG_FOCO = kFocoEstqIdeal;
    return false;
  }

  // Any operation other than kAlteracao is checked as a new material, and `number` then plays no
  // part.
  const bool change = vOperacao == kAlteracao;
  const int number = model.T04_NUMMATERIAL;
  bool result = true;
  // The three tests all run; a later failure replaces the message and focus of an earlier one.
  auto check = [&](auto&& test, const char* message, int focus) {
    try {
      if (test()) {
        MSG_MENSAGEM = QString::fromUtf8(message);
        MSG_FOCO = focus;
        result = false;
      }
    } catch (const std::exception& error) {
      // An exception counts as a failed test and does not stop the ones after it. If the name is
      // repeated and the bar code query then throws, the database message replaces the question
      // and the focus goes from kFocoNomeDuplicado to 0.
      MSG_MENSAGEM = DatabaseAccessMessage(error);
      result = false;
      // A failed check must not be answered as the duplicate-name question: Yes would save past it.
      if (MSG_FOCO == kFocoNomeDuplicado)
        MSG_FOCO = 0;
    }
  };
  check(
      [&] {
        return TakenByAnother({"Select T04_NumMaterial ", "From T04_MATE ", "Where ",
                               "T04_Exclusao is null and ", "T04_NomeMaterial = :p00  "},
                              model.T04_NOMEMATERIAL, change, number);
      },
      "Um material com esta descrição já foi cadastrado anteriormente.\rDeseja proseguir com o cadastramento "
      "?",
      kFocoNomeDuplicado);
  // A blank bar code is not tested, otherwise the second material without one would be refused as
  // a duplicate of the first. The original number below follows the same rule.
  if (!TrimControl(model.T04_CODBARRA).isEmpty())
    check(
        [&] {
          return TakenByAnother({"Select T04_CodBarra ", "From T04_MATE ", "Where ",
                                 "T04_Exclusao is null and ", "T04_CodBarra   = :p00    "},
                                model.T04_CODBARRA, change, number);
        },
        "Este código de barras já foi cadastrado em outro material.\rNão é possível cadastrar dois itens com "
        "o "
        "mesmo código de barras.",
        kFocoCodBarra);
  if (!TrimControl(model.T04_NUMORIGINAL).isEmpty())
    check(
        [&] {
          return TakenByAnother({"Select T04_NumOriginal ", "From T04_MATE ", "Where ",
                                 "T04_Exclusao is null and ", "T04_NumOriginal = :p00   "},
                                model.T04_NUMORIGINAL, change, number);
        },
        "Este número original do fabricante já foi cadastrado em outro material.\rNão é possível cadastrar "
        "dois itens com o mesmo número original.",
        kFocoNumOriginal);
  return result;
}

bool TContrT04_MATE::Gravar() {
  const TModelT04_MATE& model = OBJ_MODEL;
  // The picture name later becomes a path inside Fotos/: anything but a plain file name is refused.
  const QString picture = TrimControl(model.T04_FOTO);
  // An empty name is accepted and means no picture. The test comes before RegisterWrite, so a
  // refused name starts no write.
  if (!picture.isEmpty() && !IsPictureFileName(picture)) {
    MSG_MENSAGEM = "O nome do arquivo da foto é inválido.\rInforme somente o nome do arquivo, sem pastas.";
    return false;
  }
  return RegisterWrite(
      MSG_MENSAGEM,
      [&](qorvan::TQORVANQuery& query) {
        // The two statements number their parameters differently: the picture is :p01 in the
        // update and :p14 in the insert, the group :p02 in both. A new column needs its place, its
        // placeholder and its Param line in each branch.
        if (model.T04_NUMMATERIAL != 0) {
          FillQuery(query, {"Update T04_MATE", "Set   ",
                            "T04_NOMEMATERIAL= :p00 , T04_FOTO       = :p01 , T04_NUMGRUPO = :p02 , ",
                            "T04_UNIDADE     = :p03 , T04_LOCAL      = :p04 , T04_CODBARRA = :p05 , ",
                            "T04_NUMORIGINAL = :p06 , T04_PESO       = :p07 , T04_NCM      = :p08 , ",
                            "T04_ESTQMINIMO  = :p09 , T04_ESTQIDEAL  = :p10 , T04_CUSTO    = :p11 , ",
                            "T04_DESATIVADO  = :p12 , T04_OBS        = :p13 ", "Where ",
                            "T04_NUMMATERIAL = :p14     "});
          Param(query, 0).SetAsString(model.T04_NOMEMATERIAL.toStdString());
          Param(query, 1).SetAsString(model.T04_FOTO.toStdString());
          Param(query, 2).SetAsInteger(model.T04_NUMGRUPO);
          Param(query, 3).SetAsString(model.T04_UNIDADE.toStdString());
          Param(query, 4).SetAsString(model.T04_LOCAL.toStdString());
          Param(query, 5).SetAsString(model.T04_CODBARRA.toStdString());
          Param(query, 6).SetAsString(model.T04_NUMORIGINAL.toStdString());
          Param(query, 7).SetAsFloat(model.T04_PESO);
          Param(query, 8).SetAsString(model.T04_NCM.toStdString());
          Param(query, 9).SetAsFloat(model.T04_ESTQMINIMO);
          Param(query, 10).SetAsFloat(model.T04_ESTQIDEAL);
          Param(query, 11).SetAsFloat(model.T04_CUSTO);
          Param(query, 12).SetAsBoolean(model.T04_DESATIVADO);
          Param(query, 13).SetAsString(model.T04_OBS.toStdString());
          // The key comes last, after the 14 values :p00 to :p13. The update sets neither
          // T04_DATACADASTRO nor T04_ESTQATUAL, so the registration date and the current stock
          // stay as stored.
          Param(query, 14).SetAsInteger(model.T04_NUMMATERIAL);
        } else {
          FillQuery(query,
                    {"Insert into T04_MATE ", "( T04_DATACADASTRO, T04_DESATIVADO  , T04_NUMGRUPO   , ",
                     "  T04_NOMEMATERIAL, T04_UNIDADE     , T04_LOCAL      , ",
                     "  T04_CODBARRA    , T04_NUMORIGINAL , T04_PESO       , ",
                     "  T04_NCM         , T04_ESTQMINIMO  , T04_ESTQIDEAL  , ",
                     "  T04_CUSTO       , T04_OBS         , T04_FOTO       , ", "  T04_ESTQATUAL ) ",
                     "Values ", "( :p00 , :p01 , :p02 , :p03 , :p04 , :p05 , :p06 ,:p07,",
                     "  :p08 , :p09 , :p10 , :p11 , :p12 , :p13 , :p14 ,:P15)"});
          Param(query, 0).SetAsDateTime(platform::ToDateTime(QDate::currentDate()));
          // A new material starts active whatever T04_DESATIVADO holds in the model; the flag is
          // taken from the model only on an update.
          Param(query, 1).SetAsBoolean(false);
          Param(query, 2).SetAsInteger(model.T04_NUMGRUPO);
          Param(query, 3).SetAsString(model.T04_NOMEMATERIAL.toStdString());
          Param(query, 4).SetAsString(model.T04_UNIDADE.toStdString());
          Param(query, 5).SetAsString(model.T04_LOCAL.toStdString());
          Param(query, 6).SetAsString(model.T04_CODBARRA.toStdString());
          Param(query, 7).SetAsString(model.T04_NUMORIGINAL.toStdString());
          Param(query, 8).SetAsFloat(model.T04_PESO);
          Param(query, 9).SetAsString(model.T04_NCM.toStdString());
          Param(query, 10).SetAsFloat(model.T04_ESTQMINIMO);
          Param(query, 11).SetAsFloat(model.T04_ESTQIDEAL);
          Param(query, 12).SetAsFloat(model.T04_CUSTO);
          Param(query, 13).SetAsString(model.T04_OBS.toStdString());
          Param(query, 14).SetAsString(model.T04_FOTO.toStdString());
          // The current stock starts at zero and is not taken from the model.
          Param(query, 15).SetAsFloat(0);
        }
        // Runs whichever statement was prepared above. The number of an inserted material is not
        // read back, so OBJ_MODEL still holds 0 and another Gravar on it would insert a second
        // row.
        query.ExecSQL();
      },
      "Gravação realizada com sucesso.", kErroGravacao);
}

bool TContrT04_MATE::Excluir() {
  const int number = OBJ_MODEL.T04_NUMMATERIAL;
  // The join to T17_ENT1 is there for its exclusion date: an entry that was itself deleted no
  // longer holds the material. One live entry is enough to refuse, and the exits are then not
  // consulted.
  if (UsedBy({"Select T18_NumMaterial   ", "From T17_ENT1, T18_ENT2  ", "Where ",
              "T17_NumEntrada  = T18_NumEntrada and ", "T17_Exclusao is null and ",
              "T18_NumMaterial = :p00   "},
             number)) {
    MSG_MENSAGEM = "Este material foi utilizado no cadastro de entradas.\rPor este motivo ele não pode ser "
                   "excluído.";
    return false;
  }
  // Same rule for exits: if material 12 appears only in exits whose T19_Exclusao is filled, this
  // finds nothing and the deletion goes on.
  if (UsedBy({"Select T20_NumMaterial  ", "From T19_SAI1, T20_SAI2 ", "Where ",
              "T19_NumSaida    = T20_NumSaida and ", "T19_Exclusao is null and ",
              "T20_NumMaterial = :p00   "},
             number)) {
    MSG_MENSAGEM = "Este material foi utilizado no cadastro de saídas.\rPor este motivo ele não pode ser "
                   "excluído.";
    return false;
  }
  // Reached only when both use tests found nothing. The row stays in T04_MATE, so old entries and
  // exits can still refer to it, while the filled T04_Exclusao takes it out of the duplicate tests
  // and frees its name and codes.
  return SoftDelete(
      {"Update T04_MATE ", "Set   ", "T04_Exclusao    = :p00 ", "Where ", "T04_NumMaterial = :p01 "}, number,
      MSG_MENSAGEM);
}

} // namespace quendor
