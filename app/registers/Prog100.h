#pragma once

// The tab forms of the material groups (T06_GRUP): inclusion TForm100, alteration TForm102 and
// exclusion TForm104, the simple register's forms (simple_register_forms.h) over its description.
// UI thread only.

#include "app/registers/simple_register_forms.h"

namespace quendor {

class TForm100 : public TSimpleInclusionForm {
  Q_OBJECT
public:
  explicit TForm100(QWidget* parent = nullptr) : TSimpleInclusionForm(GroupsRegister(), parent) {
    setObjectName("Form100");
  }
};

class TForm102 : public TSimpleAlterationForm {
  Q_OBJECT
public:
  explicit TForm102(QWidget* parent = nullptr) : TSimpleAlterationForm(GroupsRegister(), parent) {
    setObjectName("Form102");
  }
};

class TForm104 : public TSimpleExclusionForm {
  Q_OBJECT
public:
  explicit TForm104(QWidget* parent = nullptr) : TSimpleExclusionForm(GroupsRegister(), parent) {
    setObjectName("Form104");
  }
};

} // namespace quendor
