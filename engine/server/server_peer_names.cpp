// How a main-listener connection names a table file in an error reply: the folder of one of its
// session's databases becomes that database's name, so the peer learns which database and file are
// meant (as a local session names its folder) and never a folder of the server.

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/runtime/path_names.h"
#include "engine/server/data_server.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_session.h"

namespace qorvan {

std::string TServerThread::PeerTableName(const std::string& tableName) {
  const std::string own = TBaseThread::PeerTableName(tableName);
  if (!IsPathName(tableName))
    return own;
  auto* session = dynamic_cast<TServerSession*>(Server().AcquireSession(SessionHandle(), false, false));
  if (session == nullptr)
    return own;
  THandleObjects& directories = session->DataSession().DataDirectories();
  int32_t handle = 0;
  THandleObject* object = nullptr;
  while (directories.NextObject(handle, object)) {
    const auto* directory = dynamic_cast<const TDataDirectory*>(object);
    if (directory == nullptr || directory->Directory().empty())
      continue;
    std::string folder = directory->Directory();
    if (folder.back() != '/')
      folder += '/';
    if (tableName.size() > folder.size() && tableName.compare(0, folder.size(), folder) == 0 &&
        tableName.find('/', folder.size()) == std::string::npos)
      return directory->Name() + "/" + tableName.substr(folder.size());
  }
  return own;
}

} // namespace qorvan
