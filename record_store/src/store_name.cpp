// The engines, one row each: a store's name goes to the first that claims
// it.  A new engine is a folder of its own and a row here.
#include <optional>
#include <string>

#include "store_name.h"

namespace record_store {

#define RECORD_STORE_ENGINES(X) \
  X(postgres)                   \
  X(sqlite)

#define RECORD_STORE_DECLARE_ENGINE_(engine)                              \
  namespace engine {                                                      \
  std::optional<std::string> claims(const std::string &name);            \
  }                                                                       \
  std::unique_ptr<Engine> open_##engine##_engine(const EngineRequest &, \
                                                 std::string &identity,  \
                                                 std::string &problem);
RECORD_STORE_ENGINES(RECORD_STORE_DECLARE_ENGINE_)
#undef RECORD_STORE_DECLARE_ENGINE_

namespace sqlite {
// A file path: any name that no engine before it claims, shown as it is.
std::optional<std::string> claims(const std::string &name) { return name; }
}  // namespace sqlite

namespace {

const EngineKind kEngines[] = {
#define RECORD_STORE_ENGINE_ROW_(engine) {engine::claims, open_##engine##_engine},
    RECORD_STORE_ENGINES(RECORD_STORE_ENGINE_ROW_)
#undef RECORD_STORE_ENGINE_ROW_
};

}  // namespace

const EngineKind &file_engine() {
  return kEngines[sizeof kEngines / sizeof kEngines[0] - 1];
}

const EngineKind &engine_for(const std::string &name, std::string &shown) {
  for (const EngineKind &kind : kEngines)
    if (std::optional<std::string> claimed = kind.claims(name)) {
      shown = *claimed;
      return kind;
    }
  shown = name;
  return file_engine();
}

}  // namespace record_store
