// A parameter's value from and to other objects: fields, string lists, datasets in the table stream
// format, objects that write themselves to a stream, streams and files.

#include "engine/components/engine_mappings.h"
#include "engine/components/query.h"
#include "engine/components/query_params.h"
#include "engine/components/table.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_file.h"
#include "engine/runtime/engine_error.h"
#include "platform/data/field.h"
#include "platform/data/streams.h"
#include "platform/data/string_list.h"

#include <algorithm>
#include <climits>

namespace qorvan {

using platform::TFieldType;
using platform::TVariant;

namespace query_param_streams {

// A file routine failed: the system's error (its own number kept for the message), naming the file.
[[noreturn]] void RaiseParamFileError(const std::string& fileName, uint16_t otherwise) {
  const auto code = static_cast<uint16_t>(OSError());
  RaiseFileError(code != 0 ? code : otherwise, fileName);
}

// Files are moved in pieces so that a large value never asks for one system call of its whole size.
constexpr int kFilePieceBytes = 1 << 20;

} // namespace query_param_streams

void TQORVANParam::Assign(const platform::TField& source) {
  AssignField(source);
}

void TQORVANParam::Assign(const platform::TStringList& source) {
  SetAsMemo(source.Text());
}

void TQORVANParam::Assign(TQORVANTable& source) {
  platform::TMemoryStream stream;
  source.SaveToStream(stream);
  LoadFromStream(stream, platform::ftBlob);
}

void TQORVANParam::Assign(TQORVANQuery& source) {
  platform::TMemoryStream stream;
  source.SaveToStream(stream);
  LoadFromStream(stream, platform::ftBlob);
}

void TQORVANParam::Assign(platform::IStreamPersist& source) {
  platform::TMemoryStream stream;
  source.SaveToStream(stream);
  LoadFromStream(stream, platform::ftGraphic);
}

void TQORVANParam::AssignTo(platform::TField& dest) const {
  dest.SetValue(IsNull() ? TVariant::Null() : Value());
}

void TQORVANParam::AssignTo(TQORVANTable& dest) const {
  platform::TMemoryStream stream;
  SaveToStream(stream);
  stream.SetPosition(0);
  dest.LoadFromStream(stream);
}

void TQORVANParam::AssignTo(TQORVANQuery& dest) const {
  platform::TMemoryStream stream;
  SaveToStream(stream);
  stream.SetPosition(0);
  dest.LoadFromStream(stream);
}

void TQORVANParam::LoadFromStream(platform::TStream& stream, TFieldType blobType) {
  const std::string bytes = stream.ReadAll();
  SetDataType(blobType);
  SetValue(TVariant(ParamKeepsRawBytes(blobType) ? bytes : FromCore(bytes)));
}

void TQORVANParam::SaveToStream(platform::TStream& stream) const {
  const TFieldType type = DataType();
  stream.WriteAll(ParamKeepsRawBytes(type) ? ParamCoreBytes(type, Value()) : ToCore(AsString()));
}

void TQORVANParam::LoadFromFile(const std::string& fileName, TFieldType blobType) {
  using namespace query_param_streams;
  // Read alone: a writer that has the file open, or comes while it is read, is kept out, so the value
  // is never a mix of two versions.
  OSFile file(OpenOSFile(fileName, {.ReadOnly = true, .Exclusive = true}));
  if (!file.IsOpen())
    RaiseParamFileError(fileName, QORVAN_OSUNKNOWN);
  const int64_t size = OpenOSFileSize(file.Get());
  if (size < 0)
    RaiseParamFileError(fileName, QORVAN_READERR);
  std::string bytes;
  bytes.reserve(static_cast<size_t>(size));
  std::string piece(static_cast<size_t>(kFilePieceBytes), '\0');
  for (;;) {
    const int got = ReadOSFile(file.Get(), piece.data(), kFilePieceBytes);
    if (got < 0)
      RaiseParamFileError(fileName, QORVAN_READERR);
    if (got == 0)
      break;
    bytes.append(piece.data(), static_cast<size_t>(got));
  }
  file.Reset();
  platform::TMemoryStream stream(std::move(bytes));
  LoadFromStream(stream, blobType);
}

void TQORVANParam::SaveToFile(const std::string& fileName) const {
  using namespace query_param_streams;
  platform::TMemoryStream stream;
  SaveToStream(stream);
  const std::string& bytes = stream.Data();
  OSFile file(CreateOSFile(fileName));
  if (!file.IsOpen())
    RaiseParamFileError(fileName, QORVAN_OSUNKNOWN);
  for (size_t done = 0; done < bytes.size();) {
    const int count = static_cast<int>(std::min(bytes.size() - done, static_cast<size_t>(kFilePieceBytes)));
    if (WriteOSFile(file.Get(), bytes.data() + done, count) != count)
      RaiseParamFileError(fileName, QORVAN_WRITEERR);
    done += static_cast<size_t>(count);
  }
  if (!CloseOSFile(file.Release()))
    RaiseParamFileError(fileName, QORVAN_WRITEERR);
}

std::string TQORVANParam::GetDisplayName() const {
  if (!FName.empty())
    return FName;
  int index = -1;
  if (FCollection != nullptr)
    for (int i = 0; i < FCollection->Count(); ++i)
      if (&FCollection->Own(i) == this)
        index = i;
  return "Item" + std::to_string(index + 1);
}

} // namespace qorvan
