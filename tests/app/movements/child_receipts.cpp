// Second-process commands for the order tests: another copy of the program (opened with iss_open of
// child_issues.cpp) changing or converting an order as its alteration and conversion tabs do: the tab
// reads the order's items first and writes later. Answers "ok ..." or "error <message>".

#include "app/core/data_module.h"
#include "app/core/scratch_query.h"
#include "app/movements/item_list.h"
#include "app/movements/receipt_controller.h"
#include "platform/data/mem_table.h"
#include "tests/app/movements/child_document_steps.h"
#include "tests/support/child_commands.h"

#include <memory>
#include <string>
#include <vector>

namespace qorvan::test {
namespace child_receipts {

// The items of the order the conversion tab shows, as rec_read loaded them.
std::unique_ptr<platform::TMemTable> shown;

// rec_read NUMBER: the conversion tab lists order NUMBER and loads its items.
const ChildCommand read_command("rec_read", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    shown = ReadShownRows({"Select T18_NumMaterial, T18_Qtd From T18_ENT2 Where T18_NumEntrada = :p00"},
                          std::stoi(args.at(0)));
    return "ok " + std::to_string(shown->RecordCount());
  });
});

// rec_convert NUMBER: converts order NUMBER with the items rec_read loaded.
const ChildCommand convert_command("rec_convert", [](const std::vector<std::string>& args) {
  quendor::TContrT17_ENTR controller;
  controller.OBJ_MODEL.T17_NUMENTRADA = std::stoi(args.at(0));
  controller.OBJ_MODEL.T17_NF = "CONV";
  return WriteAnswer(controller.Converte(*shown, false), controller);
});

// rec_change NUMBER MATERIAL QTY: the alteration tab saves order NUMBER with one item, QTY of
// MATERIAL, in place of the list it had.
const ChildCommand change_command("rec_change", [](const std::vector<std::string>& args) {
  quendor::TContrT17_ENTR controller;
  quendor::TModelT17_ENTR& model = controller.OBJ_MODEL;
  model.T17_NUMENTRADA = std::stoi(args.at(0));
  model.T17_NUMFORNEC = 1;
  model.T17_DATAPEDIDO = "15/03/2024";
  model.T17_OBS1 = "ALTERADO";
  model.T17_ENTRADA = false;
  platform::TMemTable items;
  quendor::CreateItemList(items);
  const double qtd = std::stod(args.at(2));
  quendor::AppendItem(items, {.NumMaterial = std::stoi(args.at(1)), .Qtd = qtd, .Valor = 1, .Total = qtd});
  return WriteAnswer(controller.Gravar(items, false), controller);
});

} // namespace child_receipts
} // namespace qorvan::test
