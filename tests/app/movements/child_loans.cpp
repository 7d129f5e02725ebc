// Second-process commands for the loan tests: another copy of the program (opened with iss_open of
// child_issues.cpp) returning or changing a loan as its return and alteration tabs do: the tab loads
// the loan's rows still out first and writes what it loaded later. Answers "ok ..." or
// "error <message>".

#include "app/core/data_module.h"
#include "app/core/scratch_query.h"
#include "app/movements/item_list.h"
#include "app/movements/loan_controller.h"
#include "app/movements/loan_items.h"
#include "platform/data/mem_table.h"
#include "platform/ui/date_convert.h"
#include "tests/app/movements/child_document_steps.h"
#include "tests/support/child_commands.h"

#include <QDate>
#include <memory>
#include <string>
#include <vector>

namespace qorvan::test {
namespace child_loans {

// The rows of the loan the tab shows, as loan_read loaded them.
std::unique_ptr<platform::TMemTable> shown;

// loan_read NUMBER: the tab opens loan NUMBER with its rows still out.
const ChildCommand read_command("loan_read", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    shown = ReadShownRows(quendor::LoanItemsStatement(true), std::stoi(args.at(0)));
    return "ok " + std::to_string(shown->RecordCount());
  });
});

// loan_return NUMBER: every row loan_read loaded is marked returned today and the return confirmed.
const ChildCommand return_command("loan_return", [](const std::vector<std::string>& args) {
  for (shown->First(); !shown->Eof(); shown->Next()) {
    shown->Edit();
    shown->FieldByName(quendor::kMemDevolucao).SetAsDateTime(platform::ToDateTime(QDate::currentDate()));
    shown->Post();
  }
  quendor::TContrT21_EMPR controller;
  controller.OBJ_MODEL.T21_NUMEMPREST = std::stoi(args.at(0));
  return WriteAnswer(controller.Devolver(*shown), controller);
});

// loan_change NUMBER MATERIAL QTY: the alteration tab adds QTY of MATERIAL to the rows loan_read loaded
// and saves the loan.
const ChildCommand change_command("loan_change", [](const std::vector<std::string>& args) {
  shown->Append();
  shown->FieldByName(quendor::kMemNumMaterial).SetAsInteger(std::stoi(args.at(1)));
  shown->FieldByName(quendor::kMemQtd).SetAsFloat(std::stod(args.at(2)));
  shown->FieldByName(quendor::kMemNumKit).SetAsInteger(0);
  shown->FieldByName(quendor::kMemQtdKit).SetAsInteger(0);
  shown->FieldByName(quendor::kMemSequencial).SetAsInteger(0);
  shown->Post();
  quendor::TContrT21_EMPR controller;
  quendor::TModelT21_EMPR& model = controller.OBJ_MODEL;
  model.T21_NUMEMPREST = std::stoi(args.at(0));
  model.T21_NUMFUNC = 1;
  model.T21_DATA = QDate(2024, 5, 10);
  return WriteAnswer(controller.Gravar(*shown), controller);
});

} // namespace child_loans
} // namespace qorvan::test
