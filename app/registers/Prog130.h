#pragma once

// The tab forms of the cost centres (T07_CC): inclusion TForm130, alteration TForm132 and
// exclusion TForm134, the simple register's forms (simple_register_forms.h) over its description.
// UI thread only.

#include "app/registers/simple_register_forms.h"

namespace quendor {

class TForm130 : public TSimpleInclusionForm {
  Q_OBJECT
public:
  explicit TForm130(QWidget* parent = nullptr) : TSimpleInclusionForm(CostCentresRegister(), parent) {
    setObjectName("Form130");
  }
};

class TForm132 : public TSimpleAlterationForm {
  Q_OBJECT
public:
  explicit TForm132(QWidget* parent = nullptr) : TSimpleAlterationForm(CostCentresRegister(), parent) {
    setObjectName("Form132");
  }
};

class TForm134 : public TSimpleExclusionForm {
  Q_OBJECT
public:
  explicit TForm134(QWidget* parent = nullptr) : TSimpleExclusionForm(CostCentresRegister(), parent) {
    setObjectName("Form134");
  }
};

} // namespace quendor
