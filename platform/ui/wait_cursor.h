#pragma once

// The hourglass for the life of a scope: shown by the constructor, taken back by the destructor, also
// when the scope is left by an exception. Nested scopes stack. UI thread only.

namespace platform {

class TWaitCursor {
public:
  TWaitCursor();
  ~TWaitCursor();
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace platform
