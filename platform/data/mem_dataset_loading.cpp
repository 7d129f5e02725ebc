#include "platform/data/mem_dataset.h"

#include "platform/data/db_error.h"
#include "platform/data/field_codec.h"
#include "platform/data/mem_blob_stream.h"

#include "engine/runtime/bcd.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/cp1252.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/page_populator.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>

namespace platform {

namespace {

// A copy whose rows take this much memory or more has its pages mapped ahead by this many threads
// (fewer on a machine with fewer processors): a smaller one is over before threads would help.
constexpr size_t kPopulatedCopy = size_t{16} << 20;
constexpr unsigned kCopyPopulators = 3;

} // namespace

// ---- Locate and loading ---------------------------------------------------------------------------

bool TCustomMemDataSet::RowMatches(TMemRow& row, const std::vector<TField*>& fields,
                                   const TVariant& keyValues, const TLocateOptions& options) {
  std::vector<uint8_t> scratch(static_cast<size_t>(BufferSize()), 0);
  std::memcpy(scratch.data(), row.Data.data(), row.Data.size());
  TDataSetState saved = SetTempState(TDataSetState::dsFilter);
  TRecordBuffer savedBuffer = FilterBuffer();
  SetFilterBuffer(scratch.data());
  bool match = false;
  try {
    match = LocateMatches(fields, keyValues, options);
  } catch (...) {
    RestoreState(saved);
    SetFilterBuffer(savedBuffer);
    throw;
  }
  RestoreState(saved);
  SetFilterBuffer(savedBuffer);
  return match;
}

bool TCustomMemDataSet::Locate(const std::string& keyFields, const TVariant& keyValues,
                               const TLocateOptions& options) {
  CheckBrowseMode();
  std::vector<TField*> fields = LocateFields(keyFields);
  for (size_t i = 0; i < FView.size(); ++i) {
    if (RowMatches(*FView[i], fields, keyValues, options)) {
      DoBeforeScroll();
      FPos = static_cast<int>(i);
      Resync({TResyncMode::rmExact, TResyncMode::rmCenter});
      DoAfterScroll();
      return true;
    }
  }
  return false;
}

TVariant TCustomMemDataSet::Lookup(const std::string& keyFields, const TVariant& keyValues,
                                   const std::string& resultFields) {
  CheckBrowseMode();
  std::vector<TField*> fields = LocateFields(keyFields);
  for (size_t i = 0; i < FView.size(); ++i) {
    if (RowMatches(*FView[i], fields, keyValues, {})) {
      std::vector<std::string> names = SplitFieldNames(resultFields);
      std::vector<TVariant> values;
      for (const std::string& name : names) {
        values.push_back(ValueAt(static_cast<int>(i) + 1, FieldByName(name)));
      }
      return values.size() == 1 ? values[0] : TVariant(std::move(values));
    }
  }
  return TVariant::Null();
}

void TCustomMemDataSet::LoadFromDataSet(TDataSet& source, int maxRows, bool copyStructure) {
  bool opened = !source.Active();
  if (opened) {
    source.Open();
  }
  try {
    if (copyStructure) {
      Close();
      Fields().Clear();
      FieldDefs().Clear();
      CopyStructure(source);
      CreateDataSet();
    } else if (!Active()) {
      Open();
    }
    CheckBrowseMode();
    DisableControls();
    try {
      CopyRows(source, maxRows);
    } catch (...) {
      RebuildView();
      EnableControls();
      throw;
    }
    RebuildView();
    EnableControls();
  } catch (...) {
    if (opened) {
      source.Close();
    }
    throw;
  }
  if (opened) {
    source.Close();
  }
  First();
}

void TCustomMemDataSet::CopyStructure(TDataSet& source) {
  for (TField* field : source.Fields().Items()) {
    if (field->FieldKind() == TFieldKind::fkData || field->FieldKind() == TFieldKind::fkInternalCalc) {
      FieldDefs().Add(field->FieldName(), field->DataType(), field->Size(), false);
    }
  }
}

void TCustomMemDataSet::CopyRows(TDataSet& source, int maxRows) {
  // Same type and size: the native bytes go across unchanged, straight out of the source's record
  // where the source says where they sit; otherwise the value converts.
  struct TSlotCopy {
    int From; // the source's null byte in its record
    int To;   // the null byte in the row image
    int Size; // value bytes to copy
  };
  // Slots that sit side by side with the same widths in both records go across in one copy; each
  // slot's null byte is then made 0 or 1 and a null one's value bytes zeros, as the row image has them.
  struct TRun {
    int From;
    int To;
    int Bytes;
    size_t First, Last; // its slots
  };
  struct TPair {
    TField* From;
    TField* To;
    bool Raw;
    int Offset; // of the raw value's slot in the record image (null byte, then the value)
    int Size;   // of the raw value
  };
  std::vector<TSlotCopy> slots;
  std::vector<TPair> pairs;
  for (TField* to : Fields().Items()) {
    if (to->IsCalculated()) {
      continue;
    }
    TField* from = source.FindField(to->FieldName());
    if (from == nullptr) {
      continue;
    }
    const bool raw = from->DataType() == to->DataType() && from->Size() == to->Size() && !to->IsBlob();
    const int offset = raw ? FLayout.Offset(to->FieldNo()) : 0;
    const int size = raw ? FLayout.DataSize(to->FieldNo()) : 0;
    TRecordSlot slot;
    if (raw && source.RecordSlot(*from, slot)) {
      slots.push_back({slot.Offset, offset, std::min(slot.Size, size)});
    } else {
      pairs.push_back({from, to, raw, offset, size});
    }
  }
  std::vector<TRun> runs;
  for (size_t i = 0; i < slots.size(); ++i) {
    const TSlotCopy& slot = slots[i];
    if (!runs.empty()) {
      TRun& run = runs.back();
      const TSlotCopy& last = slots[run.Last];
      const int width = 1 + last.Size;
      if (slot.From == last.From + width && slot.To == last.To + width) {
        run.Bytes += 1 + slot.Size;
        run.Last = i;
        continue;
      }
    }
    runs.push_back({slot.From, slot.To, 1 + slot.Size, i, i});
  }
  // Each row is made in `data` and appended once it is whole.
  std::vector<uint8_t> data(static_cast<size_t>(FLayout.RecordSize()));
  std::vector<uint8_t> native;
  const auto copy = [&](const uint8_t* record) {
    std::fill(data.begin(), data.end(), uint8_t{0});
    uint8_t* image = data.data();
    for (const TRun& run : runs) {
      std::memcpy(image + run.To, record + run.From, static_cast<size_t>(run.Bytes));
      for (size_t i = run.First; i <= run.Last; ++i) {
        uint8_t* slot = image + slots[i].To;
        if (slot[0] != 0) {
          slot[0] = 1;
        } else {
          std::memset(slot + 1, 0, static_cast<size_t>(slots[i].Size));
        }
      }
    }
    for (const TPair& pair : pairs) {
      if (pair.Raw) {
        // The source writes the value straight into its slot.
        uint8_t* slot = data.data() + pair.Offset;
        if (pair.From->GetData(slot + 1)) {
          slot[0] = 1;
        } else {
          std::memset(slot + 1, 0, static_cast<size_t>(pair.Size));
        }
        continue;
      }
      TVariant value = pair.From->Value();
      if (value.IsNull()) {
        continue;
      }
      if (pair.To->IsBlob()) {
        int32_t id = ++FNextBlob;
        FBlobs[id] = value.Type() == TVarType::varBytes
                         ? value.RawBytes()
                         : qorvan::Utf8ToCp1252(value.AsString(FormatSettings()));
        FLayout.SetBlobId(data.data(), pair.To->FieldNo(), id);
        continue;
      }
      native.assign(static_cast<size_t>(std::max(pair.To->DataSize(), 1)), 0);
      EncodeNative(pair.To->DataType(), pair.To->Size(), value, native.data(), FormatSettings(),
                   pair.To->FieldName());
      FLayout.SetField(data.data(), pair.To->FieldNo(), native.data());
    }
    AppendRowData(image); // copied rows are the log's starting point, not changes
  };
  // Other threads map the pages of a large copy's rows ahead of it.
  std::optional<qorvan::TPagePopulator> populator;
  source.DisableControls();
  try {
    source.First();
    // A source whose count is exact says how many rows come (past a cap, no more than it).
    if (source.IsSequenced()) {
      const int count = source.RecordCount();
      const std::span<uint8_t> block =
          ReserveRows(static_cast<size_t>(std::max(maxRows > 0 ? std::min(count, maxRows) : count, 0)));
      if (block.size() >= kPopulatedCopy) {
        populator.emplace(kCopyPopulators);
        populator->Populate(block.data(), block.size());
      }
    }
    source.WalkRecords(maxRows, copy);
  } catch (...) {
    source.EnableControls();
    throw;
  }
  source.EnableControls();
}

} // namespace platform
