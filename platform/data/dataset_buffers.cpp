/*
 * Keeps a sliding window of records in memory over an underlying cursor, and builds navigation and
 * resynchronising on it. FBuffers holds FRecordCount loaded rows in order, then a spare buffer;
 * FActiveRecord is the user's row and FCurrentRecord the row under the cursor, or -1 when unknown.
 * To load a record, the cursor is put on an edge row, the spare is filled and then rotated into
 * place. First, Last and Resync rebuild the window, MoveBy and WalkRecords slide it, and DataEvent
 * reports the result.
 */
#include "platform/data/dataset.h"

#include "platform/data/data_source.h"
#include "platform/data/hooks.h"
#include "platform/data/streams.h"

#include "engine/runtime/cp1252.h"
#include "engine/runtime/locale_compare.h"

#include <algorithm>
#include <cstring>

namespace platform {
// ---- Buffers --------------------------------------------------------------------------------------

void TDataSet::SetBufListSize(int count) {
  // One buffer more than count is kept, because records are read into FBuffers[FRecordCount], a
  // slot that must exist even when the window is full. A window of 5 owns 6 buffers.
  int wanted = count > 0 ? count + 1 : 0;
  while (static_cast<int>(FBuffers.size()) > wanted) {
    TRecordBuffer buffer = FBuffers.back();
    FBuffers.pop_back();
    FreeRecordBuffer(buffer);
  }
  while (static_cast<int>(FBuffers.size()) < wanted) {
    FBuffers.push_back(AllocRecordBuffer());
  }
  FBufferCount = count;
  FRecordCount = std::min(FRecordCount, count);
  if (FActiveRecord >= std::max(FRecordCount, 1)) {
    FActiveRecord = std::max(FRecordCount - 1, 0);
  }
  if (FCurrentRecord >= FRecordCount) {
    FCurrentRecord = -1;
  }
}

void TDataSet::UpdateBufferCount() {
  if (!FActive) {
    return;
  }
  int needed = 1;
  for (TDataSource* source : FDataSources) {
    for (TDataLink* link : source->DataLinks()) {
      needed = std::max(needed, link->BufferCount());
    }
  }
  SetBufferCount(needed);
}

void TDataSet::SetBufferCount(int count) {
  if (count == FBufferCount) {
    return;
  }
  auto adjustFirstRecords = [this](int delta) {
    for (TDataSource* source : FDataSources) {
      for (TDataLink* link : source->DataLinks()) {
        link->FFirstRecord = std::max(0, link->FFirstRecord + delta);
      }
    }
  };
  if (count < FBufferCount && FRecordCount > 0) {
    // The active row must survive shrinking, so just enough rows are rotated off the front. Going
    // from 10 full buffers to 5 with row 7 active gives delta 3, active row 4 and min(10 - 3, 5) =
    // 5 rows.
    int delta = std::max(0, FActiveRecord - (count - 1));
    for (int i = 0; i < delta; ++i) {
      MoveBuffer(0, FBufferCount);
    }
    FActiveRecord -= delta;
    if (FCurrentRecord != -1) {
      FCurrentRecord -= delta;
      if (FCurrentRecord < 0) {
        FCurrentRecord = -1;
      }
    }
    FRecordCount = std::min(FRecordCount - delta, count);
    adjustFirstRecords(-delta);
  }
  SetBufListSize(count);
  if (FActive && FRecordCount > 0) {
    GetNextRecords();
    if (FRecordCount < FBufferCount) {
      // GetPriorRecord keeps FActiveRecord on its record as the window grows at the front.
      adjustFirstRecords(GetPriorRecords());
    }
  }
}

void TDataSet::ClearBuffers() {
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  FBOF = true;
  FEOF = true;
}

// Expects a record already read into FBuffers[0] and makes it the sole row. Both end flags are
// cleared, which is why First and Last set theirs again after loading.
void TDataSet::ActivateBuffers() {
  FRecordCount = 1;
  FActiveRecord = 0;
  FCurrentRecord = 0;
  FBOF = false;
  FEOF = false;
}

// newIndex counts after the removal: with 6 buffers, MoveBuffer(0, 5) puts the first one at the
// very end.
void TDataSet::MoveBuffer(int curIndex, int newIndex) {
  if (curIndex == newIndex) {
    return;
  }
  TRecordBuffer buffer = FBuffers[static_cast<size_t>(curIndex)];
  FBuffers.erase(FBuffers.begin() + curIndex);
  FBuffers.insert(FBuffers.begin() + newIndex, buffer);
}

const uint8_t* TDataSet::BrowsedRecord() {
  return State() == TDataSetState::dsBrowse && !IsEmpty() ? ActiveBuffer() : nullptr;
}

TRecordBuffer TDataSet::ActiveBuffer() const {
  if (FBuffers.empty()) {
    return nullptr;
  }
  return FBuffers[static_cast<size_t>(FActiveRecord)];
}

int TDataSet::SetActiveRecordIndex(int index) {
  int old = FActiveRecord;
  if (index >= 0 && index < std::max(FRecordCount, 1)) {
    FActiveRecord = index;
  }
  return old;
}

// Does nothing when the cursor is already on that row. A row flagged bfBOF or bfEOF was added by
// Insert or Append without a neighbour to point to, so the cursor goes to that end instead.
void TDataSet::SetCurrentRecord(int index) {
  if (FCurrentRecord == index) {
    return;
  }
  TRecordBuffer buffer = FBuffers[static_cast<size_t>(index)];
  switch (GetBookmarkFlag(buffer)) {
  case TBookmarkFlag::bfCurrent:
  case TBookmarkFlag::bfInserted:
    InternalSetToRecord(buffer);
    break;
  case TBookmarkFlag::bfBOF:
    InternalFirst();
    break;
  case TBookmarkFlag::bfEOF:
    InternalLast();
    break;
  }
  FCurrentRecord = index;
}

void TDataSet::UpdateCursorPos() {
  if (FRecordCount > 0) {
    SetCurrentRecord(FActiveRecord);
  }
}

// Reads the record after the last row into the spare buffer. With room left it becomes the new
// last row; in a full window the first row's buffer is rotated to the end as the next spare, and
// the unchanged FActiveRecord then names the following record.
bool TDataSet::GetNextRecord() {
  if (FRecordCount > 0) {
    SetCurrentRecord(FRecordCount - 1);
  }
  bool ok =
      GetRecord(FBuffers[static_cast<size_t>(FRecordCount)], TGetMode::gmNext, true) == TGetResult::grOK;
  if (ok) {
    if (FRecordCount == 0) {
      ActivateBuffers();
    } else {
      if (FRecordCount < FBufferCount) {
        ++FRecordCount;
      } else {
        MoveBuffer(0, FRecordCount);
      }
      FCurrentRecord = FRecordCount - 1;
    }
  } else {
    CursorPosChanged();
  }
  return ok;
}

bool TDataSet::GetPriorRecord() {
  if (FRecordCount > 0) {
    SetCurrentRecord(0);
  }
  bool ok =
      GetRecord(FBuffers[static_cast<size_t>(FRecordCount)], TGetMode::gmPrior, true) == TGetResult::grOK;
  if (ok) {
    if (FRecordCount == 0) {
      ActivateBuffers();
    } else {
      // The filled spare pushes the rows down by one. With room left, FActiveRecord grows along
      // and keeps its record; in a full window the old last row becomes the spare and the same
      // index names the record before.
      MoveBuffer(FRecordCount, 0);
      if (FRecordCount < FBufferCount) {
        ++FRecordCount;
        ++FActiveRecord;
      }
      FCurrentRecord = 0;
    }
  } else {
    CursorPosChanged();
  }
  return ok;
}

int TDataSet::GetNextRecords() {
  int n = 0;
  while (FRecordCount < FBufferCount && GetNextRecord()) {
    ++n;
  }
  return n;
}

int TDataSet::GetPriorRecords() {
  int n = 0;
  while (FRecordCount < FBufferCount && GetPriorRecord()) {
    ++n;
  }
  return n;
}

// ---- Navigation -----------------------------------------------------------------------------------

void TDataSet::DoBeforeScroll() {
  FireEvent(BeforeScroll);
}

void TDataSet::DoAfterScroll() {
  FireEvent(AfterScroll);
}

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalFirst();
    GetNextRecord();
    GetNextRecords();
  } catch (...) {
    FBOF = true;
    DataEvent(TDataEvent::deDataSetChange, 0);
    throw;
  }
  FBOF = true;
  DataEvent(TDataEvent::deDataSetChange, 0);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalLast();
    // Rows added in front raise FActiveRecord, so the last record stays active: with 3 records and
    // enough room it goes 0, 1, 2.
    GetPriorRecord();
    GetPriorRecords();
  } catch (...) {
    FEOF = true;
    DataEvent(TDataEvent::deDataSetChange, 0);
    throw;
  }
  FEOF = true;
  DataEvent(TDataEvent::deDataSetChange, 0);
  DoAfterScroll();
}

// Returns the signed number of records really moved. With 5 full buffers, row 4 active and 2
// records left, MoveBy(3) shifts the window twice, sets FEOF, reports a scroll of -2 and returns
// 2.
int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  int result = 0;
  DoBeforeScroll();
  if ((distance > 0 && !FEOF) || (distance < 0 && !FBOF)) {
    FBOF = false;
    FEOF = false;
    int oldRecordCount = FRecordCount;
    int scrolled = 0;
    auto notify = [&] {
      if (FRecordCount != oldRecordCount) {
        DataEvent(TDataEvent::deDataSetChange, 0);
      } else {
        DataEvent(TDataEvent::deDataSetScroll, scrolled);
      }
    };
    try {
      while (distance > 0) {
        if (FActiveRecord < FRecordCount - 1) {
          ++FActiveRecord;
        } else {
          // Taken before the read, which may change FRecordCount: 0 means the window will grow, 1
          // that its rows will shift and the links must scroll.
          int step = FRecordCount < FBufferCount ? 0 : 1;
          if (GetNextRecord()) {
            scrolled -= step;
            if (step == 0) {
              FActiveRecord = FRecordCount - 1;
            }
          } else {
            FEOF = true;
            break;
          }
        }
        --distance;
        ++result;
      }
      while (distance < 0) {
        if (FActiveRecord > 0) {
          --FActiveRecord;
        } else {
          int step = FRecordCount < FBufferCount ? 0 : 1;
          if (GetPriorRecord()) {
            scrolled += step;
            FActiveRecord = 0;
          } else {
            FBOF = true;
            break;
          }
        }
        ++distance;
        --result;
      }
    } catch (...) {
      notify();
      throw;
    }
    notify();
    DoAfterScroll();
  }
  return result;
}

// Starts at the active record, not the first, and takes up to maxRows records, or the rest when
// maxRows is zero or negative. The pointer given to take is good for that call alone, as later
// reads can refill the buffer.
int TDataSet::WalkRecords(int maxRows, const std::function<void(const uint8_t* record)>& take) {
  CheckBrowseMode();
  DisableControls();
  struct TEnable {
    TDataSet& DataSet;
    ~TEnable() { DataSet.EnableControls(); }
  } enable{*this};
  int count = 0;
  const auto more = [&] { return !FEOF && (maxRows <= 0 || count < maxRows); };
  if (BeforeScroll || AfterScroll) {
    for (; more(); ++count) {
      take(ActiveBuffer());
      Next();
    }
    return count;
  }
  // Next's step without its events: the window moves on by one record, or ends at Eof.
  try {
    for (; more(); ++count) {
      take(ActiveBuffer());
      FBOF = false;
      if (FActiveRecord < FRecordCount - 1) {
        ++FActiveRecord;
      } else if (GetNextRecord()) {
        FActiveRecord = FRecordCount - 1;
      } else {
        FEOF = true;
      }
    }
  } catch (...) {
    if (count > 0) {
      DataEvent(TDataEvent::deDataSetChange, 0);
    }
    throw;
  }
  if (count > 0) {
    DataEvent(TDataEvent::deDataSetChange, 0);
  }
  return count;
}

bool TDataSet::IsEmpty() {
  return FActiveRecord >= FRecordCount;
}

int TDataSet::RecordCount() {
  return -1;
}

int TDataSet::RecNo() {
  return -1;
}

void TDataSet::SetRecNo(int) {
}

void TDataSet::Resync(const TResyncModes& mode) {
  // With rmExact the record at the cursor must be readable. Otherwise a lost record gives way to
  // the next one, then to the prior one, and failing that the window is emptied.
  if (mode.count(TResyncMode::rmExact) != 0) {
    CursorPosChanged();
    if (GetRecord(FBuffers[static_cast<size_t>(FRecordCount)], TGetMode::gmCurrent, true) !=
        TGetResult::grOK) {
      DatabaseError(msg::RecordNotFound, this);
    }
  } else if (GetRecord(FBuffers[static_cast<size_t>(FRecordCount)], TGetMode::gmCurrent, false) !=
                 TGetResult::grOK &&
             GetRecord(FBuffers[static_cast<size_t>(FRecordCount)], TGetMode::gmNext, false) !=
                 TGetResult::grOK &&
             GetRecord(FBuffers[static_cast<size_t>(FRecordCount)], TGetMode::gmPrior, false) !=
                 TGetResult::grOK) {
    ClearBuffers();
    DataEvent(TDataEvent::deDataSetChange, 0);
    return;
  }
  // Number of rows wanted above the record, read before ActivateBuffers zeroes FActiveRecord. It
  // keeps the old place in the window, or with rmCenter the middle: (10 - 1) / 2 = 4 for 10
  // buffers.
  int count = mode.count(TResyncMode::rmCenter) != 0 ? (FBufferCount - 1) / 2 : FActiveRecord;
  MoveBuffer(FRecordCount, 0);
  ActivateBuffers();
  try {
    // Loading the rows above first fixes the record's place. Following rows then fill the space
    // below, and further prior rows are used if those run out.
    while (count > 0 && GetPriorRecord()) {
      --count;
    }
    GetNextRecords();
    GetPriorRecords();
  } catch (...) {
    DataEvent(TDataEvent::deDataSetChange, 0);
    throw;
  }
  DataEvent(TDataEvent::deDataSetChange, 0);
}

void TDataSet::Refresh() {
  FireEvent(BeforeRefresh);
  CheckBrowseMode();
  // Resync starts from the cursor's position, so the cursor has to be on the active row before the
  // refresh.
  UpdateCursorPos();
  try {
    InternalRefresh();
  } catch (...) {
    Resync({});
    throw;
  }
  Resync({});
  FireEvent(AfterRefresh);
}

} // namespace platform
