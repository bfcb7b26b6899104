#include "entry_point.h"

int main(int argc, char **argv) { return update_apply_main(argc, argv); }
