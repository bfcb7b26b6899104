/*
** ceiling_loader DATABASE STORE_SCHEMA RECORDS [--exclusive]
**
** The durable ceiling: the fastest load of the benchmark records into a new
** file with the store's own schema (STORE_SCHEMA, read from a store that
** update-apply made) and the store's durability: a rollback journal,
** synchronous = EXTRA, one transaction for the tables and one for the data,
** the folder synced after the file is made.  No lookups: the file is new,
** the records are known to be unique and in key order, and RECORDS
** (records.bin, see ceiling_records.h) holds them already parsed.
**
** What makes it fast: the records are mapped into memory and read by SQLite
** through a virtual table, so the data goes in as one INSERT ... SELECT per
** table, in key order (every page is appended, none is revisited, and as
** all but the first few pages the statement writes lie past the file's end
** at its start, its statement journal holds next to nothing); 64 KiB pages;
** the store's 8 MiB cache.
**
** --exclusive: as a one-shot loader may run, SQLite configured for a single
** thread and the connection in exclusive locking mode, so it takes the
** file's lock once and keeps it.
**
** Exits 0 once the data is committed; on any error it says why and exits 1
** without committing.
*/
#define _GNU_SOURCE /* MAP_POPULATE */

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ceiling_records.h"

typedef struct records {
  const ceiling_group *groups;
  const ceiling_item *items;
  sqlite3_int64 group_count;
  sqlite3_int64 item_count;
} records;

static records loaded;

static void fail(sqlite3 *db, const char *what) {
  fprintf(stderr, "ceiling_loader: %s: %s\n", what,
          db ? sqlite3_errmsg(db) : "cannot open");
  exit(1);
}

static void exec(sqlite3 *db, const char *sql) {
  if (sqlite3_exec(db, sql, NULL, NULL, NULL) != SQLITE_OK) fail(db, sql);
}

/* The virtual tables ceiling_groups(code, text) and ceiling_items(group_id,
   number, text, type, value0, value1, value2) over the mapped records; which
   one a module serves is its client data. */
enum { GROUPS, ITEMS };
static const int kGroups = GROUPS, kItems = ITEMS;

typedef struct row_cursor {
  sqlite3_vtab_cursor base;
  sqlite3_int64 row;
} row_cursor;

typedef struct row_table {
  sqlite3_vtab base;
  int which;
} row_table;

static int rows_connect(sqlite3 *db, void *aux, int argc,
                        const char *const *argv, sqlite3_vtab **table,
                        char **error) {
  (void)argc, (void)argv, (void)error;
  int which = *(const int *)aux;
  int rc = sqlite3_declare_vtab(
      db, which == GROUPS ? "CREATE TABLE x(code, text)"
                          : "CREATE TABLE x(group_id, number, text, type,"
                            " value0, value1, value2)");
  if (rc != SQLITE_OK) return rc;
  row_table *t = sqlite3_malloc(sizeof *t);
  if (!t) return SQLITE_NOMEM;
  memset(t, 0, sizeof *t);
  t->which = which;
  *table = &t->base;
  return SQLITE_OK;
}

static int rows_disconnect(sqlite3_vtab *table) {
  sqlite3_free(table);
  return SQLITE_OK;
}

static int rows_best_index(sqlite3_vtab *table, sqlite3_index_info *info) {
  (void)table;
  info->estimatedCost = 1e6;
  return SQLITE_OK;
}

static int rows_open(sqlite3_vtab *table, sqlite3_vtab_cursor **cursor) {
  (void)table;
  row_cursor *c = sqlite3_malloc(sizeof *c);
  if (!c) return SQLITE_NOMEM;
  memset(c, 0, sizeof *c);
  *cursor = &c->base;
  return SQLITE_OK;
}

static int rows_close(sqlite3_vtab_cursor *cursor) {
  sqlite3_free(cursor);
  return SQLITE_OK;
}

static int rows_filter(sqlite3_vtab_cursor *cursor, int index, const char *name,
                       int argc, sqlite3_value **argv) {
  (void)index, (void)name, (void)argc, (void)argv;
  ((row_cursor *)cursor)->row = 0;
  return SQLITE_OK;
}

static int rows_next(sqlite3_vtab_cursor *cursor) {
  ((row_cursor *)cursor)->row++;
  return SQLITE_OK;
}

static int rows_eof(sqlite3_vtab_cursor *cursor) {
  row_cursor *c = (row_cursor *)cursor;
  row_table *t = (row_table *)cursor->pVtab;
  return c->row >= (t->which == GROUPS ? loaded.group_count : loaded.item_count);
}

static int rows_column(sqlite3_vtab_cursor *cursor, sqlite3_context *context,
                       int column) {
  row_cursor *c = (row_cursor *)cursor;
  if (((row_table *)cursor->pVtab)->which == GROUPS) {
    const ceiling_group *g = &loaded.groups[c->row];
    if (column == 0)
      sqlite3_result_blob(context, g->code, sizeof g->code, SQLITE_STATIC);
    else
      sqlite3_result_blob(context, g->text, sizeof g->text, SQLITE_STATIC);
    return SQLITE_OK;
  }
  const ceiling_item *item = &loaded.items[c->row];
  switch (column) {
    case 0: sqlite3_result_int64(context, item->group); break;
    case 1: sqlite3_result_int(context, item->number); break;
    case 2:
      sqlite3_result_blob(context, item->text, sizeof item->text, SQLITE_STATIC);
      break;
    case 3: sqlite3_result_int(context, item->type); break;
    default: {
      /* The store keeps NULL in the slots the type gives no meaning to. */
      int slot = column - 4;
      if (slot < record_store_value_fields(item->type))
        sqlite3_result_int(context, item->values[slot]);
      else
        sqlite3_result_null(context);
    }
  }
  return SQLITE_OK;
}

static int rows_rowid(sqlite3_vtab_cursor *cursor, sqlite3_int64 *rowid) {
  *rowid = ((row_cursor *)cursor)->row;
  return SQLITE_OK;
}

static sqlite3_module rows_module = {
    .iVersion = 0,
    .xCreate = NULL, /* eponymous only */
    .xConnect = rows_connect,
    .xBestIndex = rows_best_index,
    .xDisconnect = rows_disconnect,
    .xOpen = rows_open,
    .xClose = rows_close,
    .xFilter = rows_filter,
    .xNext = rows_next,
    .xEof = rows_eof,
    .xColumn = rows_column,
    .xRowid = rows_rowid,
};

static void map_records(const char *path) {
  int fd = open(path, O_RDONLY);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || info.st_size < (off_t)sizeof(ceiling_header)) {
    fprintf(stderr, "ceiling_loader: cannot read %s\n", path);
    exit(1);
  }
  const char *bytes = mmap(NULL, (size_t)info.st_size, PROT_READ,
                           MAP_PRIVATE | MAP_POPULATE, fd, 0);
  close(fd);
  if (bytes == MAP_FAILED) {
    fprintf(stderr, "ceiling_loader: cannot map %s\n", path);
    exit(1);
  }
  const ceiling_header *header = (const ceiling_header *)bytes;
  loaded.group_count = header->groups;
  loaded.item_count = header->items;
  loaded.groups = (const ceiling_group *)(bytes + sizeof *header);
  loaded.items = (const ceiling_item *)(loaded.groups + header->groups);
  if ((off_t)((const char *)(loaded.items + header->items) - bytes) != info.st_size) {
    fprintf(stderr, "ceiling_loader: %s is not a records file\n", path);
    exit(1);
  }
}

static char *read_text(const char *path) {
  FILE *f = fopen(path, "rb");
  char *text = NULL;
  long size;
  if (f && fseek(f, 0, SEEK_END) == 0 && (size = ftell(f)) >= 0 &&
      fseek(f, 0, SEEK_SET) == 0 && (text = malloc((size_t)size + 1)) &&
      fread(text, 1, (size_t)size, f) == (size_t)size) {
    text[size] = '\0';
  } else {
    fprintf(stderr, "ceiling_loader: cannot read %s\n", path);
    exit(1);
  }
  fclose(f);
  return text;
}

/* The folder of a new file is synced, or the file may vanish in a crash. */
static void sync_folder_of(const char *path) {
  char *folder = strdup(path);
  char *slash = strrchr(folder, '/');
  if (slash) *(slash == folder ? slash + 1 : slash) = '\0';
  int fd = open(slash ? folder : ".", O_RDONLY | O_DIRECTORY);
  if (fd < 0 || fsync(fd) != 0) {
    fprintf(stderr, "ceiling_loader: cannot sync the folder of %s\n", path);
    exit(1);
  }
  close(fd);
  free(folder);
}

int main(int argc, char **argv) {
  int exclusive = argc == 5 && strcmp(argv[4], "--exclusive") == 0;
  if (argc != 4 && !exclusive) {
    fprintf(stderr,
            "usage: ceiling_loader DATABASE STORE_SCHEMA RECORDS "
            "[--exclusive]\n");
    return 2;
  }
  if (exclusive && sqlite3_config(SQLITE_CONFIG_SINGLETHREAD) != SQLITE_OK)
    fail(NULL, "single-thread configuration");
  char *schema = read_text(argv[2]);
  map_records(argv[3]);

  sqlite3 *db = NULL;
  if (sqlite3_open_v2(argv[1], &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                          SQLITE_OPEN_NOMUTEX,
                      NULL) != SQLITE_OK)
    fail(db, argv[1]);
  exec(db, "PRAGMA page_size = 65536");
  exec(db, "PRAGMA cache_size = -8192");
  exec(db, "PRAGMA journal_mode = DELETE");
  exec(db, "PRAGMA synchronous = EXTRA");
  if (exclusive) exec(db, "PRAGMA locking_mode = EXCLUSIVE");
  if (sqlite3_create_module(db, "ceiling_groups", &rows_module, (void *)&kGroups) != SQLITE_OK ||
      sqlite3_create_module(db, "ceiling_items", &rows_module, (void *)&kItems) != SQLITE_OK)
    fail(db, "create_module");

  exec(db, "BEGIN IMMEDIATE");
  exec(db, schema);
  exec(db, "COMMIT");
  sync_folder_of(argv[1]);
  free(schema);

  exec(db, "BEGIN IMMEDIATE");
  exec(db, "INSERT INTO record_group(code, text) SELECT code, text FROM ceiling_groups");
  exec(db, "INSERT INTO record_item SELECT group_id, number, text, type, value0,"
           " value1, value2 FROM ceiling_items");
  exec(db, "COMMIT");
  return sqlite3_close(db) == SQLITE_OK ? 0 : 1;
}
