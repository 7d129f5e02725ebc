// The three look-ups of TContrT04_MATE by which the item fields of the movement documents find one live,
// active material.

#include "app/core/data_module.h"
#include "app/core/register_text.h"
#include "app/core/scratch_query.h"
#include "app/registers/material_controller.h"

#include <initializer_list>
#include <string>

namespace quendor {
namespace {

// Decodes the engine's text as UTF-8, which is how fromStdString reads it.
QString FieldText(qorvan::TQORVANQuery& query, const char* name) {
  return QString::fromStdString(query.FieldByName(name).AsString());
}

// What a look-up by bar code or original number takes from its row.
void CopyFoundByCode(qorvan::TQORVANQuery& query, TModelT04_MATE& model) {
  // The minimum stock is not taken here, so the model keeps the one it had; PesquisarNumMaterial
  // does copy it.
  model.T04_NUMMATERIAL = query.FieldByName("T04_NumMaterial").AsInteger();
  model.T04_NOMEMATERIAL = FieldText(query, "T04_NomeMaterial");
  model.T04_CUSTO = query.FieldByName("T04_Custo").AsFloat();
  model.T04_ESTQATUAL = query.FieldByName("T04_EstqAtual").AsFloat();
  model.T04_UNIDADE = FieldText(query, "T04_Unidade");
}

// Runs `lines` on Query1 with `setKey` setting :p00; on a row, `copy` takes it into the model. False
// with `notFound`, or with `failure` and the engine's message, otherwise.
template <class TSetKey, class TCopy>
bool LookUp(QString& message, std::initializer_list<std::string> lines, TSetKey setKey, TCopy copy,
            const char* notFound, const char* failure) {
  // The block also covers setting the key and copying the row, so an exception there becomes a
  // message too. One thrown midway through copy leaves the model partly filled: read the model
  // only after true.
  try {
    qorvan::TQORVANQuery& query = DM().Query1();
    FillQuery(query, lines);
    // Only parameter 0 is set, so each statement passed in must have :p00 as its single parameter.
    setKey(Param(query, 0));
    query.Open();
    // At the end straight after Open means that no row matched. The model is then untouched and
    // still holds whatever an earlier look-up put there.
    if (query.Eof()) {
      message = QString::fromUtf8(notFound);
      return false;
    }
    // Takes the first row only; the statements have no order, so with several matches none is
    // preferred. The message is not cleared on success and may be an old one.
    copy(query);
    return true;
  } catch (const std::exception& error) {
    message = QString::fromUtf8(failure) + QString::fromUtf8(error.what());
    return false;
  }
}

} // namespace

// Compares for equality after trimming, so " 789 " is looked up as "789" and part of a code finds
// nothing.
bool TContrT04_MATE::PesquisarCodBarras(const QString& vCodBarras) {
  return LookUp(
      MSG_MENSAGEM,
      {"Select T04_NumMaterial, T04_NomeMaterial, T04_Custo, T04_EstqAtual, ",
       "       T04_EstqMinimo , T04_Unidade ", "From T04_MATE ", "Where ", "T04_Exclusao is Null and ",
       "T04_Desativado = 0   and ", "T04_CodBarra   = :p00    "},
      [&](qorvan::TQORVANParam& key) { key.SetAsString(TrimControl(vCodBarras).toStdString()); },
      [this](qorvan::TQORVANQuery& query) { CopyFoundByCode(query, OBJ_MODEL); },
      "Código de barras do material inexistente ou desativado.",
      "Ocorreu um erro na consulta ao código de barras do material.\rMensagem de erro original: ");
}

// Differs from the bar code search in passing the text untrimmed: a blank typed before or after
// the number is part of the key.
bool TContrT04_MATE::PesquisarNumOriginal(const QString& vNumOriginal) {
  return LookUp(
      MSG_MENSAGEM,
      {"Select T04_NumMaterial, T04_NomeMaterial, T04_Custo, T04_EstqAtual, ",
       "       T04_EstqMinimo , T04_Unidade ", "From T04_MATE ", "Where ", "T04_Exclusao is Null  and ",
       "T04_Desativado  = 0   and ", "T04_NumOriginal = :p00    "},
      [&](qorvan::TQORVANParam& key) { key.SetAsString(vNumOriginal.toStdString()); },
      [this](qorvan::TQORVANQuery& query) { CopyFoundByCode(query, OBJ_MODEL); },
      "Número original do material inexistente ou desativado.",
      "Ocorreu um erro na consulta ao número original do material.\rMensagem de erro original: ");
}

// The number is neither selected nor written to OBJ_MODEL, as the caller already has it; a caller
// that reads T04_NUMMATERIAL afterwards must set it itself.
bool TContrT04_MATE::PesquisarNumMaterial(int vNumMaterial) {
  return LookUp(
      MSG_MENSAGEM,
      {"Select T04_NomeMaterial, T04_Custo, T04_EstqAtual, T04_EstqMinimo, T04_Unidade ", "From T04_MATE ",
       "Where ", "T04_NumMaterial = :p00  and ", "T04_Desativado  = False and ",
       "T04_Exclusao   is Null      "},
      [&](qorvan::TQORVANParam& key) { key.SetAsInteger(vNumMaterial); },
      [this](qorvan::TQORVANQuery& query) {
        OBJ_MODEL.T04_NOMEMATERIAL = FieldText(query, "T04_NomeMaterial");
        OBJ_MODEL.T04_CUSTO = query.FieldByName("T04_Custo").AsFloat();
        OBJ_MODEL.T04_ESTQATUAL = query.FieldByName("T04_EstqAtual").AsFloat();
        OBJ_MODEL.T04_ESTQMINIMO = query.FieldByName("T04_EstqMinimo").AsFloat();
        OBJ_MODEL.T04_UNIDADE = FieldText(query, "T04_Unidade");
      },
      "Número do material inexistente ou desativado.",
      "Ocorreu um erro na consulta ao número do material.\rMensagem de erro original: ");
}

} // namespace quendor
