// The engine component's own operations: the function collection it copies into the engine, and the
// literal texts, which convert between the component layer's UTF-8 and the engine's 8-bit forms.

#include "engine/components/engine_instance.h"
#include "engine/runtime/literal_text.h"
#include "engine/runtime/text_routines.h"

namespace qorvan {

void TQORVANEngine::SetFunctions(const TQORVANFunctions& value) {
  TQORVANFunctions& own = Functions();
  // Assigning the collection to itself must stop here, since the Clear below would empty the
  // source before it is copied.
  if (&own == &value)
    return;
  // Checked before Clear, so a refused change leaves the existing functions in place.
  TQORVANFunctions::CheckEngineInactive();
  own.Clear();
  for (int i = 0; i < value.Count(); ++i) {
    const TQORVANFunction& source = value.Items(i);
    // Each copy is created with the source's result type and name, then Assign takes over the rest
    // from the source item.
    own.CreateFunction(source.ResultType(), source.Name()).Assign(source);
  }
}

std::string TQORVANEngine::QuotedSQLStr(const std::string& value) {
  // The text is quoted in its 8-bit form and converted back afterwards, so the quoting works on
  // the bytes the engine itself uses.
  return FromCore(SQLStringLiteral(ToCore(value)));
}
std::string TQORVANEngine::DateToAnsiStr(TDateTime value) {
  // The qorvan:: qualifier is needed here and in the methods below: the bare name would find this
  // member first and call it again without end.
  return qorvan::DateToAnsiStr(value);
}
std::string TQORVANEngine::TimeToAnsiStr(TDateTime value, bool militaryTime) {
  return qorvan::TimeToAnsiStr(value, militaryTime);
}
std::string TQORVANEngine::DateTimeToAnsiStr(TDateTime value, bool militaryTime) {
  return qorvan::DateTimeToAnsiStr(value, militaryTime);
}
TDateTime TQORVANEngine::AnsiStrToDate(const std::string& value) {
  // Text coming in is converted to the 8-bit form before it is parsed; the value that comes out
  // needs no conversion.
  return qorvan::AnsiStrToDate(ToCore(value));
}
TDateTime TQORVANEngine::AnsiStrToTime(const std::string& value) {
  return qorvan::AnsiStrToTime(ToCore(value));
}
TDateTime TQORVANEngine::AnsiStrToDateTime(const std::string& value) {
  return qorvan::AnsiStrToDateTime(ToCore(value));
}
std::string TQORVANEngine::BooleanToAnsiStr(bool value) {
  return qorvan::BooleanToAnsiStr(value);
}
bool TQORVANEngine::AnsiStrToBoolean(const std::string& value) {
  return qorvan::AnsiStrToBoolean(ToCore(value));
}
std::string TQORVANEngine::FloatToAnsiStr(double value) {
  return qorvan::FloatToAnsiStr(value);
}
double TQORVANEngine::AnsiStrToFloat(const std::string& value) {
  return qorvan::AnsiStrToFloat(ToCore(value));
}
std::string TQORVANEngine::CurrToAnsiStr(TCurrency value) {
  return qorvan::CurrToAnsiStr(value);
}
TCurrency TQORVANEngine::AnsiStrToCurr(const std::string& value) {
  return qorvan::AnsiStrToCurr(ToCore(value));
}

} // namespace qorvan
