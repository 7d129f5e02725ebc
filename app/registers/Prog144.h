#pragma once

// TForm144, "Exclusão de Kit´s de Materiais": the list of live kits and the confirmed soft delete of
// the chosen one, refused while a live requisition or issue holds an item taken from it. The simple
// register's exclusion form over the kits' description. UI thread only.

#include "app/registers/simple_register_forms.h"

namespace quendor {

class TForm144 : public TSimpleExclusionForm {
  Q_OBJECT
public:
  explicit TForm144(QWidget* parent = nullptr);
};

} // namespace quendor
