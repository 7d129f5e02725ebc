#pragma once

// The criteria of a report window: what a report's description declares (a period, a look-up of a
// register, a material number, a text, a number, check boxes, a closed list of choices, a note), the
// controls built from it inside the window's criteria area, their defaults on every activation, and
// the values the statement and the hooks read back.
//
// The controls are children of the area (Qt parents); the look-up data sources belong to this object,
// which must outlive the controls' use of them. Values are read from the controls when asked, never
// kept. UI thread only.

#include "platform/data/data_source.h"
#include "platform/ui/date_convert.h"

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace platform {
class TButtonEdit;
class TDateEdit;
} // namespace platform

namespace quendor {

enum class TCriterionKind {
  Period,
  Day,
  Lookup,
  MaterialNumber,
  Text,
  Number,
  CheckBox,
  Choice,
  Note,
  DocumentNumber
};

// One item of a closed list of choices (the order of the rows): its caption and the constant statement
// text it stands for. The text is the program's own; nothing typed by the user reaches a statement.
struct TChoice {
  QString Caption;
  std::string Line;
};

struct TCriterion {
  TCriterionKind Kind = TCriterionKind::Note;
  QString Name;                 // objectName of the control (a period is always frData1 and frData2)
  QString Caption;              // the group box's caption, the check box's text or the note
  int DaysBack = 15;            // Period: frData1 starts at today minus this
  std::string LookupKey;        // Lookup: the data module's look-up key ("IncluiGrupo", ...)
  int MaxLength = 0;            // Text
  bool UpperCase = false;       // Text
  int Minimum = 0;              // Number
  int Maximum = 999999;         // Number
  bool Checked = false;         // CheckBox: its initial state
  std::vector<TChoice> Choices; // Choice
  int Columns = 1;              // Choice
  int Default = 0;              // Choice: the index chosen at first
  QString Hint;                 // DocumentNumber: the search button's hint

  // Whether descriptions and statements reach this criterion by `name`: its own, either date of a
  // period, or the date of a day.
  bool AnswersTo(const QString& name) const {
    return Name == name || (Kind == TCriterionKind::Period && (name == "frData1" || name == "frData2")) ||
           (Kind == TCriterionKind::Day && name == "frData1");
  }
};

// The period frData1 .. frData2 in a group box, frData1 starting `daysBack` days before today.
TCriterion PeriodCriterion(int daysBack, const QString& caption = " No período de: ");
// One day, frData1, in a group box, set to today on every activation; it may be left empty (the
// report checks it), and has no range check of a period.
TCriterion DayCriterion(const QString& caption);
// A look-up combo box over the data module's look-up query of `key`; no choice means all.
TCriterion LookupCriterion(const QString& name, const QString& caption, const std::string& key);
// frNumMaterial: up to six digits, "0" at first, a search button (F4) that opens the material search;
// 0 or no number means all materials.
TCriterion MaterialNumberCriterion(const QString& caption = " Número do Material (opcional) ",
                                   const QString& name = "frNumMaterial");
TCriterion TextCriterion(const QString& name, const QString& caption, int maxLength, bool upperCase);
// A whole number in a spin edit from `minimum` to `maximum`, starting at `minimum`.
TCriterion NumberCriterion(const QString& name, const QString& caption, int minimum, int maximum);
TCriterion CheckBoxCriterion(const QString& name, const QString& caption, bool checked);
TCriterion ChoiceCriterion(const QString& name, const QString& caption, std::vector<TChoice> choices,
                           int columns = 1, int defaultIndex = 0);
TCriterion NoteCriterion(const QString& name, const QString& text);
// A document's number typed into a right-aligned edit with a search button (`hint`; F3 presses it),
// empty at first. The window binds the button to its own look-up (the edit's ButtonClick). Any text is
// taken; one that is no whole number counts as 0.
TCriterion DocumentNumberCriterion(const QString& name, const QString& caption, const QString& hint);

// A criterion's value as a statement parameter takes it.
struct TCriterionValue {
  enum class TKind { Date, Integer, Text, Boolean };
  TKind Kind = TKind::Integer;
  qorvan::TDateTime Date = 0;
  int Integer = 0;
  std::string Text;
  bool Boolean = false;
};

class TReportCriteria {
public:
  // Builds the controls of `criteria` into `area`, one under the other, in order.
  TReportCriteria(std::vector<TCriterion> criteria, QWidget* area);
  ~TReportCriteria();
  TReportCriteria(const TReportCriteria&) = delete;
  TReportCriteria& operator=(const TReportCriteria&) = delete;

  // The activation defaults: each period from today minus its days to today, and each look-up filled
  // (or refreshed) by the data module and shown through its data source. Engine failures reach the
  // caller.
  void SetDefaults();

  bool HasPeriod() const;
  // Whether a criterion answers to `name`.
  bool Has(const QString& name) const;
  // A period's dates (names "frData1", "frData2") or a day's (frData1), 0 when empty; and their text as the
  // edit shows it.
  qorvan::TDateTime Date(const QString& name) const;
  QString DateText(const QString& name) const;
  // Whether the criterion narrows the report: a look-up with a choice, a material number or number
  // above 0, a text with something besides blanks, a ticked check box, a period always.
  bool Given(const QString& name) const;
  // A look-up's key (0 without a choice), a material, document or other number (0 when none).
  int Integer(const QString& name) const;
  // A text criterion's text without the blanks around it.
  QString Text(const QString& name) const;
  bool Checked(const QString& name) const;
  int ChoiceIndex(const QString& name) const;
  // The constant statement text of the chosen item.
  const std::string& ChoiceLine(const QString& name) const;
  // The value a parameter bound to the criterion takes: dates as dates, look-ups and numbers as
  // integers, texts as trimmed strings, check boxes as Booleans.
  TCriterionValue Value(const QString& name) const;

  // Runs when the material number's button is clicked or F4 is pressed in it.
  std::function<void(platform::TButtonEdit&)> OnMaterialSearch;

private:
  struct TEntry;
  const TEntry& Find(const QString& name) const;
  // The edit of "frData1" or "frData2"; raises for a name that is no date.
  const platform::TDateEdit& DateEdit(const QString& name) const;
  void Build(TEntry& entry, QWidget* area);

  std::vector<std::unique_ptr<TEntry>> Entries_;
};

} // namespace quendor
