#pragma once

// The search of the lists of stored documents (the tabs that change, delete, convert or undo them):
// the key RadioGroup1 " Pesquisar por: " added to the list template's filter row (the document's
// number, or the name of whom it names: supplier, employee, cost centre; the name chosen at start),
// the prompt that follows the key, the result grid's columns and the search itself on the data
// module's Query2. The windows differ only in the data of TDocumentListSearchKind. UI thread only.

#include "platform/ui/dataset_model.h"

#include <QString>
#include <string>
#include <vector>

namespace quendor {

class TListFormTemplate;
class TRadioGroup;

struct TDocumentListSearchKind {
  const char* NumberItem;   // the first key
  const char* NameItem;     // the second key
  const char* StartPrompt;  // Label1 at start
  const char* NumberPrompt; // Label1 when the number is chosen
  const char* NamePrompt;   // Label1 when the name is chosen
  std::vector<platform::TGridColumn> Columns;
  // The statement up to the filter line: the select, "Where " and the selection lines, each ending in
  // "and ".
  std::vector<std::string> Statement;
  const char* NumberLine; // the filter by number (:p00), then its order
  const char* NumberOrder;
  const char* NameLine; // the filter by name (:p00, a LIKE pattern), then its order
  const char* NameOrder;
  const char* KeyField; // the result's number column, whose row a new search keeps current
};

class TDocumentListSearch {
public:
  // Adds the key to `form`'s filter row, sets the prompt and the grid's columns, and binds the key's
  // click to Click. `kind` must outlive the form.
  TDocumentListSearch(TListFormTemplate& form, const TDocumentListSearchKind& kind);

  TRadioGroup* RadioGroup1;

  // RadioGroup1Click: the prompt of the chosen key; frFiltro takes the focus.
  void Click();
  // Hides the grid and lists the documents whose name contains the filter text, or the one whose
  // number is the filter text (a text that is no number gives 0, which finds nothing), through the
  // form's LoadClientDS, the current document kept.
  void Filter();

private:
  TListFormTemplate& Form_;
  const TDocumentListSearchKind& Kind_;
};

} // namespace quendor
