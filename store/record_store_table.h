/*
** Writing a record store from the one list of operations in record_store.h,
** without naming the operations again.  C or C++.
**
** RECORD_STORE_DEFINE_LOOKUP(fn) defines
**     record_store_proc fn(uint32_t ordinal)
** which hands out the functions named as the operations (store_open,
** store_close, ...) that are in scope, or null for any other ordinal.  Each
** is checked against its contract type, calling convention included, so a
** store whose function differs from the contract does not build.
**
** RECORD_STORE_DEFINE_FORWARDERS() defines those functions: each has the
** operation's exact type and returns
**     RECORD_STORE_FORWARD(ordinal, arguments...)
** which the including file defines as a macro before the expansion, e.g.
**     #define RECORD_STORE_FORWARD(ordinal, ...) answer<ordinal>(__VA_ARGS__)
** Stringizing __VA_ARGS__ there gives the parameter names ("handle, code").
** The functions have the linkage of where they are expanded: inside an
** unnamed namespace they stay in their file.
*/
#ifndef RECORD_STORE_TABLE_H
#define RECORD_STORE_TABLE_H

#include "record_store.h"

#define RECORD_STORE_LOOKUP_CASE_(ordinal, E, name, params, args) \
  case ordinal: {                                                 \
    record_store_##name##_fn *checked_ = name;                    \
    return (record_store_proc)checked_;                           \
  }

#define RECORD_STORE_DEFINE_LOOKUP(fn)                    \
  record_store_proc fn(uint32_t ordinal) {                \
    switch (ordinal) {                                    \
      RECORD_STORE_OPERATIONS(RECORD_STORE_LOOKUP_CASE_)  \
    }                                                     \
    return 0;                                             \
  }

#define RECORD_STORE_UNPAREN_(...) __VA_ARGS__
/* Expands the arguments first, so that the includer's macro sees names. */
#define RECORD_STORE_FORWARD_EXPANDED_(...) RECORD_STORE_FORWARD(__VA_ARGS__)

#define RECORD_STORE_FORWARDER_(ordinal, E, name, params, args) \
  int32_t RECORD_STORE_CALL name params {                       \
    return RECORD_STORE_FORWARD_EXPANDED_(ordinal, RECORD_STORE_UNPAREN_ args); \
  }

#define RECORD_STORE_DEFINE_FORWARDERS() \
  RECORD_STORE_OPERATIONS(RECORD_STORE_FORWARDER_)

#endif /* RECORD_STORE_TABLE_H */
