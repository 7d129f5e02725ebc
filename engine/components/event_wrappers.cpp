/*
 * Finds a component that can stand for a core session or directory when an event is raised. Both
 * functions search in the same order: the component that owns the handle, then a wrapper left in
 * the object's callback slot by an earlier call, and last a new wrapper. Repeated events for one
 * core object therefore get the same component.
 */
#include "engine/components/event_wrappers.h"

#include "engine/components/database.h"
#include "engine/components/engine_instance.h"
#include "engine/components/session.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"

#include <memory>

namespace qorvan {

namespace {

struct TSessionWrapper : TClientData {
  std::unique_ptr<TQORVANSession> Session;
};

struct TDatabaseWrapper : TClientData {
  std::unique_ptr<TQORVANDatabase> Database;
};

} // namespace

TQORVANSession* EventSession(TDataSession* session) {
  if (session == nullptr)
    return nullptr;
  if (TQORVANSession* owner = EngineInstance().SessionForHandle(session))
    return owner;
  std::unique_ptr<TClientData>& slot = session->CallbackSessionObject();
  if (auto* wrapper = dynamic_cast<TSessionWrapper*>(slot.get()))
    return wrapper->Session.get();
  auto wrapper = std::make_unique<TSessionWrapper>();
  wrapper->Session = std::make_unique<TQORVANSession>();
  wrapper->Session->AcquireHandle(*session);
  TQORVANSession* result = wrapper->Session.get();
  // The slot takes the wrapper after AcquireHandle has returned, so an exception there leaves the
  // slot as it was. The move empties `wrapper`, which is why the result pointer is read first.
  slot = std::move(wrapper);
  return result;
}

TQORVANDatabase* EventDatabase(TQORVANSession* session, TDataDirectory* directory) {
  if (directory == nullptr || session == nullptr)
    return nullptr;
  if (TQORVANDatabase* owner = session->DatabaseForHandle(directory))
    return owner;
  std::unique_ptr<TClientData>& slot = directory->CallbackDatabaseObject();
  if (auto* wrapper = dynamic_cast<TDatabaseWrapper*>(slot.get()))
    return wrapper->Database.get();
  auto wrapper = std::make_unique<TDatabaseWrapper>();
  wrapper->Database = std::make_unique<TQORVANDatabase>(session);
  wrapper->Database->AcquireHandle(*directory);
  TQORVANDatabase* result = wrapper->Database.get();
  slot = std::move(wrapper);
  return result;
}

} // namespace qorvan
