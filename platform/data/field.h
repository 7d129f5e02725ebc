#pragma once

// TField: one column of a dataset's current record. A field reads and writes its value through its
// dataset (GetFieldData / SetFieldData) in the native format of field_codec.h, and converts it for
// callers: texts are UTF-8, dates TDateTime, currency 1/10,000 units. BLOB fields go through the
// dataset's BLOB streams.
//
// Setting a value requires the dataset to be in an editing state ("Dataset is not in edit or insert
// mode"); a read-only field raises "Field '%s' cannot be modified". Fields belong to their dataset.

#include "platform/data/db_types.h"
#include "platform/data/variant.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class TDataSet;
class TStream;

class TField {
public:
  TField(TDataSet* dataSet, std::string fieldName, TFieldType dataType, int size = 0,
         TFieldKind kind = TFieldKind::fkData);
  virtual ~TField() = default;
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  TDataSet* DataSet() const { return FDataSet; }
  const std::string& FieldName() const { return FFieldName; }
  TFieldType DataType() const { return FDataType; }
  int Size() const { return FSize; }
  TFieldKind FieldKind() const { return FFieldKind; }
  bool IsCalculated() const {
    return FFieldKind == TFieldKind::fkCalculated || FFieldKind == TFieldKind::fkLookup;
  }
  bool IsBlob() const { return IsBlobFieldType(FDataType); }
  // 1-based number of the field's definition; 0 or less for calculated fields.
  int FieldNo() const { return FFieldNo; }
  // Position in the dataset's field list.
  int Index() const;
  // Bytes of the native value (see field_codec.h); 0 for BLOB fields.
  int DataSize() const;
  // Offset of the field's slot in the calculated-field area (flag byte, then the value).
  int Offset() const { return FOffset; }

  std::string DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  void SetDisplayLabel(std::string label) { FDisplayLabel = std::move(label); }
  int DisplayWidth() const;
  void SetDisplayWidth(int width) { FDisplayWidth = width; }
  const std::string& DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(std::string format) { FDisplayFormat = std::move(format); }
  const std::string& EditFormat() const { return FEditFormat; }
  void SetEditFormat(std::string format) { FEditFormat = std::move(format); }
  const std::string& Origin() const { return FOrigin; }
  void SetOrigin(std::string origin) { FOrigin = std::move(origin); }
  TAlignment Alignment() const;
  void SetAlignment(TAlignment alignment) {
    FAlignment = alignment;
    FAlignmentSet = true;
  }
  bool Visible() const { return FVisible; }
  void SetVisible(bool visible) { FVisible = visible; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
  bool Required() const { return FRequired; }
  void SetRequired(bool required) { FRequired = required; }
  bool FixedChar() const { return FFixedChar || FDataType == ftFixedChar; }
  void SetFixedChar(bool fixed) { FFixedChar = fixed; }
  bool CanModify() const;
  // How a provider uses the field when it resolves changes.
  TProviderFlags ProviderFlags = {TProviderFlag::pfInUpdate, TProviderFlag::pfInWhere};

  // The native value of the current record; false when it is null (the buffer is then untouched).
  bool GetData(void* buffer) const;
  // Writes a native value; nullptr makes the field null.
  void SetData(const void* buffer);

  bool IsNull() const;
  void Clear();
  TVariant Value() const;
  void SetValue(const TVariant& value);
  std::string AsString() const;
  void SetAsString(const std::string& value);
  int32_t AsInteger() const;
  void SetAsInteger(int32_t value);
  int64_t AsLargeInt() const;
  void SetAsLargeInt(int64_t value);
  double AsFloat() const;
  void SetAsFloat(double value);
  qorvan::TCurrency AsCurrency() const;
  void SetAsCurrency(qorvan::TCurrency value);
  bool AsBoolean() const;
  void SetAsBoolean(bool value);
  qorvan::TDateTime AsDateTime() const;
  void SetAsDateTime(qorvan::TDateTime value);
  // The value before the current edit (Null for an inserted record).
  TVariant OldValue() const;
  // The value the current edit gave the field; Unassigned when the edit left it unchanged.
  TVariant NewValue() const;

  // The text shown (DisplayText) and edited (Text): OnGetText decides when assigned; otherwise a
  // number or date written by DisplayFormat / EditFormat when set (the shared number formatter), else
  // the value's text; empty for null; "(MEMO)" / "(BLOB)" / "(GRAPHIC)" for BLOB fields when
  // displayed ("(Memo)" ... when empty).
  std::string DisplayText() const;
  std::string Text() const;
  void SetText(const std::string& text);

  std::function<void(TField&)> OnChange;
  std::function<void(TField&)> OnValidate;
  std::function<void(TField&, std::string& text, bool displayText)> OnGetText;
  std::function<void(TField&, const std::string& text)> OnSetText;

  // Called by the dataset.
  void Bind(int fieldNo, int offset) {
    FFieldNo = fieldNo;
    FOffset = offset;
  }
  void Change();
  void Validate();
  void FocusControl();

private:
  std::string GetText(bool displayText) const;
  const TFormatSettings& Settings() const;

  TDataSet* FDataSet;
  std::string FFieldName;
  TFieldType FDataType;
  int FSize;
  TFieldKind FFieldKind;
  int FFieldNo = 0;
  int FOffset = 0;
  std::string FDisplayLabel;
  int FDisplayWidth = 0;
  std::string FDisplayFormat;
  std::string FEditFormat;
  std::string FOrigin;
  TAlignment FAlignment = TAlignment::taLeftJustify;
  bool FAlignmentSet = false;
  bool FVisible = true;
  bool FReadOnly = false;
  bool FRequired = false;
  bool FFixedChar = false;
};

// The dataset's field list, in display order. Owns its fields.
class TFields {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TField& operator[](int index) const;
  TField* FindField(const std::string& name) const;
  // The field, else "Field '%s' not found".
  TField& FieldByName(const std::string& name) const;
  int IndexOf(const TField* field) const;
  TField& Add(std::unique_ptr<TField> field);
  void Remove(TField* field);
  void Clear() { FItems.clear(); }
  std::vector<TField*> Items() const;

  TDataSet* DataSet = nullptr;

private:
  std::vector<std::unique_ptr<TField>> FItems;
};

} // namespace platform
