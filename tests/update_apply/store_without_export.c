/* A store library without record_store_export, through which the plug-in
   takes every operation: the plug-in cannot be loaded with it. */
int store_without_export(void) { return 0; }
