/*
 * Runs the statements of a register's description, binding values by position, and turns the
 * outcome into MSG_MENSAGEM and a bool. Validar checks and Gravar writes; Gravar does not repeat
 * the checks, so the caller must honour a false from Validar. Excluir does its own use test before
 * the soft delete.
 */
#include "app/registers/simple_register_controller.h"

#include "app/core/data_module.h"
#include "app/core/register_text.h"
#include "app/core/register_write.h"
#include "app/core/scratch_query.h"
#include "app/core/soft_delete.h"

namespace quendor {
namespace {

// The name and the flag at the positions the register's statements give them.
void SetNameAndFlag(qorvan::TQORVANQuery& query, bool nameFirst, const QString& name, bool deactivated) {
  Param(query, nameFirst ? 0 : 1).SetAsString(name.toStdString());
  Param(query, nameFirst ? 1 : 0).SetAsBoolean(deactivated);
}

} // namespace

bool TSimpleRegisterCore::Validar(const QString& vOperacao, const TSimpleRow& row) {
  // Trimming serves this test alone; the duplicate test and the save use the name as typed.
  if (TrimControl(row.Name).isEmpty()) {
    MSG_MENSAGEM = Register_.EmptyNameMessage;
    return false;
  }
  try {
    const bool alteration = vOperacao == kAlteracao;
    // A copy, because the description is shared and const while an alteration adds a line.
    std::vector<std::string> lines = Register_.DuplicateTest;
    if (alteration)
      lines.push_back(Register_.DuplicateOtherRow);
    qorvan::TQORVANQuery& query = DM().Query1();
    FillQuery(query, lines);
    Param(query, 0).SetAsString(row.Name.toStdString());
    if (alteration)
      Param(query, 1).SetAsInteger(row.Number);
    query.Open();
    if (!query.Eof()) {
      MSG_MENSAGEM = Register_.DuplicateMessage;
      return false;
    }
    return true;
  } catch (const std::exception& error) {
    MSG_MENSAGEM = DatabaseAccessMessage(error);
    return false;
  }
}

bool TSimpleRegisterCore::Gravar(const TSimpleRow& row) {
  return RegisterWrite(
      MSG_MENSAGEM,
      [&](qorvan::TQORVANQuery& query) {
        if (row.Number != 0) {
          FillQuery(query, Register_.Update);
          SetNameAndFlag(query, Register_.NameFirst, row.Name, row.Deactivated);
          Param(query, 2).SetAsInteger(row.Number);
        } else {
          // A new row is never born deactivated.
          FillQuery(query, Register_.Insert);
          SetNameAndFlag(query, Register_.NameFirst, row.Name, false);
        }
        query.ExecSQL();
      },
      "Gravação realizada com sucesso.", kErroGravacao);
}

bool TSimpleRegisterCore::Excluir(int number) {
  // Outside a try block, so a failing use test raises to the caller instead of filling
  // MSG_MENSAGEM.
  qorvan::TQORVANQuery& use = DM().Query1();
  FillQuery(use, Register_.UseTest);
  Param(use, 0).SetAsInteger(number);
  use.Open();
  if (!use.Eof()) {
    MSG_MENSAGEM = Register_.InUseHead;
    if (Register_.InUseNamesUser)
      MSG_MENSAGEM += QString::fromStdString(use.Fields()[0].AsString());
    MSG_MENSAGEM += Register_.InUseTail;
    return false;
  }

  return SoftDelete(Register_.Exclusion, number, MSG_MENSAGEM);
}

void TSimpleRegisterCore::FillList(qorvan::TQORVANQuery& query, const std::vector<std::string>& lines,
                                   const QString& filter) {
  FillQuery(query, lines);
  // The filter "ca" binds "%ca%"; an empty one binds "%%", which matches any name that is not
  // null.
  Param(query, 0).SetAsString("%" + filter.toStdString() + "%");
}

} // namespace quendor
