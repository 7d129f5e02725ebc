// Second-process commands for the requisition tests: another copy of the program (opened with iss_open
// of child_issues.cpp) changing or converting a requisition as its alteration and conversion tabs do:
// the tab reads the requisition first and writes what it read later. Answers "ok ..." or
// "error <message>".

#include "app/core/data_module.h"
#include "app/core/scratch_query.h"
#include "app/movements/issue_controller.h"
#include "app/movements/item_list.h"
#include "platform/data/mem_table.h"
#include "tests/app/movements/child_document_steps.h"
#include "tests/support/child_commands.h"

#include <memory>
#include <string>
#include <vector>

namespace qorvan::test {
namespace child_requisitions {

// The items of the requisition the conversion tab shows, as req_read loaded them.
std::unique_ptr<platform::TMemTable> shown;

// req_read NUMBER: the conversion tab lists requisition NUMBER and loads its items.
const ChildCommand read_command("req_read", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    shown = ReadShownRows({"Select T20_NumMaterial, T20_Qtd From T20_SAI2 Where T20_NumSaida = :p00"},
                          std::stoi(args.at(0)));
    return "ok " + std::to_string(shown->RecordCount());
  });
});

// req_convert NUMBER CC: converts requisition NUMBER with the items req_read loaded.
const ChildCommand convert_command("req_convert", [](const std::vector<std::string>& args) {
  quendor::TContrT19_SAID controller;
  controller.OBJ_MODEL.T19_NUMSAIDA = std::stoi(args.at(0));
  controller.OBJ_MODEL.T19_NUMCC = std::stoi(args.at(1));
  controller.OBJ_MODEL.T19_NF = "CONV";
  return WriteAnswer(controller.Converte(*shown), controller);
});

// req_change NUMBER MATERIAL QTY: the alteration tab saves requisition NUMBER with one item, QTY of
// MATERIAL, in place of the list it had.
const ChildCommand change_command("req_change", [](const std::vector<std::string>& args) {
  quendor::TContrT19_SAID controller;
  quendor::TModelT19_SAID& model = controller.OBJ_MODEL;
  model.T19_NUMSAIDA = std::stoi(args.at(0));
  model.T19_NUMCC = -1;
  model.T19_NUMFUNC = 1;
  model.T19_DATAREQUIS = "15/03/2024";
  model.T19_OBS1 = "ALTERADA";
  model.T19_SAIDA = false;
  platform::TMemTable items;
  quendor::CreateItemList(items);
  const double qtd = std::stod(args.at(2));
  quendor::AppendItem(items, {.NumMaterial = std::stoi(args.at(1)), .Qtd = qtd, .Valor = 1, .Total = qtd});
  return WriteAnswer(controller.Gravar(items), controller);
});

} // namespace child_requisitions
} // namespace qorvan::test
