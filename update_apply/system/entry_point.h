// The program's own main, which the platform's entry point calls with the
// arguments as UTF-8 and the standard streams set up (see entry_point_*.cpp).
#pragma once

int update_apply_main(int argc, char **argv);
