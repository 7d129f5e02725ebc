#pragma once

// The OK of the supplier inclusion and alteration windows: validate the name and CNPJ, ask the
// duplicate-name question, save every input, and show the outcome. UI thread only.

#include <QString>

class QWidget;

namespace quendor {

class TSupplierFields;

// Validates the inputs of `fields` for `operation` (supplier `number`, 0 for a new one). A refusal is
// shown as an error on page "Principal" and focuses its input; a duplicate name is asked, No doing
// nothing more and Yes going on to the save. The save writes every input and shows its outcome. True
// when the supplier was saved.
bool ValidateAndSaveSupplier(QWidget* form, TSupplierFields& fields, const QString& operation, int number);

} // namespace quendor
