// Administration requests on server users: 850 list, 860 add, 870 modify, 880 delete, 890 get.
// Passwords travel only over enciphered connections and are never read back: 890 answers an empty
// text, and an empty password in 870 keeps the stored one.

#include "engine/core/remote_administration.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/secret_text.h"
#include "engine/server/admin_requests.h"
#include "engine/server/data_server.h"
#include "engine/server/server_administration.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_session.h"

namespace qorvan {
namespace admin_request {

namespace {

// Stands in for the connection limit when the client's version is too old to send one.
constexpr uint16_t kOlderClientMaxConnections = 100;

// A password must never cross the wire in clear.
void CheckPasswordEnciphered(TAdminThread& connection) {
  if (!connection.ClientEncrypted())
    RaiseError(QORVAN_REMOTEENCRYPTREQ);
}

// The members follow the order of the values in the frame. MaxConnections keeps its default unless
// ReadUserValues finds a newer client.
struct TUserValues {
  TSecretText Password;
  std::string Description;
  bool Administrator = false;
  uint16_t MaxConnections = kOlderClientMaxConnections;
};

// Expects the reader just behind the user name, so the caller must take the name first. The
// password is put into a TSecretText as soon as it is read.
TUserValues ReadUserValues(TAdminThread& connection) {
  TFrameReader& request = connection.Request();
  TUserValues values;
  values.Password = TSecretText(request.String());
  values.Description = request.String();
  values.Administrator = request.Bool();
  // An older client's frame ends with the administrator flag, so reading a further word would go
  // past its values. Add and modify from such a client both pass 100.
  if (connection.ClientVersion() >= kVersionUserMaxConnections)
    values.MaxConnections = request.Word();
  return values;
}

void GetUserNames(TAdminThread& connection, TAdminSession&) {
  std::vector<std::string> users = connection.Server().Configuration().GetUserList();
  connection.BeginReply(0);
  PackTextList(connection.Reply(), users);
}

// The encryption check comes before any value is read, and the name is checked before the password
// is taken from the frame.
void AddUser(TAdminThread& connection, TAdminSession&) {
  CheckPasswordEnciphered(connection);
  TServerAdministration administration(connection.Server());
  std::string user = connection.Request().String();
  administration.CheckUserName(user);
  TUserValues values = ReadUserValues(connection);
  administration.AddUser(user, values.Password, values.Description, values.Administrator,
                         values.MaxConnections);
  connection.BeginReply(0);
}

// Reads the same frame as an add, but does not call CheckUserName; the name goes straight to
// ModifyUser with the new values.
void ModifyUser(TAdminThread& connection, TAdminSession&) {
  CheckPasswordEnciphered(connection);
  std::string user = connection.Request().String();
  TUserValues values = ReadUserValues(connection);
  TServerAdministration(connection.Server())
      .ModifyUser(user, values.Password, values.Description, values.Administrator, values.MaxConnections);
  connection.BeginReply(0);
}

void DeleteUser(TAdminThread& connection, TAdminSession&) {
  TServerAdministration(connection.Server()).DeleteUser(connection.Request().String());
  connection.BeginReply(0);
}

// The reply has the same order as the values of an add: password, description, administrator flag,
// connection limit. The empty text holds the password's place, so the client can use one layout
// for both directions.
void GetUser(TAdminThread& connection, TAdminSession&) {
  std::string user = connection.Request().String();
  std::string description;
  bool administrator = false;
  uint16_t maxConnections = 0;
  TServerAdministration(connection.Server()).GetUser(user, description, administrator, maxConnections);
  connection.BeginReply(0);
  TFrameBuilder& reply = connection.Reply();
  reply.PackString(""); // the stored hash stays on the server
  reply.PackString(description);
  reply.PackBool(administrator);
  // The same version test as in ReadUserValues. Both must change together, or one side would read
  // a word that the other did not send.
  if (connection.ClientVersion() >= kVersionUserMaxConnections)
    reply.PackWord(maxConnections);
}

} // namespace

void AddUserRequests(TAdminRequestTable& table) {
  table[850] = GetUserNames;
  table[860] = AddUser;
  table[870] = ModifyUser;
  table[880] = DeleteUser;
  table[890] = GetUser;
}

} // namespace admin_request
} // namespace qorvan
