/*
** records.bin: the records of a benchmark script as the store keeps them,
** laid out for the durable ceiling to load without parsing.  A header, then
** every group, then every item, in script order; texts and codes padded with
** spaces to their full width, values as the store reads them back.
*/
#ifndef BENCH_CEILING_RECORDS_H
#define BENCH_CEILING_RECORDS_H

#include <stdint.h>

#include "record_store.h"

typedef struct ceiling_header {
  uint32_t groups;
  uint32_t items;
} ceiling_header;

typedef struct ceiling_group {
  char code[RECORD_STORE_CODE_WIDTH];
  char text[RECORD_STORE_TEXT_WIDTH];
} ceiling_group;

typedef struct ceiling_item {
  uint32_t group; /* the group's place in the file, counting from 1 */
  int32_t number;
  int32_t type;
  int32_t values[RECORD_STORE_VALUE_COUNT];
  char text[RECORD_STORE_TEXT_WIDTH];
} ceiling_item;

#endif
