/*
 * Checks, stores and soft-deletes suppliers from the fields of OBJ_MODEL. Validar tests the name,
 * then the CNPJ, then looks for live rows with the same name and the same CNPJ; MSG_FOCO tells the
 * caller which input is concerned, or that the refusal is the duplicate-name question. Gravar
 * picks insert or update by the number and repeats none of those checks. Excluir needs just the
 * number and refuses while a live T17_ENT1 row refers to it.
 */
#include "app/registers/supplier_controller.h"

#include "app/core/data_module.h"
#include "app/core/register_text.h"
#include "app/core/register_write.h"
#include "app/core/scratch_query.h"
#include "app/core/shared_routines.h"
#include "app/core/soft_delete.h"

#include <string>

namespace quendor {

namespace {

// The columns the insert and the update bind at the same positions, :p02 to :p18.
void SetCommonColumns(qorvan::TQORVANQuery& query, const TModelT08_FORN& m) {
  // Positions 0 and 1 are left to the caller because the insert binds name then flag and the
  // update flag then name. From 2 on, this order must match both statements; position 5, for one,
  // is the column T08_CNPJ2.
  Param(query, 2).SetAsString(m.T08_FAX.toStdString());
  Param(query, 3).SetAsString(m.T08_RAZAOSOCIAL.toStdString());
  Param(query, 4).SetAsString(m.T08_SITE.toStdString());
  Param(query, 5).SetAsString(m.T08_CNPJ.toStdString());
  Param(query, 6).SetAsString(m.T08_INSCRICAO.toStdString());
  Param(query, 7).SetAsString(m.T08_ENDERECO.toStdString());
  Param(query, 8).SetAsString(m.T08_BAIRRO.toStdString());
  Param(query, 9).SetAsString(m.T08_CIDADE.toStdString());
  Param(query, 10).SetAsString(m.T08_ESTADO.toStdString());
  Param(query, 11).SetAsString(m.T08_CEP.toStdString());
  Param(query, 12).SetAsString(m.T08_INTERNET.toStdString());
  Param(query, 13).SetAsString(m.T08_OBS1.toStdString());
  Param(query, 14).SetAsString(m.T08_OBS2.toStdString());
  Param(query, 15).SetAsString(m.T08_TELEFONE1.toStdString());
  Param(query, 16).SetAsString(m.T08_TELEFONE2.toStdString());
  Param(query, 17).SetAsString(m.T08_CONTATO.toStdString());
  Param(query, 18).SetAsString(m.T08_PONTOREFER.toStdString());
}

} // namespace

bool TContrT08_FORN::Validar(const QString& vOperacao) {
  TModelT08_FORN& model = OBJ_MODEL;
  // Gravar puts the number through the same call, so the duplicate check below compares the form
  // that gets stored.
  model.T08_CNPJ = FormatCpfCnpj(model.T08_CNPJ);
  if (TrimControl(model.T08_FORNECEDOR).isEmpty()) {
    MSG_MENSAGEM = "O nome do fornecedor precisa ser informado.";
    MSG_FOCO = kFocoNome;
    return false;
  }
  // A CNPJ of blanks counts as not given: it is neither validated nor looked up.
  const QString cnpj = TrimControl(model.T08_CNPJ);
  if (!cnpj.isEmpty() && !IsValidCnpj(cnpj)) {
    MSG_MENSAGEM = "O CNPJ informado não é válido.";
    MSG_FOCO = kFocoCnpj;
    return false;
  }

  const bool change = vOperacao == kAlteracao;
  bool result = true;
  // Set before the query so that a database error points at the name and is not taken for the
  // duplicate question.
  MSG_FOCO = kFocoNome;
  try {
    qorvan::TQORVANQuery& query = DM().Query1();
    FillQuery(query, {"Select T08_NumFornec ", "From T08_FORN ", "Where ", "T08_Exclusao is null and ",
                      "T08_Fornecedor = :p0     "});
    // Leaves the supplier's own row out: altering supplier 12 adds "T08_NumFornec <> 12", so
    // keeping its name is no duplicate.
    if (change)
      query.SQL().Add("and T08_NumFornec <> :p1 ");
    Param(query, 0).SetAsString(model.T08_FORNECEDOR.toStdString());
    if (change)
      Param(query, 1).SetAsInteger(model.T08_NUMFORNEC);
    query.Open();
    if (!query.Eof()) {
      MSG_MENSAGEM = "Um fornecedor com este nome já foi cadastrado anteriormente.\rDeseja prosseguir com o "
                     "cadastramento ?";
      MSG_FOCO = kFocoNomeDuplicado;
      // No return here, because a repeated name is a question the user may answer with Yes, while
      // a repeated CNPJ is a refusal. The CNPJ check must still run and may replace this outcome.
      result = false;
    }
  } catch (const std::exception& error) {
    MSG_MENSAGEM = DatabaseAccessMessage(error);
    result = false;
  }
  // With no CNPJ to look up, the result of the name check is final.
  if (cnpj.isEmpty())
    return result;

  // Reuses Query1, so anything needed from the name query must have been read by now.
  try {
    qorvan::TQORVANQuery& query = DM().Query1();
    FillQuery(query, {"Select T08_Fornecedor, T08_CNPJ2 ", "From T08_FORN ", "Where ",
                      "T08_Exclusao is null ", "and T08_CNPJ2 = :pCNPJ "});
    if (change)
      query.SQL().Add("and T08_NumFornec <> :pForn ");
    query.ParamByName("pCNPJ").SetAsString(model.T08_CNPJ.toStdString());
    if (change)
      query.ParamByName("pForn").SetAsInteger(model.T08_NUMFORNEC);
    query.Open();
    if (!query.Eof()) {
      MSG_MENSAGEM = "O CNPJ informado já foi cadastrado para o fornecedor \r" +
                     QString::fromStdString(query.FieldByName("T08_Fornecedor").AsString()) + "\r" +
                     "A gravação dos dados não pode ser efetuada.";
      // Overrides a pending duplicate-name question: when both name and CNPJ are taken, the caller
      // gets the CNPJ message and focus, so a Yes cannot lead past it.
      MSG_FOCO = kFocoCnpj;
      result = false;
    }
  } catch (const std::exception& error) {
    MSG_MENSAGEM = DatabaseAccessMessage(error);
    result = false;
    // A failed check must not be answered as the duplicate-name question: Yes would save past it.
    if (MSG_FOCO == kFocoNomeDuplicado)
      MSG_FOCO = kFocoNome;
  }
  // False with kFocoNomeDuplicado means that the repeated name is the sole objection; a false with
  // another focus is a refusal or an error.
  return result;
}

bool TContrT08_FORN::Gravar() {
  TModelT08_FORN& model = OBJ_MODEL;
  // Repeated here so that a model filled anew for saving is stored in the same form Validar
  // compared.
  model.T08_CNPJ = FormatCpfCnpj(model.T08_CNPJ);
  return RegisterWrite(
      MSG_MENSAGEM,
      [&](qorvan::TQORVANQuery& query) {
        // Number 0 means a supplier not stored yet; any other number updates that row.
        if (model.T08_NUMFORNEC != 0) {
          FillQuery(query, {"Update T08_FORN", "Set   ",
                            "T08_DESATIVADO  = :p00 , T08_FORNECEDOR = :p01 , T08_FAX     = :p02 , ",
                            "T08_RAZAOSOCIAL = :p03 , T08_SITE       = :p04 , T08_CNPJ2   = :p05 , ",
                            "T08_INSCRICAO   = :p06 , T08_ENDERECO   = :p07 , T08_BAIRRO  = :p08 , ",
                            "T08_CIDADE      = :p09 , T08_ESTADO     = :p10 , T08_CEP     = :p11 , ",
                            "T08_INTERNET    = :p12 , T08_OBS1       = :p13 , T08_OBS2    = :p14 , ",
                            "T08_TELEFONE1   = :p15 , T08_TELEFONE2  = :p16 , T08_CONTATO = :p17 , ",
                            "T08_PONTOREFER  = :p18 ", "Where ", "T08_NUMFORNEC   = :p19 "});
          // The update takes the flag first and the name second, the reverse of the insert below.
          Param(query, 0).SetAsBoolean(model.T08_DESATIVADO);
          Param(query, 1).SetAsString(model.T08_FORNECEDOR.toStdString());
          SetCommonColumns(query, model);
          // Position 19 exists in the update alone, as the key of its where clause.
          Param(query, 19).SetAsInteger(model.T08_NUMFORNEC);
        } else {
          FillQuery(query, {"Insert into T08_FORN ", "( T08_FORNECEDOR  , T08_DESATIVADO , T08_FAX        , ",
                            "  T08_RAZAOSOCIAL , T08_SITE       , T08_CNPJ2      , ",
                            "  T08_INSCRICAO   , T08_ENDERECO   , T08_BAIRRO     , ",
                            "  T08_CIDADE      , T08_ESTADO     , T08_CEP        , ",
                            "  T08_INTERNET    , T08_OBS1       , T08_OBS2       , ",
                            "  T08_TELEFONE1   , T08_TELEFONE2  , T08_CONTATO    , ", "  T08_PONTOREFER )",
                            "Values ", "( :p00 , :p01 , :p02 , :p03 , :p04 , :p05 , :p06 , ",
                            "  :p07 , :p08 , :p09 , :p10 , :p11 , :p12 , :p13 , ",
                            "  :p14 , :p15 , :p16 , :p17 , :p18 ) "});
          Param(query, 0).SetAsString(model.T08_FORNECEDOR.toStdString());
          // A new supplier is never born deactivated.
          Param(query, 1).SetAsBoolean(false);
          SetCommonColumns(query, model);
        }
        query.ExecSQL();
      },
      "Gravação realizada com sucesso.", kErroGravacao);
}

bool TContrT08_FORN::Excluir() {
  const int number = OBJ_MODEL.T08_NUMFORNEC;
  // Tested before the soft delete, so a supplier with live entries keeps its row unchanged.
  if (UsedBy({"Select T17_NumFornec ", "From T17_ENT1        ", "Where ", "T17_Exclusao is null and ",
              "T17_NumFornec = :p00 "},
             number)) {
    MSG_MENSAGEM =
        "Este fornecedor foi utilizado no cadastro de entradas.\rPor este motivo ele não pode ser excluído.";
    return false;
  }
  // SoftDelete binds by position, so the date must stay the first parameter and the number the
  // second.
  return SoftDelete(
      {"Update T08_FORN ", "Set   ", "T08_Exclusao   = :p00 ", "Where ", "T08_NumFornec  = :p01 "}, number,
      MSG_MENSAGEM);
}

} // namespace quendor
