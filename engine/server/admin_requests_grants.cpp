// Administration requests on databases (900-990, even tens) and server procedures (901-991, odd
// units): their lists, descriptions and folders, and the user-name patterns with the rights that
// reach them. Both kinds share one shape; a database also has a folder.

#include "engine/server/admin_requests.h"
#include "engine/server/data_server.h"
#include "engine/server/server_administration.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_session.h"

namespace qorvan {
namespace admin_request {

namespace {

// The procedure list depends on the user of the session, so this is the one handler in the family
// that uses its session argument. The list is complete before the reply is begun.
template <bool Procedure> void GrantNames(TAdminThread& connection, TAdminSession& session) {
  TConfiguration& configuration = connection.Server().Configuration();
  // Every database is listed; the procedures are those the user may execute (all of them for an
  // administrator).
  std::vector<std::string> names = Procedure ? configuration.GetProcedureList(session.UserName, true)
                                             : configuration.GetDatabaseList(session.UserName, false);
  connection.BeginReply(0);
  PackTextList(connection.Reply(), names);
}

// The frame holds the name, the description and, for a database, the folder. The name is checked
// before the remaining texts are read. The choice of kind is a plain if on a constant, so both
// branches must compile for both kinds.
template <bool Procedure> void AddGrant(TAdminThread& connection, TAdminSession&) {
  TFrameReader& request = connection.Request();
  TServerAdministration administration(connection.Server());
  std::string name = request.String();
  if (Procedure) {
    administration.CheckProcedureName(name);
    administration.AddProcedure(name, request.String());
  } else {
    administration.CheckDatabaseName(name);
    // The description goes into a local first because C++ leaves the evaluation order of arguments
    // open. Two String() calls in one argument list could swap the description and the folder. The
    // single read left in the call below has no such problem.
    std::string description = request.String();
    administration.AddDatabase(name, description, request.String());
  }
  connection.BeginReply(0);
}

// Both kinds send the name and the description. Only a database sends a third text, which is read
// inside its own branch so that a procedure request is never read beyond its second text.
template <bool Procedure> void ModifyGrant(TAdminThread& connection, TAdminSession&) {
  TFrameReader& request = connection.Request();
  TServerAdministration administration(connection.Server());
  std::string name = request.String();
  std::string description = request.String();
  if (Procedure)
    administration.ModifyProcedure(name, description);
  else
    administration.ModifyDatabase(name, description, request.String());
  connection.BeginReply(0);
}

// The reply has no values after result 0. It is begun only once the deletion has returned, so an
// error raised there is not preceded by a success.
template <bool Procedure> void DeleteGrant(TAdminThread& connection, TAdminSession&) {
  TServerAdministration administration(connection.Server());
  std::string name = connection.Request().String();
  if (Procedure)
    administration.DeleteProcedure(name);
  else
    administration.DeleteDatabase(name);
  connection.BeginReply(0);
}

// The path stays empty for a procedure and is left out of its reply altogether: 940 answers two
// texts, 941 only one. A client must therefore read by the request code it sent.
template <bool Procedure> void GetGrant(TAdminThread& connection, TAdminSession&) {
  TServerAdministration administration(connection.Server());
  std::string name = connection.Request().String();
  std::string description, path;
  if (Procedure)
    administration.GetProcedure(name, description);
  else
    administration.GetDatabase(name, description, path);
  connection.BeginReply(0);
  connection.Reply().PackString(description);
  if (!Procedure)
    connection.Reply().PackString(path);
}

// The patterns are collected into a local list before the reply begins, as in the other handlers
// here that can fail on a name.
template <bool Procedure> void GrantPatterns(TAdminThread& connection, TAdminSession&) {
  TServerAdministration administration(connection.Server());
  std::string name = connection.Request().String();
  std::vector<std::string> patterns;
  if (Procedure)
    administration.GetProcedureUserNames(name, patterns);
  else
    administration.GetDatabaseUserNames(name, patterns);
  connection.BeginReply(0);
  PackTextList(connection.Reply(), patterns);
}

// The name and the pattern of a pattern request; an add refuses a blank pattern before anything else.
struct TPatternRequest {
  std::string Name, Pattern;
};

// Shared front part of the four pattern requests 960 to 990 and 961 to 991. It leaves the reader
// just behind the pattern, which is where an add or a modify finds the rights.
TPatternRequest ReadPattern(TAdminThread& connection, TServerAdministration& administration, bool procedure,
                            bool adding) {
  TFrameReader& request = connection.Request();
  TPatternRequest values;
  values.Name = request.String();
  values.Pattern = request.String();
  // The pattern check comes before the grant check, so an add that fails both reports the
  // pattern's error. The other three requests skip it and go straight to CheckGrant.
  if (adding)
    administration.CheckPattern(procedure, values.Name, values.Pattern);
  administration.CheckGrant(procedure, values.Name);
  return values;
}

template <bool Procedure> void AddPattern(TAdminThread& connection, TAdminSession&) {
  TServerAdministration administration(connection.Server());
  TPatternRequest values = ReadPattern(connection, administration, Procedure, true);
  // The rights follow the pattern in the frame. They can be read in the argument list because this
  // is the only read left and ReadPattern has already finished.
  administration.AddGrantUser(Procedure, values.Name, values.Pattern, connection.Request().Int32());
  connection.BeginReply(0);
}

template <bool Procedure> void ModifyPattern(TAdminThread& connection, TAdminSession&) {
  TServerAdministration administration(connection.Server());
  TPatternRequest values = ReadPattern(connection, administration, Procedure, false);
  // Same frame as an add, name, pattern and rights, but ReadPattern was told not to run the add's
  // pattern check.
  administration.ModifyGrantUser(Procedure, values.Name, values.Pattern, connection.Request().Int32());
  connection.BeginReply(0);
}

template <bool Procedure> void DeletePattern(TAdminThread& connection, TAdminSession&) {
  TServerAdministration administration(connection.Server());
  TPatternRequest values = ReadPattern(connection, administration, Procedure, false);
  administration.DeleteGrantUser(Procedure, values.Name, values.Pattern);
  connection.BeginReply(0);
}

// Reads the same name and pattern as a delete and answers the rights as one 32-bit number, the
// form in which add and modify receive them.
template <bool Procedure> void GetPattern(TAdminThread& connection, TAdminSession&) {
  TServerAdministration administration(connection.Server());
  TPatternRequest values = ReadPattern(connection, administration, Procedure, false);
  int32_t rights = administration.GetGrantUser(Procedure, values.Name, values.Pattern);
  connection.BeginReply(0);
  connection.Reply().PackInt32(rights);
}

template <bool Procedure> void AddKind(TAdminRequestTable& table) {
  // The kind decides the last digit of the code: 960 + 0 is AddPattern for databases and 960 + 1 =
  // 961 is the same template for procedures. A new request must keep this pairing to be reachable
  // for both kinds.
  const uint16_t offset = Procedure ? 1 : 0;
  table[900 + offset] = GrantNames<Procedure>;
  table[910 + offset] = AddGrant<Procedure>;
  table[920 + offset] = ModifyGrant<Procedure>;
  table[930 + offset] = DeleteGrant<Procedure>;
  table[940 + offset] = GetGrant<Procedure>;
  table[950 + offset] = GrantPatterns<Procedure>;
  table[960 + offset] = AddPattern<Procedure>;
  table[970 + offset] = ModifyPattern<Procedure>;
  table[980 + offset] = DeletePattern<Procedure>;
  table[990 + offset] = GetPattern<Procedure>;
}

} // namespace

// The two calls fill separate codes, even tens and odd units, so their order does not matter. An
// assignment to a code already in the table would silently replace its handler.
void AddGrantRequests(TAdminRequestTable& table) {
  AddKind<false>(table);
  AddKind<true>(table);
}

} // namespace admin_request
} // namespace qorvan
