// The test support that the platforms do differently: POSIX.
#include <fcntl.h>
#include <libpq-fe.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "store_test_support.h"
#include "store_test_system.h"

extern char **environ;

namespace store_test {
namespace {

// Takes the result of fork() as it is: a failed fork, a failed wait and a child ended by a signal
// all give -1.
int exit_status(pid_t child) {
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "record_store_test.XXXXXX")
          .string();
  // mkdtemp() writes the chosen name over the X's in place, so it needs a buffer it may change.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
  // mkdtemp() gives access to the owner alone.
  chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Give back write permission that a test took away, so that all goes.
  for (auto &entry : std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied,
           ignored))
    if (entry.is_directory(ignored)) chmod(entry.path().c_str(), 0755);
  std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(const char *name, const std::string &value)
    : name_(name) {
  const char *old = std::getenv(name);
  // An unset variable and an empty one differ here, so that the destructor can restore either.
  had_value_ = old != nullptr;
  // Copied before setenv(), which may make the pointer from getenv() invalid.
  if (had_value_) old_value_ = old;
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_value_)
    setenv(name_.c_str(), old_value_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

record_store_proc store_operation(uint32_t ordinal) {
  return record_store_export(ordinal);
}

int process_id() { return static_cast<int>(getpid()); }

int in_child(const std::function<int()> &body) {
  // Output still buffered would be copied into the child by fork() and could be written twice.
  std::fflush(nullptr);
  pid_t child = fork();
  // _exit() skips the exit handlers and static destructors, which are the parent's to run.
  if (child == 0) _exit(body());
  return exit_status(child);
}

int in_unprivileged_child(const std::function<int()> &body) {
  return in_child([&body] {
    // The group goes first, because a process that has given up the superuser's id may no longer
    // change it. Without that id to begin with, body runs as it is; 125 tells that the change
    // failed.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
      return 125;
    return body();
  });
}

std::string sqlite3_shell(const std::string &file, const std::string &sql) {
  int out[2];
  if (pipe(out) != 0) {
    ADD_FAILURE() << "pipe";
    return "";
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With empty input the shell cannot wait for someone to type.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const char *argv[] = {"sqlite3", "-batch", file.c_str(), sql.c_str(),
                        nullptr};
  pid_t child;
  int spawned = posix_spawnp(&child, "sqlite3", &actions, nullptr,
                             const_cast<char **>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent holds the write end, read() would never see the end of the output.
  close(out[1]);
  std::string output;
  char buffer[4096];
  // Read to the end before waiting for the child: a shell blocked on a full pipe would never exit.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    output.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  EXPECT_EQ(spawned, 0) << "the sqlite3 shell could not be started";
  // The child's id is set only when the spawn succeeded.
  if (spawned == 0) {
    EXPECT_EQ(exit_status(child), 0) << "sqlite3 " << file << " " << sql;
  }
  return output;
}

std::string server_sql(const std::string &uri, const std::string &sql,
                               bool &ok) {
  PGconn *conn = PQconnectdb(uri.c_str());
  std::string out;
  ok = false;
  if (PQstatus(conn) == CONNECTION_OK) {
    PGresult *result = PQexec(conn, sql.c_str());
    // A query gives TUPLES_OK even without rows, a command such as CREATE DATABASE gives
    // COMMAND_OK; ok thus tells an empty answer from a failure.
    ok = PQresultStatus(result) == PGRES_TUPLES_OK ||
         PQresultStatus(result) == PGRES_COMMAND_OK;
    for (int row = 0; ok && row < PQntuples(result); row++) {
      for (int column = 0; column < PQnfields(result); column++)
        out += std::string(column > 0 ? "|" : "") +
               PQgetvalue(result, row, column);
      out += "\n";
    }
    PQclear(result);
  }
  // libpq wants this call even for a connection that failed, to free its memory.
  PQfinish(conn);
  return out;
}

}  // namespace store_test
