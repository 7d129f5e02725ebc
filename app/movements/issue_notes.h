#pragma once

// What the notes of issues and of requisitions (rows of T19_SAI1 and T20_SAI2) share: the number's
// box, refusal and search (document_note.h), the title (a prefix, the number as six digits and, for
// issues, the document number when there is one) and the layout (note_layout.h).

#include "app/movements/note_layout.h"
#include "app/reports/Prog960.h"
#include "app/reports/document_note.h"

#include <string>
#include <vector>

namespace quendor {

struct TT19NoteSpec {
  QString Caption;
  TNoteNumber Number;
  std::vector<TSqlLine> Statement; // binds :P0 to the number itself
  QString NotFound;
  QString TitlePrefix;
  // The issues': when the first row's T19_NF holds more than blanks, the title goes on with
  // "    Doc. Saída: " and it.
  bool TitleWithDocument = false;
  TNoteLayoutSpec Layout;
};

// The note's description: the number criterion and its checks (AddNoteNumber), the statement, the
// title and the layout.
TReportDescription T19NoteDescription(const TT19NoteSpec& spec);
// What the window adds once it is built: the page header's height and hidden printing date, and the
// search button bound to `lookup`.
void PrepareT19Note(TForm960& form, const TT19NoteSpec& spec, TNoteLookup lookup);

// The issue notes' number edit frNumSaida, and their layout under `heading` (by kit when `byKit`).
TNoteNumber IssueNoteNumber(const QString& missing);
TNoteLayoutSpec IssueNoteLayout(const std::string& heading, bool byKit);
// The requisition notes' number edit frNumRequis.
TNoteNumber RequisitionNoteNumber(const QString& missing);

} // namespace quendor
