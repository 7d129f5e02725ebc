/*
 * Checks and stores a kit, one header row in T11_KIT1 with its material rows in T12_KIT2. Validar
 * tests either the item being added or the header; for the header it goes on to
 * TSimpleRegisterCore, which Excluir uses too, both working from the statements and texts of
 * KitsRegister. Gravar takes its header statements from the same register but writes the items
 * itself, within the same write. Callers fill OBJ_MODEL first and read MSG_MENSAGEM afterwards.
 */
#include "app/registers/kit_controller.h"

#include "app/core/register_text.h"
#include "app/core/register_write.h"
#include "app/core/scratch_query.h"
#include "app/movements/document_write.h"
#include "app/movements/item_list.h"
#include "app/registers/kit_register.h"
#include "app/registers/simple_register_controller.h"

namespace quendor {

const QString TContrT11_KITS::kDetalhe = QStringLiteral("DETALHE");

bool TContrT11_KITS::Validar(const QString& vOperacao) {
  // The item check returns before any header test, so items can be added while the kit still has
  // no name.
  if (vOperacao == kDetalhe) {
    if (OBJ_MODEL.F12_NUMMATERIAL == 0) {
      MSG_MENSAGEM = "O nome do material precisa ser informado.";
      MSG_FOCO = kFocoMaterial;
      return false;
    }
    if (OBJ_MODEL.F12_QTD <= 0) {
      MSG_MENSAGEM = "A quantidade informada não é válida.";
      MSG_FOCO = kFocoQtd;
      return false;
    }
    return true;
  }
  if (TrimControl(OBJ_MODEL.F11_NOMEKIT).isEmpty()) {
    MSG_MENSAGEM = KitsRegister().EmptyNameMessage;
    MSG_FOCO = kFocoNome;
    return false;
  }
  TSimpleRegisterCore header(KitsRegister());
  const bool valid = header.Validar(vOperacao, {OBJ_MODEL.F11_NUMKIT, OBJ_MODEL.F11_NOMEKIT, false});
  MSG_MENSAGEM = header.MSG_MENSAGEM;
  return valid;
}

bool TContrT11_KITS::Gravar(platform::TDataSet& vMemTable) {
  const TSimpleRegister& reg = KitsRegister();
  // Taken before the write, because the insert branch overwrites F11_NUMKIT and the step after the
  // write must still know that the kit was new.
  const bool isNew = OBJ_MODEL.F11_NUMKIT == 0;
  const bool saved = RegisterWrite(
      MSG_MENSAGEM,
      [&](qorvan::TQORVANQuery& query) {
        if (!isNew) {
          FillQuery(query, reg.Update);
          Param(query, 0).SetAsString(OBJ_MODEL.F11_NOMEKIT.toStdString());
          Param(query, 1).SetAsBoolean(OBJ_MODEL.F11_DESATIVADO);
          Param(query, 2).SetAsInteger(OBJ_MODEL.F11_NUMKIT);
          query.ExecSQL();
          // The previous items go for good; the list below is the kit's whole composition.
          FillQuery(query, {"Delete From T12_KIT2 ", "Where ", "T12_NumKit    = :p00 "});
          Param(query, 0).SetAsInteger(OBJ_MODEL.F11_NUMKIT);
          query.ExecSQL();
        } else {
          FillQuery(query, reg.Insert);
          Param(query, 0).SetAsString(OBJ_MODEL.F11_NOMEKIT.toStdString());
          Param(query, 1).SetAsBoolean(false);
          query.ExecSQL();
          // Has to come before the item loop, which binds this number: a new kit stored as 57
          // gives its rows T12_NumKit 57, and if one of those inserts fails the model goes from 57
          // back to 0.
          OBJ_MODEL.F11_NUMKIT = ReadLastNumber(query, "T11_KIT1");
        }
        // An empty list runs no insert, so the kit is then stored as a header alone.
        for (vMemTable.First(); !vMemTable.Eof(); vMemTable.Next()) {
          FillQuery(query, {"Insert into T12_KIT2 ", "( T12_NumKit , T12_NumMaterial, T12_Qtd ) ", "Values ",
                            "( :p00 , :p01 , :p02 ) "});
          Param(query, 0).SetAsInteger(OBJ_MODEL.F11_NUMKIT);
          Param(query, 1).SetAsInteger(vMemTable.FieldByName(kMemNumMaterial).AsInteger());
          Param(query, 2).SetAsFloat(vMemTable.FieldByName(kMemQtd).AsFloat());
          query.ExecSQL();
        }
      },
      "Gravação realizada com sucesso.", kErroGravacao);
  // The header was rolled back with its number: a retry must insert it again.
  if (!saved && isNew)
    OBJ_MODEL.F11_NUMKIT = 0;
  return saved;
}

bool TContrT11_KITS::Excluir() {
  TSimpleRegisterCore header(KitsRegister());
  const bool done = header.Excluir(OBJ_MODEL.F11_NUMKIT);
  MSG_MENSAGEM = header.MSG_MENSAGEM;
  return done;
}

} // namespace quendor
