// libpq, loaded when the first server store is opened.  Linking it would
// load it, and the libraries it brings (TLS, Kerberos, LDAP), into every
// process that uses the store, SQLite files too: that costs more than the
// whole run of a small script.  Once loaded it stays.
#pragma once

#include <libpq-fe.h>

#include <string>

namespace record_store::postgres {

// Every libpq function the engine calls, each once.
#define RECORD_STORE_LIBPQ_FUNCTIONS(X)                                    \
  X(PQcancel) X(PQclear) X(PQcmdStatus) X(PQcmdTuples)                    \
  X(PQconninfoFree) X(PQconninfoParse) X(PQconnectdbParams) X(PQfreeCancel) \
  X(PQfreemem) X(PQgetCancel) X(PQsetNoticeReceiver) X(PQsocket)            \
  X(PQerrorMessage) X(PQexec) X(PQexecParams) X(PQfformat) X(PQfinish)     \
  X(PQgetResult) X(PQgetisnull) X(PQgetlength) X(PQgetvalue) X(PQhost)     \
  X(PQntuples) X(PQport) X(PQputCopyData) X(PQputCopyEnd)                  \
  X(PQresultErrorField) X(PQresultErrorMessage) X(PQresultStatus)          \
  X(PQstatus) X(PQtransactionStatus)

struct Libpq {
#define RECORD_STORE_LIBPQ_SLOT(name) decltype(&::name) name;
  RECORD_STORE_LIBPQ_FUNCTIONS(RECORD_STORE_LIBPQ_SLOT)
#undef RECORD_STORE_LIBPQ_SLOT
};

// Loads libpq unless it is loaded; false, with problem set, when it cannot
// be loaded or lacks a function.  Safe from any thread.
bool load_libpq(std::string &problem);

// libpq's functions, once load_libpq() has succeeded.
const Libpq &pq();

}  // namespace record_store::postgres
