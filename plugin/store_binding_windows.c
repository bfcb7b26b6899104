/*
** Binding on Windows: record_store.dll is loaded from the folder that holds
** this plug-in, by its full path, so that a DLL of that name in the current
** folder or on PATH is never taken for it.  Its operations are found by
** export ordinal.  Once loaded it stays loaded.
*/
#include <windows.h>

#include "store_binding.h"

static const wchar_t store_file[] = L"record_store.dll";

/* Room for the longest path Windows hands out, kept out of the host's
   stack. */
static wchar_t store_path[32768];
static HMODULE store_module;

/* Writes the full path of record_store.dll beside this plug-in into
   store_path.  Returns 0 when the plug-in's own path cannot be had whole. */
static int locate_store(void) {
  const DWORD capacity = sizeof store_path / sizeof *store_path;
  HMODULE self;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          (LPCWSTR)&store_module, &self))
    return 0;
  DWORD length = GetModuleFileNameW(self, store_path, capacity);
  if (length == 0 || length >= capacity) return 0;
  DWORD folder = length;
  while (folder > 0 && store_path[folder - 1] != L'\\' &&
         store_path[folder - 1] != L'/')
    folder--;
  if (folder == 0 || capacity - folder < sizeof store_file / sizeof *store_file)
    return 0;
  memcpy(store_path + folder, store_file, sizeof store_file);
  return 1;
}

static HMODULE load_store(void) {
  if (!locate_store()) return NULL;
  /* A damaged DLL must not make Windows show the host's user a message
     box: the plug-in has no messages. */
  DWORD host_mode;
  BOOL quiet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX,
                                  &host_mode);
  HMODULE module = LoadLibraryExW(store_path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (quiet) SetThreadErrorMode(host_mode, NULL);
  return module;
}

static record_store_proc store_operation(uint32_t ordinal) {
  if (store_module == NULL) return NULL;
  return (record_store_proc)GetProcAddress(store_module, MAKEINTRESOURCEA(ordinal));
}

int bind_store(struct record_store_operations *ops) {
  if (store_module == NULL) store_module = load_store();
  return record_store_bind(ops, store_operation);
}
