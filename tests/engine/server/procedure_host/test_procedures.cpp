// The procedures of the test host: the real server program with these in its registry.
//   Echo      gives back every in-parameter as it came (name, type, size, null flag, value, BLOB bytes).
//   Progress  reports "Passo N" at N * 100 / Steps percent for N = 1 ... Steps (the integer Steps), stops
//             as soon as the client asks to abort, and gives back Done, the last step reported.
//   Fail      raises 11300 naming "Inner": an engine error of the host reaches the client as it is.
//   Secret, Unlisted  as Echo: functions the configuration does not let the test's user call.
//   FailOpens from now on every opening or creation of a file in the host fails as when the process has
//             no descriptor left (the integer Fail 1), or none does (0).

#include "server_procedures.h"

#include "engine/core/data_session.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_fault_injector.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/engine_error.h"

#include <cerrno>

namespace qorvan {

namespace test_procedures {

void Echo(TDataSession&, const TParameterBlock& in, TParameterBlock& out) {
  out = CopyParameterBlock(in.DefinitionPointers(), in.RecordBuffer.data(), in.RecordBuffer.size());
}

void Progress(TDataSession& session, const TParameterBlock& in, TParameterBlock& out) {
  int32_t steps = 0;
  if (!in.Definitions.empty() && in.Definitions[0].DataType == dtInteger)
    steps = GetInt32(in.RecordBuffer.data() + in.Definitions[0].Offset + 1);
  int32_t done = 0;
  for (int32_t step = 1; step <= steps; ++step) {
    bool abort = false;
    session.DoProcedureProgress("Passo " + std::to_string(step), static_cast<uint16_t>(step * 100 / steps),
                                abort);
    done = step;
    if (abort)
      break;
  }
  TFieldDefinition definition;
  definition.FieldName = "Done";
  definition.DataType = dtInteger;
  definition.DataSize = 4;
  uint8_t value[4];
  PutInt32(value, done);
  out.Add(definition, true, value, sizeof value);
}

void Fail(TDataSession&, const TParameterBlock&, TParameterBlock&) {
  TErrorContext context;
  context.ProcedureName = "Inner";
  RaiseError(QORVAN_REMOTENOPROC, context);
}

void FailOpens(TDataSession&, const TParameterBlock& in, TParameterBlock&) {
  int32_t fail = 0;
  if (!in.Definitions.empty() && in.Definitions[0].DataType == dtInteger)
    fail = GetInt32(in.RecordBuffer.data() + in.Definitions[0].Offset + 1);
  if (fail != 0)
    OSFaultInjector::Arm({.operation = OSFaultOperation::kOpen, .repeat = true, .error = EMFILE});
  else
    OSFaultInjector::Clear();
}

} // namespace test_procedures

void RegisterServerProcedures(TServerProcedureHandlers& procedures) {
  procedures.Register("Echo", test_procedures::Echo);
  procedures.Register("Progress", test_procedures::Progress);
  procedures.Register("Fail", test_procedures::Fail);
  procedures.Register("Secret", test_procedures::Echo);
  procedures.Register("Unlisted", test_procedures::Echo);
  procedures.Register("FailOpens", test_procedures::FailOpens);
}

} // namespace qorvan
