#pragma once

// TQORVANIndexDefs: the index definitions a table component creates its table from and reads back
// from it, with the engine's index attributes next to the dataset's: how the keys are compressed in
// the index pages and whether the index keeps key statistics for the optimiser.

#include "platform/data/component.h"
#include "platform/data/field_defs.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qorvan {

enum class TIndexCompression : uint8_t { icNone, icDuplicateByte, icTrailingByte, icFull };

// Fields holds the raw key expression; GetFields reads it empty for an expression index.
struct TQORVANIndexDef : platform::TIndexDef {
  TIndexCompression Compression = TIndexCompression::icNone;
  bool NoKeyStatistics = false;

  std::string GetFields() const { return Has(platform::TIndexOption::ixExpression) ? "" : Fields; }
  // The raw key text: the field list, or the expression of an expression index.
  const std::string& FieldExpression() const { return Fields; }
  void SetFieldExpression(const std::string& value) { Fields = value; }
  // A field list replaces an expression: ixExpression goes.
  void SetFields(const std::string& value);
  // Naming descending fields makes the index descending.
  void SetDescFields(const std::string& value);
  // Turning ixDescending on with no descending fields named makes every key field descending.
  void SetOptions(const platform::TIndexOptions& value);
  // The name, or "<Primary>" for the unnamed primary index.
  std::string DisplayName() const;
  // From a plain definition the engine attributes take their defaults; from an engine definition they
  // are copied too.
  void Assign(const platform::TIndexDef& source);
  void AssignTo(platform::TIndexDef& dest) const;
};

class TQORVANTable;

// Owned by its table, which is also its dataset; any other owner raises EInvalidCast.
class TQORVANIndexDefs : public platform::TIndexDefs {
public:
  explicit TQORVANIndexDefs(platform::TComponent* owner = nullptr);

  // A new definition with no name, fields or options.
  TQORVANIndexDef& AddIndexDef();
  // A name already present raises "Duplicate index name '%s'"; DescFields adds ixDescending.
  TQORVANIndexDef& Add(const std::string& name, const std::string& fields,
                       platform::TIndexOptions options = {}, const std::string& descFields = "",
                       TIndexCompression compression = TIndexCompression::icNone,
                       bool noKeyStatistics = false);
  TQORVANIndexDef& operator[](int index) { return Item(platform::TIndexDefs::operator[](index)); }
  const TQORVANIndexDef& operator[](int index) const {
    return static_cast<const TQORVANIndexDef&>(platform::TIndexDefs::operator[](index));
  }
  // The definition, else "Index '%s' not found".
  TQORVANIndexDef& Find(const std::string& name) { return Item(platform::TIndexDefs::Find(name)); }
  TQORVANIndexDef* GetIndexForFields(const std::string& fields, bool caseInsensitive);
  TQORVANIndexDef& FindIndexForFields(const std::string& fields) {
    return Item(platform::TIndexDefs::FindIndexForFields(fields));
  }

protected:
  std::unique_ptr<platform::TIndexDef> NewIndexDef() const override {
    return std::make_unique<TQORVANIndexDef>();
  }

private:
  // Every item of this collection comes from NewIndexDef, so the cast always holds.
  static TQORVANIndexDef& Item(platform::TIndexDef& def) { return static_cast<TQORVANIndexDef&>(def); }
};

} // namespace qorvan
