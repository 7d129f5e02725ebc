#pragma once

// The tab forms of the employees (T16_FUNC): inclusion TForm110, alteration TForm112 and
// exclusion TForm114, the simple register's forms (simple_register_forms.h) over its description.
// UI thread only.

#include "app/registers/simple_register_forms.h"

namespace quendor {

class TForm110 : public TSimpleInclusionForm {
  Q_OBJECT
public:
  explicit TForm110(QWidget* parent = nullptr) : TSimpleInclusionForm(EmployeesRegister(), parent) {
    setObjectName("Form110");
  }
};

class TForm112 : public TSimpleAlterationForm {
  Q_OBJECT
public:
  explicit TForm112(QWidget* parent = nullptr) : TSimpleAlterationForm(EmployeesRegister(), parent) {
    setObjectName("Form112");
  }
};

class TForm114 : public TSimpleExclusionForm {
  Q_OBJECT
public:
  explicit TForm114(QWidget* parent = nullptr) : TSimpleExclusionForm(EmployeesRegister(), parent) {
    setObjectName("Form114");
  }
};

} // namespace quendor
