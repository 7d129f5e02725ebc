// Remote administration of users, databases and procedures (840 to 991).

#include "engine/core/remote_administration.h"

#include "engine/core/remote_administration_call.h"
#include "engine/core/remote_text_lists.h"

namespace qorvan {

namespace {

// What GetRemoteUser reports for a server older than kVersionUserMaxConnections, whose reply holds
// no such value.
constexpr uint16_t kOlderServerMaxConnections = 100;
// Added to a base grant code to choose the kind of object: kAddGrant + kDatabase is kAddGrant
// itself, kAddGrant + kProcedure the code after it. Changing either number changes the requests
// that are sent.
constexpr uint16_t kDatabase = 0, kProcedure = 1;

// A password crosses only an enciphered connection: refused before anything is sent.
void RefuseUnenciphered(TDataSession& session) {
  // A session that is not remote passes, whatever its encryption state.
  if (session.IsRemote() && !session.IsEncrypted())
    RaiseError(QORVAN_REMOTEENCRYPTREQ);
}

// Fetches a list of names. A null name adds nothing to the body and suits the lists of all users,
// databases or procedures; a given name asks for the users of that one object.
void ListRequest(TDataSession& session, uint16_t code, const std::string* name,
                 std::vector<std::string>& list) {
  // ReadTextList appends, so old names would otherwise stay in front of the new ones. A call that
  // raises before its reply is read leaves the list empty rather than unchanged.
  list.clear();
  // Throughout these calls the flag is true where a reply body is read and false where NoReply is
  // passed.
  CallRemoteAdministration(
      session, code, true,
      [&](TFrameBuilder& body) {
        if (name)
          body.PackString(*name);
      },
      [&](TFrameReader& reply) { ReadTextList(reply, list); });
}

// A request whose body is the given texts and whose reply is empty.
void ChangeRequest(TDataSession& session, uint16_t code, std::initializer_list<const std::string*> texts) {
  CallRemoteAdministration(
      session, code, false,
      [&](TFrameBuilder& body) {
        // The texts carry no labels, so their order in the list is all that tells them apart; each
        // caller has to keep the order of its request.
        for (const std::string* text : texts)
          body.PackString(*text);
      },
      NoReply);
}

// Adding and modifying a user share this body and differ only in the code. Every value is sent
// each time and none can be marked as unchanged, so a caller that modifies one setting has to
// supply the others as well.
void SendUser(TDataSession& session, uint16_t code, const std::string& userName, const TSecretText& password,
              const std::string& description, bool isAdministrator, uint16_t maxConnections) {
  RefuseUnenciphered(session);
  CallRemoteAdministration(
      session, code, false,
      [&](TFrameBuilder& body) {
        body.PackString(userName);
        // Reveal hands the password to the frame as ordinary text, which is why the check above
        // comes before the body is built.
        body.PackString(password.Reveal());
        body.PackString(description);
        body.PackBool(isAdministrator);
        // The limit goes last and only to servers that know it. For an older one the body ends
        // after the administrator flag and the caller's limit is dropped without an error.
        if (session.Remote().RemoteEngineVersion >= kVersionUserMaxConnections)
          body.PackWord(maxConnections);
      },
      NoReply);
}

// Adds, modifies or deletes one user's rights to a database or procedure. Null rights, used for
// deletion, leave the value out of the body; rights of 0 are still sent, because the pointer is
// tested and not the number.
void GrantUserChange(TDataSession& session, uint16_t code, const std::string& name, const std::string& user,
                     const int32_t* rights) {
  CallRemoteAdministration(
      session, code, false,
      [&](TFrameBuilder& body) {
        body.PackString(name);
        body.PackString(user);
        if (rights)
          body.PackInt32(*rights);
      },
      NoReply);
}

void GetGrantUser(TDataSession& session, uint16_t code, const std::string& name, const std::string& user,
                  int32_t& rights) {
  CallRemoteAdministration(
      session, code, true,
      [&](TFrameBuilder& body) {
        body.PackString(name);
        body.PackString(user);
      },
      [&](TFrameReader& reply) { rights = reply.Int32(); });
}

} // namespace

using namespace admin_request_code;

// Sends just the name and the new password, so unlike ModifyRemoteUser it needs none of the user's
// other settings.
void ModifyRemoteUserPassword(TDataSession& session, const std::string& userName,
                              const TSecretText& password) {
  RefuseUnenciphered(session);
  CallRemoteAdministration(
      session, kModifyUserPassword, false,
      [&](TFrameBuilder& body) {
        body.PackString(userName);
        body.PackString(password.Reveal());
      },
      NoReply);
}

void GetRemoteUserNames(TDataSession& session, std::vector<std::string>& list) {
  ListRequest(session, kGetUserNames, nullptr, list);
}

void AddRemoteUser(TDataSession& session, const std::string& userName, const TSecretText& password,
                   const std::string& description, bool isAdministrator, uint16_t maxConnections) {
  SendUser(session, kAddUser, userName, password, description, isAdministrator, maxConnections);
}

void ModifyRemoteUser(TDataSession& session, const std::string& userName, const TSecretText& password,
                      const std::string& description, bool isAdministrator, uint16_t maxConnections) {
  SendUser(session, kModifyUser, userName, password, description, isAdministrator, maxConnections);
}

void DeleteRemoteUser(TDataSession& session, const std::string& userName) {
  ChangeRequest(session, kDeleteUser, {&userName});
}

// The reply is read in the order SendUser packs its values, without the user name, which the
// caller already has. The reads have to stay in this order, since each one takes the next bytes of
// the reply.
void GetRemoteUser(TDataSession& session, const std::string& userName, TSecretText& password,
                   std::string& description, bool& isAdministrator, uint16_t& maxConnections) {
  CallRemoteAdministration(
      session, kGetUser, true, [&](TFrameBuilder& body) { body.PackString(userName); },
      [&](TFrameReader& reply) {
        password = TSecretText(reply.String());
        description = reply.String();
        isAdministrator = reply.Bool();
        // The same version test as in SendUser. Reading the word from an older server would run
        // past the administrator flag, the last value it sends.
        maxConnections = session.Remote().RemoteEngineVersion >= kVersionUserMaxConnections
                             ? reply.Word()
                             : kOlderServerMaxConnections;
      });
}

void GetRemoteDatabaseNames(TDataSession& session, std::vector<std::string>& list) {
  ListRequest(session, kGetDatabaseNames, nullptr, list);
}

void GetRemoteProcedureNames(TDataSession& session, std::vector<std::string>& list) {
  ListRequest(session, kGetProcedureNames, nullptr, list);
}

void AddRemoteDatabase(TDataSession& session, const std::string& name, const std::string& description,
                       const std::string& serverPath) {
  // The path follows the description here and in ModifyRemoteDatabase, and GetRemoteDatabase reads
  // the two back in that order.
  ChangeRequest(session, kAddGrant + kDatabase, {&name, &description, &serverPath});
}

void ModifyRemoteDatabase(TDataSession& session, const std::string& name, const std::string& description,
                          const std::string& serverPath) {
  // Description and path always travel together, even when only one of them has changed.
  ChangeRequest(session, kModifyGrant + kDatabase, {&name, &description, &serverPath});
}

void DeleteRemoteDatabase(TDataSession& session, const std::string& name) {
  ChangeRequest(session, kDeleteGrant + kDatabase, {&name});
}

void GetRemoteDatabase(TDataSession& session, const std::string& name, std::string& description,
                       std::string& serverPath) {
  CallRemoteAdministration(
      session, kGetGrant + kDatabase, true, [&](TFrameBuilder& body) { body.PackString(name); },
      [&](TFrameReader& reply) {
        description = reply.String();
        serverPath = reply.String();
      });
}

void AddRemoteProcedure(TDataSession& session, const std::string& name, const std::string& description) {
  // A procedure has no path, so its body is one text shorter than that of a database although both
  // start from the same base code.
  ChangeRequest(session, kAddGrant + kProcedure, {&name, &description});
}

void ModifyRemoteProcedure(TDataSession& session, const std::string& name, const std::string& description) {
  ChangeRequest(session, kModifyGrant + kProcedure, {&name, &description});
}

void DeleteRemoteProcedure(TDataSession& session, const std::string& name) {
  ChangeRequest(session, kDeleteGrant + kProcedure, {&name});
}

void GetRemoteProcedure(TDataSession& session, const std::string& name, std::string& description) {
  CallRemoteAdministration(
      session, kGetGrant + kProcedure, true, [&](TFrameBuilder& body) { body.PackString(name); },
      [&](TFrameReader& reply) { description = reply.String(); });
}

void GetRemoteDatabaseUserNames(TDataSession& session, const std::string& name,
                                std::vector<std::string>& list) {
  // The name makes ListRequest ask about this one database; GetRemoteDatabaseNames passes null
  // instead.
  ListRequest(session, kGetGrantUserNames + kDatabase, &name, list);
}

void GetRemoteProcedureUserNames(TDataSession& session, const std::string& name,
                                 std::vector<std::string>& list) {
  ListRequest(session, kGetGrantUserNames + kProcedure, &name, list);
}

void AddRemoteDatabaseUser(TDataSession& session, const std::string& name, const std::string& authorizedUser,
                           int32_t rights) {
  // A pointer to the parameter is enough, because the body is packed before the call returns.
  GrantUserChange(session, kAddGrantUser + kDatabase, name, authorizedUser, &rights);
}

void ModifyRemoteDatabaseUser(TDataSession& session, const std::string& name,
                              const std::string& authorizedUser, int32_t rights) {
  GrantUserChange(session, kModifyGrantUser + kDatabase, name, authorizedUser, &rights);
}

void DeleteRemoteDatabaseUser(TDataSession& session, const std::string& name,
                              const std::string& authorizedUser) {
  // Null rights: the body ends after the user name.
  GrantUserChange(session, kDeleteGrantUser + kDatabase, name, authorizedUser, nullptr);
}

void GetRemoteDatabaseUser(TDataSession& session, const std::string& name, const std::string& authorizedUser,
                           int32_t& rights) {
  GetGrantUser(session, kGetGrantUser + kDatabase, name, authorizedUser, rights);
}

void AddRemoteProcedureUser(TDataSession& session, const std::string& name, const std::string& authorizedUser,
                            int32_t rights) {
  GrantUserChange(session, kAddGrantUser + kProcedure, name, authorizedUser, &rights);
}

void ModifyRemoteProcedureUser(TDataSession& session, const std::string& name,
                               const std::string& authorizedUser, int32_t rights) {
  // The same body as for adding, so the rights sent are the complete new value and not a
  // difference from the old one.
  GrantUserChange(session, kModifyGrantUser + kProcedure, name, authorizedUser, &rights);
}

void DeleteRemoteProcedureUser(TDataSession& session, const std::string& name,
                               const std::string& authorizedUser) {
  GrantUserChange(session, kDeleteGrantUser + kProcedure, name, authorizedUser, nullptr);
}

void GetRemoteProcedureUser(TDataSession& session, const std::string& name, const std::string& authorizedUser,
                            int32_t& rights) {
  // The rights arrive as a plain 32-bit number and are passed on without being checked or
  // interpreted here.
  GetGrantUser(session, kGetGrantUser + kProcedure, name, authorizedUser, rights);
}

} // namespace qorvan
