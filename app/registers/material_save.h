#pragma once

// The OK of the material inclusion and alteration windows: validate the inputs, ask the duplicate-name
// question, save, and show the outcome. UI thread only.

#include <QString>

class QWidget;

namespace quendor {

class TMaterialFields;

// Validates the inputs of `fields` for `operation` (material `number`, 0 for a new one). A refusal is
// shown and focuses its input; a duplicate name is asked, No focusing the name and Yes going on to
// the save. The save writes every input (a negative weight becoming 0) and shows its outcome. True
// when the material was saved.
bool ValidateAndSaveMaterial(QWidget* form, TMaterialFields& fields, const QString& operation, int number);

} // namespace quendor
