#pragma once

// The three simple registers (material groups, employees, cost centres) are one model, one controller
// and three tab forms; what tells them apart is data, held here per register: the table's columns, the
// statements line by line (each string is one line of the query's text, in order), the messages and the
// texts and sizes of the forms. The controller (simple_register_controller.h) and the forms
// (simple_register_forms.h) read nothing else. Immutable values, created on first use; any thread.

#include "platform/ui/message_box.h"

#include <QString>
#include <string>
#include <vector>

namespace quendor {

// One row of a simple register as the controller works on it: number 0 is a row not stored yet; the
// name is what the user typed, untrimmed.
struct TSimpleRow {
  int Number = 0;
  QString Name;
  bool Deactivated = false;
};

struct TSimpleRegister {
  // Columns of the rows the lists return.
  std::string KeyColumn;
  std::string NameColumn;
  std::string FlagColumn;

  // Rows of this name that are live, :p00 the name; on an alteration DuplicateOtherRow follows, :p01
  // the row's own number, so a row keeps its own name.
  std::vector<std::string> DuplicateTest;
  std::string DuplicateOtherRow;
  // Insert of a new row and update of a stored one. NameFirst says where the name goes: :p00 then the
  // flag :p01 when true, the other way round when false; the update's number is :p02.
  std::vector<std::string> Insert;
  std::vector<std::string> Update;
  bool NameFirst = true;
  // Live rows of other tables that use the row, :p00 its number.
  std::vector<std::string> UseTest;
  // The soft delete: :p00 the exclusion date, :p01 the number.
  std::vector<std::string> Exclusion;
  // The lists of the alteration and exclusion screens, :p00 the "contains" pattern.
  std::vector<std::string> AlterationList;
  std::vector<std::string> ExclusionList;

  QString EmptyNameMessage;
  QString DuplicateMessage;
  // The refusal of an exclusion: InUseHead, then (when InUseNamesUser) the first column of the first
  // row the use test found, then InUseTail.
  QString InUseHead;
  bool InUseNamesUser = false;
  QString InUseTail;

  // The forms.
  QString NameLabel;
  int NameLength = 0;
  QString AlterationFilterLabel;
  QString ExclusionFilterLabel;
  QString AlterationGridTitle;
  QString ExclusionGridTitle;
  platform::TDialogType ExclusionConfirmType = platform::TDialogType::Confirmation;
};

// T06_GRUP, the material groups.
const TSimpleRegister& GroupsRegister();
// T16_FUNC, the employees.
const TSimpleRegister& EmployeesRegister();
// T07_CC, the cost centres.
const TSimpleRegister& CostCentresRegister();

} // namespace quendor
