#pragma once

// The exceptions of the data-access framework and the message texts it raises. A message raised "for"
// a component is prefixed with the component's name and ": " when it has one.

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class TComponent;

class EDatabaseError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A change that a provider could not apply. Carries the native error code of the failure, the code of
// the update error before it (0 when none) and the exception that caused it.
class EUpdateError : public EDatabaseError {
public:
  EUpdateError(const std::string& message, std::string context, int errorCode, int previousError,
               std::exception_ptr original);
  const std::string& Context() const { return FContext; }
  int ErrorCode() const { return FErrorCode; }
  int PreviousError() const { return FPreviousError; }
  std::exception_ptr OriginalException() const { return FOriginal; }

private:
  std::string FContext;
  int FErrorCode;
  int FPreviousError;
  std::exception_ptr FOriginal;
};

// Raised by a Variant that cannot become the asked type.
class EVariantError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Raised when an object is handed where an object of another class is required.
class EInvalidCast : public std::runtime_error {
public:
  EInvalidCast() : std::runtime_error("Invalid class typecast") {}
};

// Raised inside an event to stop an operation silently: callers pass it on, the exception handler
// shows nothing for it.
class EAbort : public std::runtime_error {
public:
  EAbort() : std::runtime_error("Operation aborted") {}
};

[[noreturn]] void Abort();

// `format` with its first %s replaced by `argument`.
std::string FormatMessage(std::string_view format, std::string_view argument);

[[noreturn]] void DatabaseError(std::string_view message, const TComponent* component = nullptr);
[[noreturn]] void DatabaseErrorFmt(std::string_view format, std::string_view argument,
                                   const TComponent* component = nullptr);

namespace msg {
inline constexpr const char* FieldNotFound = "Field '%s' not found";
inline constexpr const char* FieldNameMissing = "Field name missing";
inline constexpr const char* DuplicateFieldName = "Duplicate field name '%s'";
inline constexpr const char* FieldTypeUnknown = "Field '%s' is of an unknown type";
inline constexpr const char* FieldTypeUnsupported = "Field '%s' is of an unsupported type";
inline constexpr const char* InvalidFieldSize = "Invalid field size";
inline constexpr const char* FieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* FieldRequired = "Field '%s' must have a value";
inline constexpr const char* FieldIndexOutOfRange = "Field index out of range";
inline constexpr const char* NotEditing = "Dataset is not in edit or insert mode";
inline constexpr const char* DataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* DataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* DataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* DataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* DataSetUnidirectional = "Operation not allowed on a unidirectional dataset";
inline constexpr const char* RecordNotFound = "Record not found";
inline constexpr const char* BookmarkNotFound = "Bookmark not found";
inline constexpr const char* CircularDataLink = "Circular datalinks are not allowed";
inline constexpr const char* NotBrowsing = "Cannot perform this operation while the dataset is being edited";
inline constexpr const char* IndexNotFound = "Index '%s' not found";
inline constexpr const char* DuplicateIndexName = "Duplicate index name '%s'";
inline constexpr const char* NoIndexForFields = "No index for fields '%s'";
inline constexpr const char* NoFieldsForLocate = "No fields specified for locate";
inline constexpr const char* TooManyLocateFields = "Too many fields for locate";
inline constexpr const char* BlobNotInLocate = "Blob field '%s' not allowed in locate or lookup";
inline constexpr const char* NotABlobField = "Field '%s' is not a blob field";
inline constexpr const char* ParameterNotFound = "Parameter '%s' not found";
inline constexpr const char* InvalidFilter = "Invalid filter expression: %s";
inline constexpr const char* NoProvider = "Missing data provider or data packet";
inline constexpr const char* NoDataSet = "Missing DataSet property";
inline constexpr const char* CommandTextNotAllowed = "Dynamic SQL statements are not allowed by the provider";
inline constexpr const char* RecordChanged = "Record not found or changed by another user";
inline constexpr const char* InvalidFloatValue = "'%s' is not a valid floating point value";
inline constexpr const char* InvalidIntegerValue = "'%s' is not a valid integer value";
inline constexpr const char* InvalidBoolValue = "'%s' is not a valid boolean value";
inline constexpr const char* InvalidDateValue = "'%s' is not a valid date";
inline constexpr const char* InvalidTimeValue = "'%s' is not a valid time";
inline constexpr const char* InvalidDateTimeValue = "'%s' is not a valid date and time";
inline constexpr const char* ValueOutOfRange = "Value out of range";
inline constexpr const char* TextTooLong = "Value of field '%s' is too long";
inline constexpr const char* TrueText = "True";
inline constexpr const char* FalseText = "False";
} // namespace msg

} // namespace platform
