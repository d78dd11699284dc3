// pawnshift: converts a Tesmar 1.3 database to a PGN file.
#include "database/output_file.h"
#include "driver/conversion_run.h"

int main(int argc, char** argv) {
  OutputFile console(64 * 1024);
  console.attach(1);
  int status = run_program(argc, argv, console);
  console.flush();
  return status;
}
