#pragma once

// What every printed note of one stored document (an order, a receipt, an issue, a loan, ...) adds to
// the report template: its number field, a DocumentNumberCriterion that is the window's first control
// and takes the focus back after a refusal; the refusal of a missing number (0, empty or not a
// number); the preview run at once when the window is first activated with a number above 0 in the
// field (the entry forms open the note so after a save), and never again on later activations; the
// field's search button (click or F3) bound to the note's look-up dialog; and the number as titles
// write it. UI thread only.

#include "app/reports/Prog960.h"
#include "app/reports/report_description.h"

#include <QString>
#include <functional>

namespace platform {
class TButtonEdit;
} // namespace platform

namespace quendor {

struct TNoteNumber {
  QString Field;   // objectName of the number field (frNumPedido, ...)
  QString Caption; // its group box's caption
  QString Hint;    // its search button's hint
  QString Missing; // the message of a missing number
};

// Puts the number criterion before the description's other criteria and adds the focus rules, the
// missing-number check and the preview at once. The statement binds the number itself (Bind(p, Field)).
void AddNoteNumber(TReportDescription& report, const TNoteNumber& number);

// The page of a note: the template's printing date hidden (the document's date takes its place) and
// the page header `headerHeight` millimetres high, to hold the note's own lines under its rules. Also
// notes the number the field holds when the window is first shown, which decides the preview at once
// (a number typed before the first activation arrives does not). Call it after AddNoteNumber's
// description made the window.
void PrepareNotePage(TForm960& form, double headerHeight);

// `number` written with at least six digits, zeros on the left: 42 gives "000042", 1234567 stays whole.
QString NoteNumberText(int number);

// The note's number field.
platform::TButtonEdit& NoteNumberEdit(TForm960& form, const QString& field);

// A look-up of the note's number: shows its dialog modally over `parent` and gives the number of the
// row chosen, or 0 when none was.
using TNoteLookup = std::function<int(QWidget* parent)>;

// What the number field's search button does: runs `lookup`; a chosen number goes into the field and
// is previewed at once, otherwise the focus returns to the field.
void SearchNoteNumber(TForm960& form, const QString& field, const TNoteLookup& lookup);

// Binds the field's search button (click or F3) to SearchNoteNumber. A failure in it reaches the
// application's report of unhandled errors.
void BindNoteLookup(TForm960& form, const QString& field, TNoteLookup lookup);

} // namespace quendor
