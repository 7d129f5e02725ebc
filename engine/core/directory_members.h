#pragma once

// What a database directory needs of the cursors and query statements registered with it. The
// cursor (tables layer) and the query statement (SQL layer) derive from these; the directory resets
// them when it is reset and frees those still registered when it is destroyed. A registered object
// unregisters itself when it is destroyed first. Used on the directory's session thread.

#include <cstdint>

namespace qorvan {

class TClientData;

class TDirectoryCursor {
public:
  virtual ~TDirectoryCursor() = default;
  // Closes the cursor and frees what it holds (the directory's reset with cursors).
  virtual void Reset() = 0;
  // The server's handle of a remote cursor's twin; 0 for a local cursor.
  virtual int32_t RemoteID() const = 0;
  // Gives every set callback the new client data.
  virtual void CheckCallbacks(TClientData* newClientData) = 0;
  // The server rolled back a transaction of the cursor's database: a remote cursor takes the count and
  // position of its server twin again, which the rollback changed.
  virtual void ServerRolledBack() {}
};

class TDirectoryStatement {
public:
  virtual ~TDirectoryStatement() = default;
  // Closes the statement's result and cursors.
  virtual void Reset() = 0;
  virtual void CheckCallbacks(TClientData* newClientData) = 0;
};

} // namespace qorvan
