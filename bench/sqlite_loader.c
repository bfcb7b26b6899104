/*
** sqlite_loader DATABASE SCHEMA RECORDS
**
** The yardstick for a straightforward loader written directly against
** SQLite.  It reads pre-parsed records (records.tsv from make_bench_scripts)
** and does the logical work of an update script: per group a lookup by code
** and an insert when there is none, per item a lookup by (group, number) and
** an insert when there is none.  Prepared statements with bound parameters,
** one transaction, SQLite's default settings, the plain schema.
**
** Exits 0 once the transaction is committed; on any error it says why and
** exits 1 without committing.
*/
#define _POSIX_C_SOURCE 200809L /* getline */

#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_FIELDS 7

typedef struct loader {
  sqlite3 *db;
  sqlite3_stmt *find_group;
  sqlite3_stmt *add_group;
  sqlite3_stmt *find_item;
  sqlite3_stmt *add_item;
  sqlite3_int64 group_id; /* 0: no group yet */
} loader;

static void fail(loader *l, const char *what) {
  fprintf(stderr, "sqlite_loader: %s: %s\n", what,
          l->db ? sqlite3_errmsg(l->db) : "out of memory");
  exit(1);
}

static void exec(loader *l, const char *sql) {
  if (sqlite3_exec(l->db, sql, NULL, NULL, NULL) != SQLITE_OK) fail(l, sql);
}

static sqlite3_stmt *prepare(loader *l, const char *sql) {
  sqlite3_stmt *stmt;
  if (sqlite3_prepare_v2(l->db, sql, -1, &stmt, NULL) != SQLITE_OK)
    fail(l, sql);
  return stmt;
}

/* Steps stmt once and resets it; returns whether it produced a row, whose
   first column goes to *first when first is not null. */
static int step_once(loader *l, sqlite3_stmt *stmt, sqlite3_int64 *first) {
  int rc = sqlite3_step(stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(l, sqlite3_sql(stmt));
  if (rc == SQLITE_ROW && first) *first = sqlite3_column_int64(stmt, 0);
  sqlite3_reset(stmt);
  return rc == SQLITE_ROW;
}

/* The whole file as a zero-terminated string, or null. */
static char *read_file(const char *path) {
  FILE *f = fopen(path, "rb");
  if (!f) return NULL;
  char *text = NULL;
  long size;
  if (fseek(f, 0, SEEK_END) == 0 && (size = ftell(f)) >= 0 &&
      fseek(f, 0, SEEK_SET) == 0 && (text = malloc((size_t)size + 1)) &&
      fread(text, 1, (size_t)size, f) == (size_t)size) {
    text[size] = '\0';
  } else {
    free(text);
    text = NULL;
  }
  fclose(f);
  return text;
}

/* Cuts line at its tabs; returns how many fields it holds. */
static int split_fields(char *line, char *fields[MAX_FIELDS]) {
  line[strcspn(line, "\r\n")] = '\0';
  int n = 0;
  for (char *p = line; n < MAX_FIELDS;) {
    fields[n++] = p;
    p = strchr(p, '\t');
    if (!p) break;
    *p++ = '\0';
  }
  return n;
}

static void load_group(loader *l, char *fields[]) {
  sqlite3_bind_text(l->find_group, 1, fields[1], -1, SQLITE_STATIC);
  if (step_once(l, l->find_group, &l->group_id)) return;
  sqlite3_bind_text(l->add_group, 1, fields[1], -1, SQLITE_STATIC);
  sqlite3_bind_text(l->add_group, 2, fields[2], -1, SQLITE_STATIC);
  step_once(l, l->add_group, NULL);
  l->group_id = sqlite3_last_insert_rowid(l->db);
}

static void load_item(loader *l, char *fields[]) {
  long number = strtol(fields[1], NULL, 10);
  sqlite3_bind_int64(l->find_item, 1, l->group_id);
  sqlite3_bind_int64(l->find_item, 2, number);
  if (step_once(l, l->find_item, NULL)) return;
  sqlite3_bind_int64(l->add_item, 1, l->group_id);
  sqlite3_bind_int64(l->add_item, 2, number);
  sqlite3_bind_text(l->add_item, 3, fields[2], -1, SQLITE_STATIC);
  for (int i = 3; i < MAX_FIELDS; i++)
    sqlite3_bind_int64(l->add_item, i + 1, strtol(fields[i], NULL, 10));
  step_once(l, l->add_item, NULL);
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: sqlite_loader DATABASE SCHEMA RECORDS\n");
    return 2;
  }
  loader l = {0};
  if (sqlite3_open(argv[1], &l.db) != SQLITE_OK) fail(&l, argv[1]);
  char *schema = read_file(argv[2]);
  FILE *records = fopen(argv[3], "rb");
  if (!schema || !records) {
    fprintf(stderr, "sqlite_loader: cannot read %s\n", schema ? argv[3] : argv[2]);
    return 1;
  }
  exec(&l, schema);
  free(schema);

  l.find_group = prepare(&l, "SELECT id FROM groups WHERE code = ?1");
  l.add_group = prepare(&l, "INSERT INTO groups(code, text) VALUES(?1, ?2)");
  l.find_item = prepare(&l,
      "SELECT 1 FROM items WHERE group_id = ?1 AND number = ?2");
  l.add_item = prepare(&l, "INSERT INTO items VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");

  exec(&l, "BEGIN");
  char *line = NULL;
  size_t capacity = 0;
  long line_number = 0;
  while (getline(&line, &capacity, records) != -1) {
    char *fields[MAX_FIELDS];
    int n = split_fields(line, fields);
    line_number++;
    if (n == 3 && strcmp(fields[0], "G") == 0) {
      load_group(&l, fields);
    } else if (n == MAX_FIELDS && strcmp(fields[0], "I") == 0 && l.group_id) {
      load_item(&l, fields);
    } else {
      fprintf(stderr, "sqlite_loader: %s:%ld: not a record\n", argv[3], line_number);
      return 1;
    }
  }
  if (ferror(records)) {
    fprintf(stderr, "sqlite_loader: cannot read %s\n", argv[3]);
    return 1;
  }
  exec(&l, "COMMIT");

  free(line);
  fclose(records);
  sqlite3_finalize(l.find_group);
  sqlite3_finalize(l.add_group);
  sqlite3_finalize(l.find_item);
  sqlite3_finalize(l.add_item);
  return sqlite3_close(l.db) == SQLITE_OK ? 0 : 1;
}
