/*
 * Keeps a table's index definitions with the engine's own attributes. The setters keep options and
 * field lists in step, so Assign calls them in a fixed order, while AssignTo copies the raw
 * members. The collection leaves storage and lookup to its base class and casts the items it gets
 * back to the engine type.
 */
#include "engine/components/index_defs.h"

#include "engine/components/table.h"
#include "platform/data/db_error.h"

namespace qorvan {

using platform::TIndexOption;

namespace {

platform::TDataSet* TableOwner(platform::TComponent* owner) {
  if (owner == nullptr)
    return nullptr;
  auto* table = dynamic_cast<TQORVANTable*>(owner);
  if (table == nullptr)
    throw platform::EInvalidCast();
  return table;
}

} // namespace

void TQORVANIndexDef::SetFields(const std::string& value) {
  // Comparing the text is not enough: the same text given as a field list must still turn an
  // expression index into a plain one.
  if (value != Fields || Has(TIndexOption::ixExpression)) {
    Options.erase(TIndexOption::ixExpression);
    Fields = value;
  }
}

void TQORVANIndexDef::SetDescFields(const std::string& value) {
  if (value != DescFields) {
    // An empty list leaves ixDescending as it is.
    if (!value.empty())
      Options.insert(TIndexOption::ixDescending);
    DescFields = value;
  }
}

void TQORVANIndexDef::SetOptions(const platform::TIndexOptions& value) {
  if (value != Options) {
    Options = value;
    // With key fields "A;B" the list becomes "A;B"; for an expression index GetFields is empty, so
    // the list stays empty.
    if (Has(TIndexOption::ixDescending) && DescFields.empty())
      DescFields = GetFields();
  }
}

std::string TQORVANIndexDef::DisplayName() const {
  if (Name.empty() && Has(TIndexOption::ixPrimary))
    return "<Primary>";
  return Name;
}

void TQORVANIndexDef::Assign(const platform::TIndexDef& source) {
  // The raw key list is copied, so that an expression index keeps its expression.
  Name = source.Name;
  // The options must come last: SetFields removes ixExpression and SetDescFields may add
  // ixDescending, and SetOptions then restores the source's exact set.
  SetFields(source.Fields);
  SetDescFields(source.DescFields);
  SetOptions(source.Options);
  if (const auto* engine = dynamic_cast<const TQORVANIndexDef*>(&source)) {
    Compression = engine->Compression;
    NoKeyStatistics = engine->NoKeyStatistics;
  } else {
    Compression = TIndexCompression::icNone;
    NoKeyStatistics = false;
  }
}

void TQORVANIndexDef::AssignTo(platform::TIndexDef& dest) const {
  dest.Name = Name;
  dest.Fields = Fields;
  dest.DescFields = DescFields;
  dest.Options = Options;
}

TQORVANIndexDefs::TQORVANIndexDefs(platform::TComponent* owner) : platform::TIndexDefs(TableOwner(owner)) {
}

TQORVANIndexDef& TQORVANIndexDefs::AddIndexDef() {
  return Item(platform::TIndexDefs::AddIndexDef());
}

TQORVANIndexDef& TQORVANIndexDefs::Add(const std::string& name, const std::string& fields,
                                       platform::TIndexOptions options, const std::string& descFields,
                                       TIndexCompression compression, bool noKeyStatistics) {
  TQORVANIndexDef& def = Item(platform::TIndexDefs::Add(name, fields, std::move(options), descFields));
  def.Compression = compression;
  def.NoKeyStatistics = noKeyStatistics;
  return def;
}

TQORVANIndexDef* TQORVANIndexDefs::GetIndexForFields(const std::string& fields, bool caseInsensitive) {
  platform::TIndexDef* def = platform::TIndexDefs::GetIndexForFields(fields, caseInsensitive);
  return def == nullptr ? nullptr : &Item(*def);
}

} // namespace qorvan
