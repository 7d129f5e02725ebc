/*
 * Turns declared criteria into controls in a window's area and reads their values back by name.
 * The free functions just fill TCriterion records; the constructor moves each into a TEntry, and
 * Build creates the controls its kind needs. SetDefaults has to run afterwards, because Build sets
 * no dates and attaches no look-up query. The readers find the entry, check its kind and ask the
 * control, so a wrong name or kind raises std::logic_error instead of reaching a null pointer.
 */
#include "app/reports/report_criteria.h"

#include "app/core/data_module.h"
#include "platform/ui/button_edit.h"
#include "platform/ui/date_convert.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/db_lookup_combo.h"
#include "platform/ui/spin_edit.h"
#include "platform/ui/text_edit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace quendor {

namespace {

// The look-up queries of the data module by key, with the data source the report windows show them
// through and the fields the combo box lists and gives.
struct TLookupKind {
  const char* Key;
  // A pointer to the data module's member function, so the table holds no query; SetDefaults calls
  // it on DM().
  qorvan::TQORVANQuery& (TDM::*Query)();
  const char* DataSourceName;
  const char* ListField;
  const char* KeyField;
};

const TLookupKind kLookupKinds[] = {
    {"IncluiGrupo", &TDM::LookupGrupo_Inc, "DataSourceT06", "T06_NomeGrupo", "T06_NumGrupo"},
    {"AlteraGrupo", &TDM::LookupGrupo_Alt, "DataSourceT06", "T06_NomeGrupo", "T06_NumGrupo"},
    {"IncluiFuncionario", &TDM::LookUpFunc_Inc, "DataSourceT16", "T16_Funcionario", "T16_NumFunc"},
    {"AlteraFuncionario", &TDM::LookUpFunc_Alt, "DataSourceT16", "T16_Funcionario", "T16_NumFunc"},
    {"IncluiFornec", &TDM::LookupFornec_Inc, "DataSourceT08", "T08_Fornecedor", "T08_NumFornec"},
    {"AlteraFornec", &TDM::LookupFornec_Alt, "DataSourceT08", "T08_Fornecedor", "T08_NumFornec"},
    {"IncluiCC", &TDM::LookupCC_Inc, "DataSourceT07", "T07_CentroCusto", "T07_NumCC"},
    {"AlteraCC", &TDM::LookupCC_Alt, "DataSourceT07", "T07_CentroCusto", "T07_NumCC"},
};

// An unknown key is a programming error and raises. The reference stays valid because it points
// into the static table.
const TLookupKind& LookupKindOf(const std::string& key) {
  for (const TLookupKind& kind : kLookupKinds)
    if (key == kind.Key)
      return kind;
  throw std::logic_error("no look-up of key '" + key + "'");
}

// The area must already have a layout, which the constructor sees to before the first call.
QGroupBox* Box(QWidget* area, const QString& caption) {
  auto* box = new QGroupBox(caption, area);
  area->layout()->addWidget(box);
  return box;
}

// Fields not set here keep the defaults of TCriterion, so each builder adds just what its kind
// uses.
TCriterion MakeCriterion(TCriterionKind kind, const QString& name, const QString& caption) {
  TCriterion criterion;
  criterion.Kind = kind;
  criterion.Name = name;
  criterion.Caption = caption;
  return criterion;
}

} // namespace

// One criterion with its controls. The pointers that Spec.Kind does not use stay null, so a reader
// must check the kind before following one. The widgets belong to their Qt parents, while Source
// is owned here and the combo box is given a plain pointer to it.
struct TReportCriteria::TEntry {
  TCriterion Spec;
  platform::TDateEdit* Start = nullptr;
  platform::TDateEdit* End = nullptr;
  platform::TDBLookupComboBox* Combo = nullptr;
  std::unique_ptr<platform::TDataSource> Source;
  platform::TButtonEdit* Material = nullptr;
  platform::TButtonEdit* Document = nullptr;
  platform::TTextEdit* TextEdit = nullptr;
  platform::TSpinEdit* Spin = nullptr;
  QCheckBox* Check = nullptr;
  QButtonGroup* Radios = nullptr;
};

// The criterion answers to "Periodo" as well as to the names of its two edits. Find returns the
// first match, so a report can reach just one period by these names.
TCriterion PeriodCriterion(int daysBack, const QString& caption) {
  TCriterion criterion = MakeCriterion(TCriterionKind::Period, "Periodo", caption);
  criterion.DaysBack = daysBack;
  return criterion;
}

TCriterion DayCriterion(const QString& caption) {
  return MakeCriterion(TCriterionKind::Day, "Dia", caption);
}

TCriterion LookupCriterion(const QString& name, const QString& caption, const std::string& key) {
  // Called for its check alone: an unknown key raises while the description is being put together,
  // before a window is built from it.
  LookupKindOf(key);
  TCriterion criterion = MakeCriterion(TCriterionKind::Lookup, name, caption);
  criterion.LookupKey = key;
  return criterion;
}

TCriterion MaterialNumberCriterion(const QString& caption, const QString& name) {
  return MakeCriterion(TCriterionKind::MaterialNumber, name, caption);
}

TCriterion TextCriterion(const QString& name, const QString& caption, int maxLength, bool upperCase) {
  TCriterion criterion = MakeCriterion(TCriterionKind::Text, name, caption);
  criterion.MaxLength = maxLength;
  criterion.UpperCase = upperCase;
  return criterion;
}

// With a minimum above 0 the criterion counts as given from the start, because the spin edit
// begins at the minimum and Given asks for a value above 0.
TCriterion NumberCriterion(const QString& name, const QString& caption, int minimum, int maximum) {
  TCriterion criterion = MakeCriterion(TCriterionKind::Number, name, caption);
  criterion.Minimum = minimum;
  criterion.Maximum = maximum;
  return criterion;
}

TCriterion CheckBoxCriterion(const QString& name, const QString& caption, bool checked) {
  TCriterion criterion = MakeCriterion(TCriterionKind::CheckBox, name, caption);
  criterion.Checked = checked;
  return criterion;
}

TCriterion ChoiceCriterion(const QString& name, const QString& caption, std::vector<TChoice> choices,
                           int columns, int defaultIndex) {
  // The default is an index from 0: with three choices, 0 to 2 pass and 3 raises. Build relies on
  // this when it ticks the default button, and ChoiceIndex when it falls back on the default.
  if (choices.empty() || defaultIndex < 0 || defaultIndex >= static_cast<int>(choices.size()))
    throw std::logic_error("a list of choices needs its items and a default among them");
  TCriterion criterion = MakeCriterion(TCriterionKind::Choice, name, caption);
  criterion.Choices = std::move(choices);
  // Build divides by the number of columns, so it must not be 0.
  criterion.Columns = std::max(1, columns);
  criterion.Default = defaultIndex;
  return criterion;
}

// The text travels in Caption. A note holds no value, so Given, Integer and Value raise for it.
TCriterion NoteCriterion(const QString& name, const QString& text) {
  return MakeCriterion(TCriterionKind::Note, name, text);
}

TCriterion DocumentNumberCriterion(const QString& name, const QString& caption, const QString& hint) {
  TCriterion criterion = MakeCriterion(TCriterionKind::DocumentNumber, name, caption);
  criterion.Hint = hint;
  return criterion;
}

TReportCriteria::TReportCriteria(std::vector<TCriterion> criteria, QWidget* area) {
  // Build adds the controls through area->layout(), so an area without one gets a vertical layout
  // here. QVBoxLayout installs itself on the widget passed to it and is owned by that widget.
  if (area->layout() == nullptr)
    new QVBoxLayout(area);
  for (TCriterion& criterion : criteria) {
    auto entry = std::make_unique<TEntry>();
    // Moved before Build runs, because Build reads the spec from the entry; the element of
    // `criteria` must not be used after this.
    entry->Spec = std::move(criterion);
    Build(*entry, area);
    Entries_.push_back(std::move(entry));
  }
}

// Defined here because TEntry is incomplete in the header and the unique_ptr members need the full
// type to delete it.
TReportCriteria::~TReportCriteria() = default;

// Creates the controls of one entry and stores the pointers the readers use later. A new kind
// needs a case here and, if it carries a value, in Given and Value too.
void TReportCriteria::Build(TEntry& entry, QWidget* area) {
  const TCriterion& spec = entry.Spec;
  switch (spec.Kind) {
  case TCriterionKind::Period: {
    QGroupBox* box = Box(area, spec.Caption);
    auto* row = new QHBoxLayout(box);
    entry.Start = new platform::TDateEdit(box, "frData1", "Selecione a data");
    entry.End = new platform::TDateEdit(box, "frData2", "Selecione a data");
    row->addWidget(entry.Start);
    row->addWidget(new QLabel("a", box));
    row->addWidget(entry.End);
    row->addStretch();
    break;
  }
  case TCriterionKind::Day: {
    QGroupBox* box = Box(area, spec.Caption);
    auto* row = new QHBoxLayout(box);
    // A day uses Start and leaves End null, which is why DateEdit handles this kind before it
    // looks at the name.
    entry.Start = new platform::TDateEdit(box, "frData1", "Selecione a data");
    row->addWidget(entry.Start);
    row->addStretch();
    break;
  }
  case TCriterionKind::Lookup: {
    const TLookupKind& kind = LookupKindOf(spec.LookupKey);
    QGroupBox* box = Box(area, spec.Caption);
    auto* row = new QHBoxLayout(box);
    // The source gets its name here but no data set; SetDefaults attaches the query once the data
    // module has filled it.
    entry.Source = std::make_unique<platform::TDataSource>();
    entry.Source->SetName(kind.DataSourceName);
    entry.Combo = new platform::TDBLookupComboBox(box, spec.Name);
    entry.Combo->SetListField(kind.ListField);
    entry.Combo->SetKeyField(kind.KeyField);
    entry.Combo->SetListSource(entry.Source.get());
    row->addWidget(entry.Combo, 1);
    break;
  }
  case TCriterionKind::MaterialNumber: {
    QGroupBox* box = Box(area, spec.Caption);
    auto* row = new QHBoxLayout(box);
    entry.Material = new platform::TButtonEdit(box, spec.Name);
    entry.Material->SetDigitsMask(6);
    entry.Material->setText("0");
    platform::TButtonEdit* edit = entry.Material;
    // OnMaterialSearch is looked up at each click, so the window may assign it after construction.
    // The lambda captures this, so this object must be alive whenever the button can be clicked.
    // All material edits share the one handler, which tells them apart by the edit it receives.
    QObject::connect(edit, &platform::TButtonEdit::ButtonClick, edit, [this, edit] {
      if (OnMaterialSearch)
        OnMaterialSearch(*edit);
    });
    row->addWidget(entry.Material);
    row->addStretch();
    break;
  }
  case TCriterionKind::DocumentNumber: {
    QGroupBox* box = Box(area, spec.Caption);
    auto* row = new QHBoxLayout(box);
    entry.Document = new platform::TButtonEdit(box, spec.Name, spec.Hint);
    entry.Document->setAlignment(Qt::AlignRight);
    row->addWidget(entry.Document);
    row->addStretch();
    break;
  }
  case TCriterionKind::Text: {
    QGroupBox* box = Box(area, spec.Caption);
    auto* row = new QHBoxLayout(box);
    entry.TextEdit = new platform::TTextEdit(box, spec.Name, spec.MaxLength, spec.UpperCase);
    row->addWidget(entry.TextEdit, 1);
    break;
  }
  case TCriterionKind::Number: {
    QGroupBox* box = Box(area, spec.Caption);
    auto* row = new QHBoxLayout(box);
    // The minimum is passed a second time as the starting value.
    entry.Spin = new platform::TSpinEdit(box, spec.Name, spec.Minimum, spec.Maximum, spec.Minimum);
    row->addWidget(entry.Spin);
    row->addStretch();
    break;
  }
  case TCriterionKind::CheckBox:
    entry.Check = new QCheckBox(spec.Caption, area);
    entry.Check->setObjectName(spec.Name);
    entry.Check->setChecked(spec.Checked);
    area->layout()->addWidget(entry.Check);
    break;
  case TCriterionKind::Choice: {
    QGroupBox* box = Box(area, spec.Caption);
    box->setObjectName(spec.Name);
    auto* grid = new QGridLayout(box);
    entry.Radios = new QButtonGroup(box);
    // Rounds up so that no choice is left without a place: five choices in two columns give (5 + 2
    // - 1) / 2 = 3 rows.
    const int rows = (static_cast<int>(spec.Choices.size()) + spec.Columns - 1) / spec.Columns;
    for (int i = 0; i < static_cast<int>(spec.Choices.size()); ++i) {
      auto* radio = new QRadioButton(spec.Choices[static_cast<size_t>(i)].Caption, box);
      radio->setObjectName(spec.Name + "_" + QString::number(i));
      // The button's id is its index in Choices; ChoiceIndex depends on this when it returns
      // checkedId.
      entry.Radios->addButton(radio, i);
      // Fills downwards, then to the right: with 3 rows, choice 2 lands in row 2 of column 0 and
      // choice 3 in row 0 of column 1.
      grid->addWidget(radio, i % rows, i / rows);
    }
    entry.Radios->button(spec.Default)->setChecked(true);
    break;
  }
  case TCriterionKind::Note: {
    auto* label = new QLabel(spec.Caption, area);
    label->setObjectName(spec.Name);
    area->layout()->addWidget(label);
    break;
  }
  }
}

// Kinds other than period, day and look-up are passed over, so they keep what the user entered
// before. An exception from the data module ends the loop and leaves the later entries as they
// were.
void TReportCriteria::SetDefaults() {
  for (const auto& entry : Entries_) {
    if (entry->Spec.Kind == TCriterionKind::Period) {
      const QDate today = QDate::currentDate();
      // With DaysBack 15 on 20 March the period runs from 5 March to 20 March. Both dates come
      // from one reading of the clock, so midnight cannot fall between them.
      entry->Start->SetDate(today.addDays(-entry->Spec.DaysBack));
      entry->End->SetDate(today);
    } else if (entry->Spec.Kind == TCriterionKind::Day) {
      entry->Start->SetDate(QDate::currentDate());
    } else if (entry->Spec.Kind == TCriterionKind::Lookup) {
      const TLookupKind& kind = LookupKindOf(entry->Spec.LookupKey);
      // Filling comes before attaching, so the combo box is shown a query that the data module has
      // already prepared for this key.
      DM().PreencheDBlookup(entry->Spec.LookupKey);
      entry->Source->SetDataSet(&(DM().*kind.Query)());
    }
  }
}

// The first entry in declaration order that answers to the name wins. Entries are not removed
// after construction, so the reference holds as long as this object.
const TReportCriteria::TEntry& TReportCriteria::Find(const QString& name) const {
  for (const auto& entry : Entries_)
    if (entry->Spec.AnswersTo(name))
      return *entry;
  throw std::logic_error("the report has no criterion '" + name.toStdString() + "'");
}

// Asks for the kind because Has("frData1") is also true for a single day.
bool TReportCriteria::HasPeriod() const {
  for (const auto& entry : Entries_)
    if (entry->Spec.Kind == TCriterionKind::Period)
      return true;
  return false;
}

bool TReportCriteria::Has(const QString& name) const {
  for (const auto& entry : Entries_)
    if (entry->Spec.AnswersTo(name))
      return true;
  return false;
}

const platform::TDateEdit& TReportCriteria::DateEdit(const QString& name) const {
  const TEntry& entry = Find(name);
  if (entry.Spec.Kind == TCriterionKind::Day)
    return *entry.Start;
  if (entry.Spec.Kind != TCriterionKind::Period)
    throw std::logic_error("'" + name.toStdString() + "' is no date");
  // Any name but "frData2" gives the start, including the period's own name "Periodo".
  return *(name == "frData2" ? entry.End : entry.Start);
}

qorvan::TDateTime TReportCriteria::Date(const QString& name) const {
  return platform::ToDateTime(DateEdit(name).Date());
}

QString TReportCriteria::DateText(const QString& name) const {
  return DateEdit(name).DisplayText();
}

// Tells whether the user has narrowed the report by this criterion, judging by the control's
// present state.
bool TReportCriteria::Given(const QString& name) const {
  const TEntry& entry = Find(name);
  switch (entry.Spec.Kind) {
  case TCriterionKind::Period:
  case TCriterionKind::Day:
    // The edits are not looked at, so a period or day counts as given even when its date is empty.
    return true;
  case TCriterionKind::Lookup:
  case TCriterionKind::MaterialNumber:
  case TCriterionKind::Number:
    return Integer(name) > 0;
  case TCriterionKind::DocumentNumber:
    // Any number but 0 counts, so a negative document number is given, while a negative material
    // number would not be.
    return Integer(name) != 0;
  case TCriterionKind::Text:
    return !Text(name).isEmpty();
  case TCriterionKind::CheckBox:
    return entry.Check->isChecked();
  case TCriterionKind::Choice:
  case TCriterionKind::Note:
    break;
  }
  // Reached for choices and notes, which have no state of being left out; CheckDescription refuses
  // them beforehand through AnyGiven.
  throw std::logic_error("'" + name.toStdString() + "' is neither given nor left out");
}

int TReportCriteria::Integer(const QString& name) const {
  const TEntry& entry = Find(name);
  switch (entry.Spec.Kind) {
  case TCriterionKind::Lookup:
    // The combo box's mark for "no choice" becomes 0, so callers can treat look-ups and typed
    // numbers alike.
    return entry.Combo->KeyValue() == platform::TDBLookupComboBox::kNoKey ? 0 : entry.Combo->KeyValue();
  case TCriterionKind::MaterialNumber:
    return entry.Material->AsInteger();
  case TCriterionKind::Number:
    return entry.Spin->value();
  case TCriterionKind::DocumentNumber:
    return entry.Document->AsInteger();
  default:
    throw std::logic_error("'" + name.toStdString() + "' is no number");
  }
}

QString TReportCriteria::Text(const QString& name) const {
  const TEntry& entry = Find(name);
  if (entry.Spec.Kind != TCriterionKind::Text)
    throw std::logic_error("'" + name.toStdString() + "' is no text");
  // Trimming here makes a text of blanks empty for Given and keeps stray blanks out of the bound
  // value.
  return entry.TextEdit->text().trimmed();
}

bool TReportCriteria::Checked(const QString& name) const {
  const TEntry& entry = Find(name);
  if (entry.Spec.Kind != TCriterionKind::CheckBox)
    throw std::logic_error("'" + name.toStdString() + "' is no check box");
  return entry.Check->isChecked();
}

int TReportCriteria::ChoiceIndex(const QString& name) const {
  const TEntry& entry = Find(name);
  if (entry.Spec.Kind != TCriterionKind::Choice)
    throw std::logic_error("'" + name.toStdString() + "' is no list of choices");
  const int index = entry.Radios->checkedId();
  // checkedId gives -1 when no button is checked; the default then stands in, so the result is a
  // valid index into Choices.
  return index < 0 ? entry.Spec.Default : index;
}

const std::string& TReportCriteria::ChoiceLine(const QString& name) const {
  // ChoiceIndex raises for any other kind before the list is indexed. The reference points into
  // the entry's spec and lasts as long as this object.
  return Find(name).Spec.Choices[static_cast<size_t>(ChoiceIndex(name))].Line;
}

// Sets Kind and the one field that goes with it; the other fields keep their defaults and mean
// nothing.
TCriterionValue TReportCriteria::Value(const QString& name) const {
  const TEntry& entry = Find(name);
  TCriterionValue value;
  switch (entry.Spec.Kind) {
  case TCriterionKind::Period:
  case TCriterionKind::Day:
    value.Kind = TCriterionValue::TKind::Date;
    value.Date = Date(name);
    return value;
  case TCriterionKind::Lookup:
  case TCriterionKind::MaterialNumber:
  case TCriterionKind::Number:
  case TCriterionKind::DocumentNumber:
    value.Kind = TCriterionValue::TKind::Integer;
    value.Integer = Integer(name);
    return value;
  case TCriterionKind::Text:
    value.Kind = TCriterionValue::TKind::Text;
    value.Text = Text(name).toStdString();
    return value;
  case TCriterionKind::CheckBox:
    value.Kind = TCriterionValue::TKind::Boolean;
    value.Boolean = Checked(name);
    return value;
  case TCriterionKind::Choice:
  case TCriterionKind::Note:
    break;
  }
  // A choice reaches the statement as constant text through ChoiceLine, not as a parameter, so it
  // has no value here.
  throw std::logic_error("'" + name.toStdString() + "' gives no value to a statement");
}

} // namespace quendor
