// The names that select a store on a server, as libpq reads them: a
// postgresql:// or postgres:// URI, or a key=value connection string
// ("host=db user=updater dbname=catalogue"), as psql takes either.  And how
// such a name is shown: never with its password.
#pragma once

#include <string>
#include <vector>

namespace record_store::postgres {

// Whether the name is a server's URI or connection string.
bool names_a_server(const std::string &name);

// The name fit to be shown: every password in it, in a URI's user part,
// as a password parameter in any letter case, or as a connection string's
// password, becomes "***".
std::string shown_server_name(const std::string &name);

// Every password the name holds, as written and as libpq decodes it.
std::vector<std::string> passwords_in(const std::string &name);

// text (libpq's own words, say) with the name shown as shown_server_name
// shows it, and any password of it that remains as "***".
std::string without_passwords(std::string text, const std::string &name);

}  // namespace record_store::postgres
