// Second-process commands for the requisition and issue tests: another copy of the program on the same
// data folder, with a data module of its own and the real controller. Answers "ok ..." or
// "error <message>".

#include "app/core/data_module.h"
#include "app/movements/issue_controller.h"
#include "app/movements/item_list.h"
#include "engine/components/engine_instance.h"
#include "tests/app/movements/child_document_steps.h"
#include "tests/support/child_commands.h"

#include <memory>
#include <string>
#include <vector>

namespace qorvan::test {
namespace child_issues {

std::unique_ptr<quendor::TDM> dm;

// iss_open FOLDER RETRIES WAIT: the data module on FOLDER, with the engine's transaction lock tried
// RETRIES times WAIT ms apart.
const ChildCommand open_command("iss_open", [](const std::vector<std::string>& args) {
  if (!qorvan::EngineInitialized())
    qorvan::Initialize();
  qorvan::TQORVANEngineInstance& engine = qorvan::EngineInstance();
  const auto retries = static_cast<uint16_t>(std::stoi(args.at(1)));
  const auto wait = static_cast<uint16_t>(std::stoi(args.at(2)));
  for (auto setting : {TQORVANEngineInstance::lsReadRetries, TQORVANEngineInstance::lsWriteRetries,
                       TQORVANEngineInstance::lsTransRetries})
    engine.SetLockSetting(setting, retries);
  for (auto setting : {TQORVANEngineInstance::lsReadWait, TQORVANEngineInstance::lsWriteWait,
                       TQORVANEngineInstance::lsTransWait})
    engine.SetLockSetting(setting, wait);
  dm = std::make_unique<quendor::TDM>(args.at(0));
  dm->OpenDataFolder();
  return std::string("ok");
});

// iss_post TAG MATERIAL QTY COUNT: COUNT new issues of one item (QTY of MATERIAL), T19_Obs1 TAG;
// answers "ok <saved> <failed>".
const ChildCommand post_command("iss_post", [](const std::vector<std::string>& args) {
  quendor::TContrT19_SAID controller;
  platform::TMemTable items;
  quendor::CreateItemList(items);
  const double qtd = std::stod(args.at(2));
  quendor::AppendItem(items, {.NumMaterial = std::stoi(args.at(1)), .Qtd = qtd, .Valor = 1, .Total = qtd});
  int saved = 0, failed = 0;
  for (int i = 0, count = std::stoi(args.at(3)); i < count; ++i) {
    controller.OBJ_MODEL.T19_NUMSAIDA = 0;
    controller.OBJ_MODEL.T19_SAIDA = true;
    controller.OBJ_MODEL.T19_NUMCC = 1;
    controller.OBJ_MODEL.T19_NUMFUNC = 1;
    controller.OBJ_MODEL.T19_OBS1 = QString::fromStdString(args.at(0));
    (controller.Gravar(items) ? saved : failed)++;
  }
  return "ok " + std::to_string(saved) + " " + std::to_string(failed);
});

// iss_delete NUMBER ISSUE(0|1), iss_convert NUMBER CC, iss_undo NUMBER: the controller's operation on
// that document; answers "ok true|false <message>".
const ChildCommand delete_command("iss_delete", [](const std::vector<std::string>& args) {
  quendor::TContrT19_SAID controller;
  controller.OBJ_MODEL.T19_NUMSAIDA = std::stoi(args.at(0));
  controller.OBJ_MODEL.T19_SAIDA = args.at(1) == "1";
  return WriteAnswer(controller.Excluir(), controller);
});

const ChildCommand convert_command("iss_convert", [](const std::vector<std::string>& args) {
  quendor::TContrT19_SAID controller;
  controller.OBJ_MODEL.T19_NUMSAIDA = std::stoi(args.at(0));
  controller.OBJ_MODEL.T19_NUMCC = std::stoi(args.at(1));
  return WriteAnswer(controller.Converte(), controller);
});

const ChildCommand undo_command("iss_undo", [](const std::vector<std::string>& args) {
  quendor::TContrT19_SAID controller;
  controller.OBJ_MODEL.T19_NUMSAIDA = std::stoi(args.at(0));
  return WriteAnswer(controller.DesfazConversao(), controller);
});

// iss_issue NF MATERIAL QTY: a new issue with that document number and one item.
const ChildCommand issue_command("iss_issue", [](const std::vector<std::string>& args) {
  quendor::TContrT19_SAID controller;
  controller.OBJ_MODEL.T19_SAIDA = true;
  controller.OBJ_MODEL.T19_NUMCC = 1;
  controller.OBJ_MODEL.T19_NUMFUNC = 1;
  controller.OBJ_MODEL.T19_NF = QString::fromStdString(args.at(0));
  platform::TMemTable items;
  quendor::CreateItemList(items);
  const double qtd = std::stod(args.at(2));
  quendor::AppendItem(items, {.NumMaterial = std::stoi(args.at(1)), .Qtd = qtd, .Valor = 1, .Total = qtd});
  return WriteAnswer(controller.Gravar(items), controller);
});

// iss_close: the data module goes and the engine ends, before the program's exit.
const ChildCommand close_command("iss_close", [](const std::vector<std::string>&) {
  dm.reset();
  if (qorvan::EngineInitialized())
    qorvan::Finalize();
  return std::string("ok");
});

} // namespace child_issues
} // namespace qorvan::test
