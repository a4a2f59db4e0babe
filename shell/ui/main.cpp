// The main program. The pages of the main window and the windows that live
// on it come from their own parts of the program, installed here.
#include "shell/ui/ProgramParts.h"
#include "shell/ui/ProgramStartUnit.h"

int main(int argc, char **argv) {
  installProgramParts();
  return programMain(argc, argv);
}
